/*
 * Fits a principal curve through finite samples: a LOESS curve seeds 16384 vertices, then each
 * pass projects every sample onto its nearest vertex, replaces each vertex by a tricube-weighted
 * mean of samples close in arc length, re-sorts the vertices by x and recomputes arc length.
 * Passes stop when no vertex moves by tolerance or after ten; the vertices are then linearly
 * interpolated back onto the grid.
 */
#pragma once

// Straightforward reference form of the principal curve: every sample scanned against every vertex, every vertex
// smoothed over every sample in capture order. Only for comparisons on small inputs.

#include "engine/estimators/Loess.h"
#include "engine/estimators/PrincipalCurveEstimator.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace literal
{
inline std::vector<double> arcLength (const std::vector<SamplePair>& p)
{
    // Cumulative Euclidean distance along the points, starting at 0; (0,0) then (3,4) give 0 and
    // 5.
    std::vector<double> s (p.size(), 0.0);
    for (std::size_t i = 1; i < p.size(); ++i)
        s[i] = s[i - 1] + std::sqrt ((p[i].y - p[i - 1].y) * (p[i].y - p[i - 1].y) +
                                     (p[i].x - p[i - 1].x) * (p[i].x - p[i - 1].x));
    return s;
}

inline std::optional<CurveEstimate> fitPrincipalCurve (const std::vector<SamplePair>& pairs, double span,
                                                       double tolerance)
{
    std::vector<SamplePair> samples;
    for (const auto& p : pairs)
        if (std::isfinite (p.x) && std::isfinite (p.y))
            samples.push_back (p);
    if (samples.empty())
        return std::nullopt;
    const LoessResult start = computeLoess (samples, 16384, 0.05);
    if (!curveHasValue (start.curve))
        return std::nullopt;

    const std::size_t n = 16384;
    std::vector<SamplePair> P (n);
    for (std::size_t i = 0; i < n; ++i)
        P[i] = {(2.0 * static_cast<double> (i)) / static_cast<double> (n - 1) - 1.0,
                std::isnan (start.curve[i]) ? 0.0 : start.curve[i]};
    std::vector<double> s = arcLength (P);
    // d is the neighbourhood half-width in arc length, a fraction span of the whole curve's
    // length.
    double d = span * (s.empty() ? 0.0 : s.back());
    std::vector<double> lambda (samples.size());
    for (int iteration = 0; iteration < 10; ++iteration)
    {
        for (std::size_t j = 0; j < samples.size(); ++j)
        {
            std::size_t best = 0;
            double bestDistance = std::numeric_limits<double>::infinity();
            for (std::size_t k = 0; k < n; ++k)
            {
                const double distance = (samples[j].x - P[k].x) * (samples[j].x - P[k].x) +
                                        (samples[j].y - P[k].y) * (samples[j].y - P[k].y);
                // Strict less keeps the lowest-index vertex on ties.
                if (distance < bestDistance)
                {
                    bestDistance = distance;
                    best = k;
                }
            }
            lambda[j] = s[best];
        }
        std::vector<SamplePair> Q (n);
        double move = 0.0;
        for (std::size_t i = 0; i < n; ++i)
        {
            double sx = 0.0, sy = 0.0, sw = 0.0;
            for (std::size_t j = 0; j < samples.size(); ++j)
            {
                const double u = std::abs ((lambda[j] - s[i]) / d);
                if (!(u < 1.0))
                    continue;
                const double w = (1.0 - u * u * u) * (1.0 - u * u * u) * (1.0 - u * u * u);
                if (!(w > 1e-10))
                    continue;
                sx += w * samples[j].x;
                sy += w * samples[j].y;
                sw += w;
            }
            // A vertex with no weighted samples keeps its old place.
            Q[i] = sw > 1e-10 ? SamplePair{sx / sw, sy / sw} : P[i];
            move = std::max (move,
                             std::sqrt ((Q[i].x - P[i].x) * (Q[i].x - P[i].x) + (Q[i].y - P[i].y) * (Q[i].y - P[i].y)));
        }
        P = Q;
        // Sorting by x lets the final interpolation treat the curve as a function of x; stable
        // keeps equal-x vertices in order.
        std::stable_sort (P.begin(), P.end(), [] (const SamplePair& a, const SamplePair& b) { return a.x < b.x; });
        s = arcLength (P);
        // A curve of zero length falls back to d = span so the weights still divide by a non-zero
        // value.
        d = s[n - 1] > 0.0 ? span * s[n - 1] : span;
        if (move < tolerance)
            break;
    }

    std::vector<double> curve (16384, std::numeric_limits<double>::quiet_NaN());
    for (std::size_t i = 0; i < 16384; ++i)
    {
        const double f = (2.0 * static_cast<double> (i)) / 16383.0 - 1.0;
        if (f < P[0].x || f > P[n - 1].x)
            continue;
        // Finds the segment whose upper vertex is the first with x above f, so f = P[n-1].x lands
        // on the last segment.
        std::size_t lo = 0, hi = n - 2;
        while (lo < hi)
        {
            const std::size_t mid = (lo + hi) / 2;
            if (f < P[mid + 1].x)
                hi = mid;
            else
                lo = mid + 1;
        }
        const double x0 = P[lo].x, y0 = P[lo].y, x1 = P[lo + 1].x, y1 = P[lo + 1].y;
        // Vertices sharing an x give their average.
        curve[i] = std::abs (x1 - x0) < 1e-14 ? (y0 + y1) * 0.5 : y0 + (f - x0) / (x1 - x0) * (y1 - y0);
    }
    if (!curveHasValue (curve))
        return std::nullopt;
    return CurveEstimate{curve, std::vector<double> (16384, 0.0), 0};
}
} // namespace literal
