#pragma once

#include "engine/fit/FitGrid.h"
#include "engine/fit/FitStop.h"

#include <cstdint>
#include <vector>

// Result of a local regression evaluated on a grid; every vector has one element per grid point.
struct LoessResult
{
    std::vector<double> curve;        // fitted value per grid point, NaN where there is none
    std::vector<std::int32_t> counts; // samples that entered the local fit (weight above 1e-10)
    std::vector<double> spread;       // residual scatter per grid point, 0 where none is computed
};

// Local linear regression with tricube weights of half-width halfWidth (limited to 0.02..0.5), evaluated at
// gridCount points spread evenly over [-1, 1]; spread is the weighted root-mean-square residual.
LoessResult computeLoess (const std::vector<SamplePair>& pairs, std::int32_t gridCount, double halfWidth);

// Iterated LOESS on the fit grid in which each sample's weight is divided by 1 + K^2, K being the slope of the
// previous pass's curve at the sample (limited to +-10); spread is the interquartile range of the absolute
// residuals within the half-width. When stop is requested before it is done, the curve has no value at all.
LoessResult computeOdrLoess (const std::vector<SamplePair>& pairs, double halfWidth, double tolerance,
                             const FitStop& stop = {});
