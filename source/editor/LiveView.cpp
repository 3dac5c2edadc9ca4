/*
 * Turns captured X and Y sample buffers into what the live plots draw. computeLiveAlignment splits
 * the two latencies into a common delay, whole-sample offsets and fractions. readAlignedSample
 * then reads either channel at an aligned index through them, holding positions at the buffer
 * ends. Both the X/Y view and the time view read their samples that way before the display gain
 * limits them to -1..+1. The time window starts at X's newest rising zero crossing, and a fit
 * table becomes curve points without its non-finite entries.
 */
#include "editor/LiveView.h"

#include "engine/fit/TransferFunctionTable.h"

#include <algorithm>
#include <cmath>

LiveAlignment computeLiveAlignment (double latencyX, double latencyY) noexcept
{
    // Far beyond any ring length, and small enough that the common delay always fits an int.
    constexpr double latencyLimit = 16777216.0;
    // Clamping before the ceil keeps the later int casts in range, and a NaN or infinite latency,
    // whose cast would be undefined, becomes 0.
    const auto latX = std::isfinite (latencyX) ? std::clamp (latencyX, -latencyLimit, latencyLimit) : 0.0;
    const auto latY = std::isfinite (latencyY) ? std::clamp (latencyY, -latencyLimit, latencyLimit) : 0.0;

    LiveAlignment a;
    // Example: latX 3.2 and latY -1.5 give L = 4, shiftX 0.8 (offset 0, fraction 0.8) and shiftY
    // 5.5 (offset 5, fraction 0.5); both shifts are never negative because L is at least the
    // larger latency.
    a.commonDelay = static_cast<int> (std::ceil (std::max (latX, latY)));
    const auto shiftX = static_cast<double> (a.commonDelay) - latX;
    const auto shiftY = static_cast<double> (a.commonDelay) - latY;
    a.offsetX = static_cast<int> (std::floor (shiftX));
    a.offsetY = static_cast<int> (std::floor (shiftY));
    a.fractionX = shiftX - static_cast<double> (a.offsetX);
    a.fractionY = shiftY - static_cast<double> (a.offsetY);
    return a;
}

double decibelsToDisplayGain (float decibels) noexcept
{
    // The negated comparison also sends NaN to gain 0, together with -100 dB and below.
    if (!(decibels > -100.0f))
        return 0.0;

    // Example: -6 dB gives 10^-0.3, about 0.501.
    return std::pow (10.0, static_cast<double> (decibels) * 0.05);
}

int timeViewWindowSize (int choiceIndex) noexcept
{
    const auto last = static_cast<int> (timeViewWindowSizes.size()) - 1;
    return timeViewWindowSizes[static_cast<size_t> (std::clamp (choiceIndex, 0, last))];
}

float gridStrengthOpacityFactor (int strength) noexcept
{
    if (strength == 2)
        return gridStrengthOpacityFactors[2];
    if (strength == 1)
        return gridStrengthOpacityFactors[1];
    return gridStrengthOpacityFactors[0];
}

double readAlignedSample (const double* channel, int n, int k, int offset, double fraction) noexcept
{
    if (n <= 0)
        return 0.0;

    const auto last = n - 1;
    // Adding in long long keeps k + offset from overflowing int before the clamp.
    const auto position = std::clamp (static_cast<long long> (k) + offset, 0LL, static_cast<long long> (last));
    const auto p = static_cast<int> (position);
    auto v = channel[p];

    // At the newest sample the next one is held at last, so the interpolation returns that sample
    // unchanged.
    if (fraction > 0.0)
        v = fraction * channel[std::min (p + 1, last)] + (1.0 - fraction) * v;

    return v;
}

double applyDisplayGain (double value, double gain) noexcept
{
    return juce::jlimit (-1.0, 1.0, gain * value);
}

void buildTransferViewPoints (const double* x, const double* y, int n, const LiveAlignment& alignment, double gainX,
                              double gainY, std::vector<juce::Point<double>>& points)
{
    points.resize (static_cast<size_t> (liveViewPointCount));
    // With few samples this is negative (n 1000, L 4 gives -1052), and those indices are held at
    // the oldest sample.
    const auto first = n - alignment.commonDelay - liveViewPointCount;

    for (int i = 0; i < liveViewPointCount; ++i)
    {
        const auto k = first + i;
        const auto vx = readAlignedSample (x, n, k, alignment.offsetX, alignment.fractionX);
        const auto vy = readAlignedSample (y, n, k, alignment.offsetY, alignment.fractionY);
        points[static_cast<size_t> (i)] = {applyDisplayGain (vx, gainX), applyDisplayGain (vy, gainY)};
    }
}

int timeViewWindowLength (int n, int commonDelay, int requestedWindow) noexcept
{
    // The window never drops below 2 samples, even when n - L - 1 is smaller.
    if (requestedWindow < 2)
        return 2;

    return std::min (requestedWindow, std::max (2, n - commonDelay - 1));
}

int findTimeViewStart (const double* x, int n, const LiveAlignment& alignment, int windowLength) noexcept
{
    const auto lastStart = (n - alignment.commonDelay) - windowLength;

    if (lastStart < 0)
        return 0;

    // The newest crossing wins, so search from the newest admissible start backwards and stop at the first one.
    auto next = readAlignedSample (x, n, lastStart, alignment.offsetX, alignment.fractionX);

    // The loop stops at 1 because each step also reads index s - 1.
    for (int s = lastStart; s >= 1; --s)
    {
        const auto previous = readAlignedSample (x, n, s - 1, alignment.offsetX, alignment.fractionX);

        if (previous <= 0.0 && next > 0.0)
            return s;

        next = previous;
    }

    // Without a crossing the window shows the newest samples.
    return lastStart;
}

void buildTimeViewTraces (const double* x, const double* y, int n, const LiveAlignment& alignment, double gainX,
                          double gainY, int requestedWindow, std::vector<float>& xTrace, std::vector<float>& yTrace)
{
    const auto window = timeViewWindowLength (n, alignment.commonDelay, requestedWindow);
    const auto start = findTimeViewStart (x, n, alignment, window);

    xTrace.resize (static_cast<size_t> (window));
    yTrace.resize (static_cast<size_t> (window));

    for (int j = 0; j < window; ++j)
    {
        const auto k = start + j;
        const auto vx = readAlignedSample (x, n, k, alignment.offsetX, alignment.fractionX);
        const auto vy = readAlignedSample (y, n, k, alignment.offsetY, alignment.fractionY);
        xTrace[static_cast<size_t> (j)] = static_cast<float> (applyDisplayGain (vx, gainX));
        yTrace[static_cast<size_t> (j)] = static_cast<float> (applyDisplayGain (vy, gainY));
    }
}

void buildTableCurvePoints (const TransferFunctionTable& table, std::vector<juce::Point<double>>& points)
{
    points.clear();
    points.reserve (static_cast<size_t> (table.size));

    // The entries span xMin..xMax in size - 1 equal gaps, so xMin -1, xMax 1 and size 5 give a
    // step of 0.5.
    const auto step = (table.xMax - table.xMin) / static_cast<double> (table.size - 1);

    for (std::int32_t i = 0; i < table.size; ++i)
    {
        // Relaxed loads make each value whole, but they order nothing across entries, so one curve
        // may mix values from different writes.
        const auto value = table.values[static_cast<size_t> (i)].load (std::memory_order_relaxed);

        if (std::isfinite (value))
            points.emplace_back (table.xMin + static_cast<double> (i) * step, value);
    }
}
