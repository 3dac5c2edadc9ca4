#pragma once

#include "engine/fit/FitGrid.h"
#include "engine/fit/FitStop.h"

#include <optional>
#include <vector>

// The "ODR" estimator: slope-weighted iterated LOESS (half-width 0.05, tolerance 0.0001) of the normalised pairs;
// std::nullopt when the curve has no value at all, and when stop is requested before it is done.
std::optional<CurveEstimate> fitOdr (const std::vector<SamplePair>& pairs, const FitStop& stop = {});
