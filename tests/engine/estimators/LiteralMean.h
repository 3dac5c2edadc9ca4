/*
 * Turns x, y into a per-bin curve and spread from monotonic runs: resampleRun linearly
 * interpolates one run onto the grid, combineRunCurves merges many such curves bin by bin, and
 * fitMean finds the runs with findMonotonicRuns and merges their resampled values. In each bin the
 * curve is the mean of the rising mean and the falling mean, and the spread is an interquartile
 * range of all values, or their range when fewer than four.
 */
#pragma once

// Straightforward reference forms of the sweep-mean routines: every run curve kept whole, every bin searched from
// the run's start, every bin's values fully sorted. Only for comparisons on small inputs.

#include "engine/estimators/MeanEstimator.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace literal
{
inline std::vector<double> resampleRun (const std::vector<double>& x, const std::vector<double>& y,
                                        const RunSegment& run)
{
    std::vector<double> out (fitGridSize, std::numeric_limits<double>::quiet_NaN());
    const auto n = static_cast<std::int64_t> (x.size());
    // Bad runs yield an all-NaN curve: negative start, fewer than two samples, end past the data,
    // or x and y of different lengths.
    if (run.start < 0 || run.end - run.start + 1 < 2 || x.size() != y.size() || run.end >= n)
        return out;
    const std::vector<double> xs (x.begin() + run.start, x.begin() + run.end + 1);
    const std::vector<double> ys (y.begin() + run.start, y.begin() + run.end + 1);
    const std::size_t k = xs.size();
    for (int c = 0; c < fitGridSize; ++c)
    {
        // Bin c sits at 2c / 16383 - 1, so bin 0 is -1 and bin 16383 is 1.
        const double xc = (2.0 * c) / 16383.0 - 1.0;
        if (!(run.minX <= xc && xc <= run.maxX))
            continue;
        bool found = false;
        // The first segment that brackets xc, in either direction, gives the value; later
        // crossings of the same x are ignored.
        for (std::size_t i = 0; i + 1 < k && !found; ++i)
        {
            const bool inside = (xs[i] <= xc && xc <= xs[i + 1]) || (xs[i + 1] <= xc && xc <= xs[i]);
            if (!inside)
                continue;
            found = true;
            // Linear interpolation, e.g. xs 0 and 0.5 with ys 1 and 3 give 2 at xc 0.25; a segment
            // shorter than 1e-12 takes its left value to avoid dividing by nearly zero.
            out[static_cast<std::size_t> (c)] = std::abs (xs[i + 1] - xs[i]) < 1e-12
                                                    ? ys[i]
                                                    : ys[i] + (xc - xs[i]) / (xs[i + 1] - xs[i]) * (ys[i + 1] - ys[i]);
        }
        if (found)
            continue;
        // Fallback for bins no segment brackets but within 1e-10 of the first or last sample.
        if (std::abs (xc - xs[0]) < 1e-10)
            out[static_cast<std::size_t> (c)] = ys[0];
        else if (std::abs (xc - xs[k - 1]) < 1e-10)
            out[static_cast<std::size_t> (c)] = ys[k - 1];
    }
    return out;
}

inline SweepResult combineRunCurves (const std::vector<std::vector<double>>& curves,
                                     const std::vector<RunSegment>& runs)
{
    SweepResult s{std::vector<double> (fitGridSize, std::numeric_limits<double>::quiet_NaN()),
                  std::vector<double> (fitGridSize, 0.0), std::vector<std::int32_t> (fitGridSize, 0)};
    for (std::size_t b = 0; b < static_cast<std::size_t> (fitGridSize); ++b)
    {
        std::vector<double> values;
        double rSum = 0.0, fSum = 0.0;
        int rCount = 0, fCount = 0;
        for (std::size_t j = 0; j < curves.size(); ++j)
        {
            const double v = curves[j][b];
            if (std::isnan (v))
                continue;
            values.push_back (v);
            (runs[j].rising ? rSum : fSum) += v;
            ++(runs[j].rising ? rCount : fCount);
        }
        const auto m = values.size();
        s.counts[b] = static_cast<std::int32_t> (m);
        // Averaging the direction means keeps one direction from outweighing the other: rising 0.2
        // and 0.4 with falling 0.9 give 0.6, not the plain mean 0.5.
        if (rCount > 0 && fCount > 0)
            s.curve[b] = (fSum / fCount + rSum / rCount) * 0.5;
        else if (rCount > 0)
            s.curve[b] = rSum / rCount;
        else if (fCount > 0)
            s.curve[b] = fSum / fCount;
        std::sort (values.begin(), values.end());
        // With m values, m = 4 or 5 takes values[3] - values[1]; two or three take the full range;
        // zero or one leave 0.
        if (m >= 4)
            s.spread[b] = values[(3 * m) / 4] - values[m / 4];
        else if (m >= 2)
            s.spread[b] = values.back() - values.front();
    }
    return s;
}

// Resamples every run whole and combines bin by bin as combineRunCurves does, keeping per bin only the values
// (in run order) rather than every whole run curve.
inline std::optional<CurveEstimate> fitMean (const std::vector<double>& x, const std::vector<double>& y)
{
    const auto runs = findMonotonicRuns (x, 2, 0.0001);
    if (runs.empty())
        return std::nullopt;
    std::vector<std::vector<double>> risingValues (fitGridSize), fallingValues (fitGridSize), allValues (fitGridSize);
    for (const auto& run : runs)
    {
        const auto curve = literal::resampleRun (x, y, run);
        for (std::size_t b = 0; b < curve.size(); ++b)
        {
            if (std::isnan (curve[b]))
                continue;
            (run.rising ? risingValues : fallingValues)[b].push_back (curve[b]);
            allValues[b].push_back (curve[b]);
        }
    }
    CurveEstimate e{std::vector<double> (fitGridSize, std::numeric_limits<double>::quiet_NaN()),
                    std::vector<double> (fitGridSize, 0.0), static_cast<std::int32_t> (runs.size())};
    bool any = false;
    for (std::size_t b = 0; b < static_cast<std::size_t> (fitGridSize); ++b)
    {
        double rSum = 0.0, fSum = 0.0;
        for (const double v : risingValues[b])
            rSum += v;
        for (const double v : fallingValues[b])
            fSum += v;
        const auto rCount = static_cast<int> (risingValues[b].size());
        const auto fCount = static_cast<int> (fallingValues[b].size());
        if (rCount > 0 && fCount > 0)
            e.curve[b] = (fSum / fCount + rSum / rCount) * 0.5;
        else if (rCount > 0)
            e.curve[b] = rSum / rCount;
        else if (fCount > 0)
            e.curve[b] = fSum / fCount;
        any = any || !std::isnan (e.curve[b]);
        auto& values = allValues[b];
        std::sort (values.begin(), values.end());
        const std::size_t m = values.size();
        if (m >= 4)
            e.spread[b] = values[(3 * m) / 4] - values[m / 4];
        else if (m >= 2)
            e.spread[b] = values.back() - values.front();
    }
    if (!any)
        return std::nullopt;
    return e;
}
} // namespace literal
