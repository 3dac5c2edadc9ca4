#pragma once

#include "engine/fit/FitGrid.h"

#include <optional>
#include <vector>

// Principal curve through the point cloud, parametrised by arc length and read back on the fit grid; std::nullopt
// when no bin has a value. The front end passes span 0.1 and tolerance 0.0001. Pairs whose x or y is not finite
// are left out.
std::optional<CurveEstimate> fitPrincipalCurve (const std::vector<SamplePair>& pairs, double span, double tolerance);

// Cumulative arc lengths of a polyline, the first 0.
std::vector<double> cumulativeArcLength (const std::vector<SamplePair>& vertices);
