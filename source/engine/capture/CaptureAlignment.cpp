/*
 * Turns the two latency parameters into a pairing of X with Y. computeCaptureAlignment splits a
 * common delay into whole index offsets and sub-sample fractions. alignCapture copies the matching
 * slices and, when a fraction remains, shifts each with shiftByFraction and drops the ends the
 * spline left unshifted, so both slices keep one length.
 */
#include "engine/capture/CaptureAlignment.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
// The latency parameters run from 0 to 512 samples; anything else would only come from a damaged state.
double sanitiseLatency (double latency)
{
    if (!std::isfinite (latency) || latency < 0.0)
        return 0.0;
    // The cap keeps the later ceil within the range of std::int32_t.
    return std::min (latency, 1.0e6);
}
} // namespace

CaptureAlignment computeCaptureAlignment (double latencyX, double latencyY)
{
    const auto lx = sanitiseLatency (latencyX);
    const auto ly = sanitiseLatency (latencyY);

    CaptureAlignment a;
    // Both signals are delayed up to the larger latency, so neither offset is negative. Example:
    // latencyX 3.25 and latencyY 1 give delay 4, wholeX 0 with fractionX 0.75, wholeY 3 with
    // fractionY 0.
    a.delay = static_cast<std::int32_t> (std::ceil (std::max (lx, ly)));

    const auto delayX = static_cast<double> (a.delay) - lx;
    const auto delayY = static_cast<double> (a.delay) - ly;
    a.wholeX = static_cast<std::int32_t> (std::floor (delayX));
    a.wholeY = static_cast<std::int32_t> (std::floor (delayY));
    a.fractionX = delayX - static_cast<double> (a.wholeX);
    a.fractionY = delayY - static_cast<double> (a.wholeY);
    a.fractional = a.fractionX > alignmentFractionThreshold || a.fractionY > alignmentFractionThreshold;
    a.trim = a.fractional ? 2 : 0;
    return a;
}

bool alignCapture (const std::vector<double>& captureX, const std::vector<double>& captureY, std::size_t start,
                   std::size_t count, double latencyX, double latencyY, AlignedCapture& out)
{
    // The test is written as count > size - start so the sum cannot overflow.
    if (start > captureX.size() || count > captureX.size() - start || captureY.size() < captureX.size())
        return false;

    const auto a = computeCaptureAlignment (latencyX, latencyY);
    const auto consumed = static_cast<std::size_t> (a.trim) + static_cast<std::size_t> (a.delay);
    // Checked before the unsigned subtraction below, which would otherwise wrap.
    if (count <= consumed)
        return false;

    const auto length = count - consumed;
    const auto trim = static_cast<std::size_t> (a.trim);
    if (length <= 2 * trim)
        return false;

    AlignedCapture aligned;
    // wholeX and wholeY are at most delay, so each slice ends by start + count - trim, inside the
    // requested range.
    const auto firstX = captureX.begin() + static_cast<std::ptrdiff_t> (start + static_cast<std::size_t> (a.wholeX));
    const auto firstY = captureY.begin() + static_cast<std::ptrdiff_t> (start + static_cast<std::size_t> (a.wholeY));
    aligned.x.assign (firstX, firstX + static_cast<std::ptrdiff_t> (length));
    aligned.y.assign (firstY, firstY + static_cast<std::ptrdiff_t> (length));

    if (a.fractional)
    {
        shiftByFraction (aligned.x, a.fractionX);
        shiftByFraction (aligned.y, a.fractionY);

        // The trimmed ends are exactly the values shiftByFraction kept, so every remaining pair is
        // interpolated.
        for (auto* v : {&aligned.x, &aligned.y})
        {
            v->erase (v->end() - static_cast<std::ptrdiff_t> (trim), v->end());
            v->erase (v->begin(), v->begin() + static_cast<std::ptrdiff_t> (trim));
        }
    }

    out = std::move (aligned);
    return true;
}

void shiftByFraction (std::vector<double>& v, double t)
{
    // The negated comparison also leaves v unchanged for a NaN fraction.
    if (!(t > alignmentFractionThreshold) || v.size() < 4)
        return;

    // The first two and the last two values stay as they are.
    const auto n = v.size();
    // Reads come from v and writes go to the copy, so each output uses unshifted neighbours only.
    std::vector<double> out (v);

    const auto t2 = t * t;
    const auto t3 = t2 * t;
    for (std::size_t i = 2; i + 2 < n; ++i)
    {
        const auto p0 = v[i - 1];
        const auto p1 = v[i];
        const auto p2 = v[i + 1];
        const auto p3 = v[i + 2];
        // The spline gives p1 at t 0 and p2 at t 1.
        out[i] = 0.5 * (2.0 * p1 + (p2 - p0) * t + (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) * t2 +
                        (3.0 * p1 - p0 - 3.0 * p2 + p3) * t3);
    }

    v = std::move (out);
}
