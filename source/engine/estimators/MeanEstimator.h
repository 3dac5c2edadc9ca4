#pragma once

#include "engine/fit/FitGrid.h"
#include "engine/fit/FitStop.h"

#include <cstdint>
#include <optional>
#include <vector>

// One monotonic run of x: samples start..end (inclusive); consecutive runs share their turning sample.
struct RunSegment
{
    std::int64_t start = 0;
    std::int64_t end = 0;
    bool rising = false;
    double minX = 0.0; // smallest x among samples start..end (NaN samples ignored)
    double maxX = 0.0; // largest x among samples start..end (NaN samples ignored)
};

// Per-bin combination of the run curves of a sweep.
struct SweepResult
{
    std::vector<double> curve;        // fitGridSize values, NaN where no run has a value
    std::vector<double> spread;       // fitGridSize values, interquartile spread of the run values, 0 below 2 values
    std::vector<std::int32_t> counts; // fitGridSize values, number of run values per bin
};

// The "Mean" estimator: equal-weight mean of the rising and the falling sweeps per bin; std::nullopt when x has no
// monotonic run or no run yields a value, and when stop is requested before it is done. Memory stays bounded
// whatever the number of runs.
std::optional<CurveEstimate> fitMean (const std::vector<double>& x, const std::vector<double>& y,
                                      const FitStop& stop = {});

// Cuts x into monotonic runs of at least minLength samples; steps within +-deadBand (and NaN steps) count as flat.
// Finds no run once stop is requested.
std::vector<RunSegment> findMonotonicRuns (const std::vector<double>& x, std::uint64_t minLength, double deadBand,
                                           const FitStop& stop = {});

// Interpolates the y of one run onto the fit grid along the run's own path (fitGridSize values, NaN outside it).
std::vector<double> resampleRun (const std::vector<double>& x, const std::vector<double>& y, const RunSegment& run);

// Combines per-run curves (in run order) into the direction-balanced mean, its spread and the per-bin counts.
SweepResult combineRunCurves (const std::vector<std::vector<double>>& curves, const std::vector<RunSegment>& runs);
