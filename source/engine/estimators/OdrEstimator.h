#pragma once

#include "engine/fit/FitGrid.h"

#include <optional>
#include <vector>

// The "ODR" estimator: slope-weighted iterated LOESS (half-width 0.05, tolerance 0.0001) of the normalised pairs;
// std::nullopt when the curve has no value at all.
std::optional<CurveEstimate> fitOdr (const std::vector<SamplePair>& pairs);
