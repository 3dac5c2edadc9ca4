/*
 * Tests the principal-curve estimator. It covers cumulativeArcLength on a small polyline, the
 * inputs that give no estimate, that samples lying on y = x come back on that line, and that
 * fitPrincipalCurve matches the plain form from LiteralPrincipalCurve.h on small noisy inputs.
 */
#include "LiteralPrincipalCurve.h"
#include "engine/estimators/PrincipalCurveEstimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
// Builds n pairs with x uniform on [−1, 1] and y = f(x) plus Gaussian noise of standard deviation
// noise; a fixed seed repeats the same data.
std::vector<SamplePair> noisyCurve (std::size_t n, unsigned seed, double noise, double (*f) (double))
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> along (-1.0, 1.0);
    std::normal_distribution<double> off (0.0, noise);
    std::vector<SamplePair> pairs (n);
    for (auto& p : pairs)
    {
        p.x = along (rng);
        p.y = f (p.x) + off (rng);
    }
    return pairs;
}

TEST (CumulativeArcLength, SumsSegmentLengths)
{
    EXPECT_TRUE (cumulativeArcLength ({}).empty());
    // Segment lengths are 5, then 0 for the repeated point, then 5, so the running sums are 0, 5,
    // 5, 10. An empty polyline gives an empty result.
    const auto s = cumulativeArcLength ({{0.0, 0.0}, {3.0, 4.0}, {3.0, 4.0}, {6.0, 8.0}});
    EXPECT_EQ (s, (std::vector<double>{0.0, 5.0, 5.0, 10.0}));
}

TEST (FitPrincipalCurve, NoEstimateWithoutALoessValue)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // There is no estimate for no samples, for a single sample, or when every pair has a
    // non-finite coordinate.
    EXPECT_FALSE (fitPrincipalCurve ({}, 0.1, 0.0001).has_value());
    EXPECT_FALSE (fitPrincipalCurve ({{0.3, 0.2}}, 0.1, 0.0001).has_value());
    EXPECT_FALSE (fitPrincipalCurve ({{nan, 0.2}, {0.1, nan}}, 0.1, 0.0001).has_value());
}

TEST (FitPrincipalCurve, SamplesOnALineStayOnIt)
{
    std::vector<SamplePair> line;
    // 2001 samples on y = x, spaced 0.001 apart across [−1, 1].
    for (int i = 0; i <= 2000; ++i)
        line.push_back ({-1.0 + i / 1000.0, -1.0 + i / 1000.0});
    const auto estimate = fitPrincipalCurve (line, 0.1, 0.0001);
    ASSERT_TRUE (estimate.has_value());
    EXPECT_EQ (estimate->segmentCount, 0);
    // The end vertices, whose arc windows are one-sided, move inward: the outermost bins have no value.
    EXPECT_TRUE (std::isnan (estimate->curve.front()));
    EXPECT_TRUE (std::isnan (estimate->curve.back()));
    int withValue = 0;
    for (int c = 0; c < fitGridSize; ++c)
    {
        const double v = estimate->curve[static_cast<std::size_t> (c)];
        EXPECT_EQ (estimate->spread[static_cast<std::size_t> (c)], 0.0);
        if (std::isnan (v))
            continue;
        ++withValue;
        // Every bin with a value must lie on the line, and more than half the bins must have one.
        ASSERT_NEAR (v, fitGridX (c), 1e-9) << c;
    }
    EXPECT_GT (withValue, fitGridSize / 2);
}

TEST (FitPrincipalCurve, MatchesThePlainFormOnSmallInputs)
{
    struct Case
    {
        const char* name;
        std::vector<SamplePair> pairs;
        double tolerance;
    };
    const std::vector<Case> cases{
        {"noisy tanh", noisyCurve (240, 1, 0.05, [] (double x) { return std::tanh (2.0 * x); }), 0.0001},
        {"noisy cubic, ten iterations", noisyCurve (200, 2, 0.1, [] (double x) { return x * x * x; }), 0.0},
        {"clean parabola", noisyCurve (150, 3, 0.0, [] (double x) { return x * x - 0.5; }), 0.0001},
    };
    for (const auto& tc : cases)
    {
        // Both forms get the same 0.1 and per-case tolerance. Their bins must agree on NaN and
        // otherwise within 1e-9.
        const auto fast = fitPrincipalCurve (tc.pairs, 0.1, tc.tolerance);
        const auto plain = literal::fitPrincipalCurve (tc.pairs, 0.1, tc.tolerance);
        ASSERT_TRUE (fast.has_value() && plain.has_value()) << tc.name;
        for (std::size_t c = 0; c < static_cast<std::size_t> (fitGridSize); ++c)
        {
            if (std::isnan (plain->curve[c]))
                ASSERT_TRUE (std::isnan (fast->curve[c])) << tc.name << " bin " << c;
            else
                ASSERT_NEAR (fast->curve[c], plain->curve[c], 1e-9) << tc.name << " bin " << c;
        }
    }
}
} // namespace
