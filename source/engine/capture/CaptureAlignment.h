#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

/** How the two latencies turn into index offsets and fractional shifts of a capture. */
struct CaptureAlignment
{
    std::int32_t delay = 0;  // D = ceil (max (latencyX, latencyY))
    std::int32_t wholeX = 0; // whole part of D - latencyX
    std::int32_t wholeY = 0; // whole part of D - latencyY
    double fractionX = 0.0;  // fractional part of D - latencyX
    double fractionY = 0.0;  // fractional part of D - latencyY
    bool fractional = false; // true when either fraction exceeds 1e-9
    std::int32_t trim = 0;   // values dropped at each end after interpolation: 2 when fractional, else 0
};

/** Fractions at or below this count as none. */
inline constexpr double alignmentFractionThreshold = 1e-9;

/** Splits the latencies (samples, 0 to 512) into the offsets and fractions used to pair X with Y. A latency that is
    not finite or below 0 counts as 0. */
CaptureAlignment computeCaptureAlignment (double latencyX, double latencyY);

/** The latency-aligned pairs handed to the estimator. */
struct AlignedCapture
{
    std::vector<double> x;
    std::vector<double> y;
};

/** Aligns the count newest pairs of the capture, which start at index start: X is delayed by latencyX and Y by
    latencyY (whole samples by index, the fraction by cubic interpolation), and the ends the interpolation could not
    reach are dropped. Returns false, leaving out untouched, when the aligned length would be below 1 or the range
    lies outside the capture. */
bool alignCapture (const std::vector<double>& captureX, const std::vector<double>& captureY, std::size_t start,
                   std::size_t count, double latencyX, double latencyY, AlignedCapture& out);

/** Shifts v by the fraction t of a sample with the Catmull-Rom spline between v[i] and v[i + 1]; the first two and
    the last two values are kept. Does nothing when t is at most 1e-9 or v holds fewer than four values. */
void shiftByFraction (std::vector<double>& v, double t);
