#pragma once

#include <cstdint>
#include <vector>

// Smooths a completed fit for the table: Savitzky-Golay smoothing whose window grows with the amount (only above
// 1), the half-bin Catmull-Rom pass, then division by the largest magnitude (NaN values are ignored by it).
std::vector<double> smoothTransferCurve (const std::vector<double>& rawBins, std::int32_t smoothing);

// Savitzky-Golay filter with an odd window of at least 3 (shrunk to the data), order 3 (2 for a window of 3);
// the ends are mirrored about the first and the last sample.
std::vector<double> savitzkyGolayFilter (const std::vector<double>& data, std::int32_t window);

// Weights that give the centre value of the least-squares polynomial of the given order over an odd window; empty
// when the arguments are invalid or the normal system is singular.
std::vector<double> savitzkyGolayCoefficients (std::int32_t window, std::int32_t order);

// Replaces every element but the first two and the last two by the uniform Catmull-Rom spline value half an
// element below it.
std::vector<double> catmullRomHalfStep (const std::vector<double>& values);
