/*
 * Gives step-by-step forms of LOESS and an orthogonal-distance LOESS on the fit grid. lineFit
 * solves a weighted least-squares line in offsets from the grid point and returns its value there;
 * loess feeds it tricube-weighted samples within a half-width of each grid point; odrLoess seeds
 * from loess and repeats the fit with weights also scaled down where the current curve is steep,
 * then reports an interquartile spread of absolute residuals.
 */
#pragma once

// Straightforward versions of the estimators, written step by step as the algorithms read, for small inputs only.
// The fast implementations must agree with them.

#include "engine/fit/FitGrid.h"
#include "engine/estimators/Loess.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace literal_reference
{
// Weighted line through the samples (t relative to x0), centred; the weighted mean when every sample shares one x.
inline std::optional<double> lineFit (const std::vector<double>& t, const std::vector<double>& y,
                                      const std::vector<double>& w, double h)
{
    // Fewer than two samples or a weight sum not above 1e-10 give no value.
    if (t.size() < 2)
        return std::nullopt;
    double s0 = 0.0, st = 0.0, sy = 0.0;
    for (std::size_t k = 0; k < t.size(); ++k)
    {
        s0 += w[k];
        st += w[k] * t[k];
        sy += w[k] * y[k];
    }
    if (!(s0 > 1e-10))
        return std::nullopt;
    const double mt = st / s0, my = sy / s0;
    double ctt = 0.0, cty = 0.0;
    for (std::size_t k = 0; k < t.size(); ++k)
    {
        ctt += w[k] * (t[k] - mt) * (t[k] - mt);
        cty += w[k] * (t[k] - mt) * (y[k] - my);
    }
    // A weighted variance of t not above (1e-8 h)^2 returns the weighted mean instead of a line.
    const double limit = 1e-8 * h;
    if (!(ctt > s0 * limit * limit))
        return my;
    // Intercept at t = 0: e.g. t 0 and 1 with y 1 and 3, equal weights, give mt 0.5, my 2, slope 2
    // and value 1.
    return my - (cty / ctt) * mt;
}

inline std::vector<SamplePair> sortedByX (std::vector<SamplePair> pairs)
{
    std::sort (pairs.begin(), pairs.end(), [] (const SamplePair& a, const SamplePair& b) { return a.x < b.x; });
    return pairs;
}

inline LoessResult loess (const std::vector<SamplePair>& pairs, int gridCount, double halfWidth)
{
    LoessResult r{std::vector<double> (static_cast<std::size_t> (gridCount), noValue),
                  std::vector<std::int32_t> (static_cast<std::size_t> (gridCount), 0),
                  std::vector<double> (static_cast<std::size_t> (gridCount), 0.0)};
    if (pairs.empty() || gridCount < 2)
        return r;
    // Half-width is clamped to [0.02, 0.5].
    const double h = halfWidth < 0.02 ? 0.02 : (halfWidth > 0.5 ? 0.5 : halfWidth);
    const auto sorted = sortedByX (pairs);
    for (int i = 0; i < gridCount; ++i)
    {
        const double xi = (2.0 * i) / (gridCount - 1) - 1.0;
        // Scans from the first sample with x at least xi - h up to the last with x at most xi + h;
        // sorting makes the window contiguous.
        auto it = std::lower_bound (sorted.begin(), sorted.end(), xi - h,
                                    [] (const SamplePair& p, double v) { return p.x < v; });
        std::vector<double> t, y, w;
        for (; it != sorted.end() && !(it->x > xi + h); ++it)
        {
            const double u = std::abs ((it->x - xi) / h);
            if (u >= 1.0)
                continue;
            const double wt = std::pow (1.0 - u * u * u, 3.0);
            if (wt <= 1e-10)
                continue;
            t.push_back (it->x - xi);
            y.push_back (it->y);
            w.push_back (wt);
        }
        // counts holds the samples that got weight, set even when lineFit gives no value.
        r.counts[static_cast<std::size_t> (i)] = static_cast<std::int32_t> (t.size());
        const auto v = lineFit (t, y, w, h);
        if (!v)
            continue;
        r.curve[static_cast<std::size_t> (i)] = *v;
        double rr = 0.0, ww = 0.0;
        for (std::size_t k = 0; k < t.size(); ++k)
        {
            rr += w[k] * (y[k] - *v) * (y[k] - *v);
            ww += w[k];
        }
        // Spread is the weighted root-mean-square residual about the fitted value.
        if (ww > 1e-10)
            r.spread[static_cast<std::size_t> (i)] = std::sqrt (rr / ww);
    }
    return r;
}

// Value at 0-based ascending position k.
inline double orderStatistic (std::vector<double> values, std::size_t k)
{
    std::sort (values.begin(), values.end());
    return values[k];
}

inline LoessResult odrLoess (const std::vector<SamplePair>& pairs, double h, double tolerance)
{
    constexpr int n = fitGridSize;
    LoessResult r{std::vector<double> (n, noValue), std::vector<std::int32_t> (n, 0), std::vector<double> (n, 0.0)};
    if (pairs.empty())
        return r;
    const LoessResult l = loess (pairs, n, h);
    if (!curveHasValue (l.curve))
        return r;
    r.counts = l.counts;
    std::vector<double> cur (n);
    for (int i = 0; i < n; ++i)
        cur[static_cast<std::size_t> (i)] =
            std::isnan (l.curve[static_cast<std::size_t> (i)]) ? 0.0 : l.curve[static_cast<std::size_t> (i)];
    const auto sorted = sortedByX (pairs);
    const double g = 2.0 / 16383.0;
    const auto window = [&] (double xi)
    {
        auto lo = std::lower_bound (sorted.begin(), sorted.end(), xi - h,
                                    [] (const SamplePair& p, double v) { return p.x < v; });
        auto hi = lo;
        while (hi != sorted.end() && !(hi->x > xi + h))
            ++hi;
        return std::pair{lo, hi};
    };
    for (int pass = 0; pass < 5; ++pass)
    {
        // Each pass reads only cur and writes next, so every bin uses the previous pass's curve;
        // bins lineFit cannot fit keep their old value.
        std::vector<double> next = cur;
        for (int i = 0; i < n; ++i)
        {
            const double xi = i * g - 1.0;
            const auto [lo, hi] = window (xi);
            std::vector<double> t, y, w;
            for (auto it = lo; it != hi; ++it)
            {
                const double u = std::abs ((it->x - xi) / h);
                if (!(u < 1.0))
                    continue;
                int b = static_cast<int> (std::floor ((it->x + 1.0) / g));
                b = std::clamp (b, 0, n - 1);
                const auto at = [&] (int k) { return cur[static_cast<std::size_t> (k)]; };
                // Slope of cur at the sample's bin: central difference inside, one-sided at the
                // two ends, clamped to [-10, 10].
                double k = b == 0
                               ? (at (1) - at (0)) / g
                               : (b == n - 1 ? (at (n - 1) - at (n - 2)) / g : (at (b + 1) - at (b - 1)) / (2.0 * g));
                k = std::clamp (k, -10.0, 10.0);
                // Dividing by k^2 + 1 shrinks weight on steep parts: slope 1 halves it, slope 10
                // leaves 1/101.
                const double m = (1.0 / (k * k + 1.0)) * std::pow (1.0 - u * u * u, 3.0);
                if (m <= 1e-10)
                    continue;
                t.push_back (it->x - xi);
                y.push_back (it->y);
                w.push_back (m);
            }
            if (const auto v = lineFit (t, y, w, h))
                next[static_cast<std::size_t> (i)] = *v;
        }
        double change = 0.0;
        for (int i = 0; i < n; ++i)
            change =
                std::max (change, std::abs (next[static_cast<std::size_t> (i)] - cur[static_cast<std::size_t> (i)]));
        cur = next;
        // Stops when no bin changed by tolerance, after at most five passes.
        if (change < tolerance)
            break;
    }
    for (int i = 0; i < n; ++i)
    {
        const auto gi = static_cast<std::size_t> (i);
        // Bins the first loess left without value stay NaN with spread 0.
        if (std::isnan (l.curve[gi]))
            continue;
        r.curve[gi] = cur[gi];
        const auto [lo, hi] = window (i * g - 1.0);
        std::vector<double> res;
        for (auto it = lo; it != hi; ++it)
            res.push_back (std::abs (it->y - cur[gi]));
        const std::size_t m = res.size();
        if (m >= 4)
            r.spread[gi] = orderStatistic (res, (3 * m) / 4) - orderStatistic (res, m / 4);
        else if (m >= 2)
            r.spread[gi] = *std::max_element (res.begin(), res.end()) - *std::min_element (res.begin(), res.end());
    }
    return r;
}
} // namespace literal_reference
