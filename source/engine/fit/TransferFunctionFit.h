#pragma once

#include "engine/fit/FitGrid.h"
#include "engine/fit/FitStop.h"

#include <cstdint>
#include <utility>
#include <vector>

// Result of one fit: built on the fit worker thread and moved to the message thread.
struct FitResult
{
    std::vector<double> rawBins; // fitGridSize values: the completed estimate; empty after a failure
    std::vector<double>
        smoothedBins;           // fitGridSize values: smoothTransferCurve (rawBins, smoothing); empty after a failure
    bool ok = false;            // true when the fit succeeded
    std::vector<double> spread; // fitGridSize values: the spread of the estimate that produced the curve
    std::int32_t segmentCount = 0;  // the segment count of that estimate
    std::vector<SamplePair> points; // the normalised sample pairs that entered the fit, in capture order
};

// Estimates the transfer curve y = f(x) of one capture on the fit grid with the estimator chain selected by
// algorithm, then completes, smooths and peak-normalises it. Pairs whose x or y is not finite are left out; an
// empty, mismatched or silent input (also one with no finite pair) fails. The grid is always fitGridSize bins.
// A fit asked to stop fails as well, soon after the request (within the work of one bin or one run): the "Mean"
// and "ODR" estimators look at stop throughout, the other estimators' chains between their links.
FitResult fitTransferFunction (const std::vector<double>& x, const std::vector<double>& y, std::int32_t smoothing,
                               FitAlgorithm algorithm, const FitStop& stop = {});

// Divides every element by the largest magnitude among the non-NaN elements; empty when the input is empty or that
// magnitude is 0.
std::vector<double> normalisePeak (const std::vector<double>& values);

// Completes an estimate on the whole grid: zeros when no bin has a value, a constant when one has, otherwise
// interior gaps interpolated linearly and the ends continued by the slope at the outermost bins with a value.
std::vector<double> completeCurve (const std::vector<double>& curve);

// First and last index that has a value (is not NaN); (-1, -1) when none has.
std::pair<std::int32_t, std::int32_t> findFiniteRange (const std::vector<double>& values);

// Fills every NaN between the first and the last value by linear interpolation between its neighbours.
std::vector<double> interpolateGaps (const std::vector<double>& values);

// Continues the curve below first and above last along the slope of the two outermost bins.
std::vector<double> extrapolateEdges (const std::vector<double>& values, std::int32_t first, std::int32_t last);
