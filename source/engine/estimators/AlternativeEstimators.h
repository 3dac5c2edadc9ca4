#pragma once

#include "engine/fit/FitGrid.h"
#include "engine/estimators/PrincipalCurveEstimator.h"

#include <cstdint>
#include <optional>
#include <vector>

// A merged curve with its per-bin spread, fitGridSize values each.
struct DirectionalCurve
{
    std::vector<double> curve;
    std::vector<double> spread;
};

// Bin means of the samples labelled rising and of those labelled falling, fitGridSize values each (NaN = empty bin).
struct DirectionalBinMeans
{
    std::vector<double> rising;
    std::vector<double> falling;
};

// LOESS over all pairs with the given half-width; std::nullopt when no bin has a value.
std::optional<CurveEstimate> fitLoess (const std::vector<SamplePair>& pairs, double halfWidth);

// LOESS of the rising and of the falling sweeps, merged; std::nullopt with fewer than 2 runs of at least 4 samples
// or fewer than 50 pairs in either direction.
std::optional<CurveEstimate> fitDirectionalLoess (const std::vector<SamplePair>& pairs, const std::vector<double>& x);

// Labels every sample by the direction of x over +-4 samples: +1 rising, -1 falling, 0 neither.
std::vector<std::int32_t> classifyDirections (const std::vector<double>& x);

// Per-bin means of y for the rising and for the falling samples; label 0 samples are dropped.
DirectionalBinMeans directionalBinMeans (const std::vector<double>& x, const std::vector<double>& y,
                                         const std::vector<std::int32_t>& labels);

// Merges a rising and a falling curve: their mean where both have a value (spread = their distance), else the one
// that has a value (spread 0).
DirectionalCurve combineDirectionalCurves (const std::vector<double>& rising, const std::vector<double>& falling);

// Direction-labelled bin means, merged; std::nullopt when no bin of the merged curve has a value.
std::optional<CurveEstimate> fitDirectionalBinMean (const std::vector<double>& x, const std::vector<double>& y);
