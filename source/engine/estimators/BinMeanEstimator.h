#pragma once

#include "engine/fit/FitGrid.h"

#include <vector>

// The bin-mean estimator: the mean y of the samples in each fit-grid bin (NaN for an empty bin); it always yields.
CurveEstimate fitBinMean (const std::vector<double>& x, const std::vector<double>& y);

// The y values of the samples per fit-grid bin, in capture order (fitGridSize lists).
std::vector<std::vector<double>> binByX (const std::vector<double>& x, const std::vector<double>& y);

// Per list: the sum of its values in insertion order divided by their number; NaN for an empty list.
std::vector<double> binMeans (const std::vector<std::vector<double>>& lists);
