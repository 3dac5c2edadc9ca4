/*
 * Checks the LOESS and ODR-LOESS estimators. Parameterised cases run computeLoess and
 * computeOdrLoess against the literal_reference forms on the same samples: counts per grid point
 * must be equal, and curves and spreads must agree within a small tolerance. The remaining tests
 * pin down edge rules directly: empty input and tiny grids, samples stacked at one x, the strict
 * half-width cut-off, the limits on the half-width, dropping of non-finite pairs, exact lines, and
 * grid points that see only one sample. curveDistance is the shared comparison, so a size or
 * NaN-position mismatch fails every tolerance check.
 */
#include "LiteralReference.h"
#include "TestSignals.h"

#include "engine/estimators/Loess.h"
#include "engine/estimators/OdrEstimator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <ostream>
#include <string>

namespace
{
// Used both as a half-width outside the allowed range and as a non-finite coordinate in input
// pairs.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Largest difference between two curves that have values at the same grid points; a NaN mismatch counts as 1e9.
double curveDistance (const std::vector<double>& a, const std::vector<double>& b)
{
    // Curves of different lengths cannot be compared point by point; 1e9 fails every tolerance
    // used below.
    if (a.size() != b.size())
        return 1e9;
    double worst = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        // A value on one side and a NaN on the other means the two disagree on whether the grid
        // point has a fit at all, so this fails outright instead of being skipped.
        if (std::isnan (a[i]) != std::isnan (b[i]))
            return 1e9;
        // Points where both are NaN add nothing, so two curves with no values at all give 0.
        if (!std::isnan (a[i]))
            worst = std::max (worst, std::abs (a[i] - b[i]));
    }
    return worst;
}

// One parameterised LOESS scenario. data is a generator, so each test builds its own samples when
// it runs.
struct LoessCase
{
    std::string name;
    std::function<std::vector<SamplePair>()> data;
    int gridCount;
    double halfWidth;

    // Lets gtest print the case name in failure messages instead of a byte dump of the struct.
    friend void PrintTo (const LoessCase& c, std::ostream* os) { *os << c.name; }
};

class LoessAgainstLiteral : public ::testing::TestWithParam<LoessCase>
{
};

TEST_P (LoessAgainstLiteral, MatchesTheLiteralAlgorithm)
{
    const auto& c = GetParam();
    const auto pairs = c.data();
    const LoessResult fast = computeLoess (pairs, c.gridCount, c.halfWidth);
    const LoessResult literal = literal_reference::loess (pairs, c.gridCount, c.halfWidth);

    // Counts are integers, so the fast form must count exactly the same samples at every grid
    // point.
    EXPECT_EQ (fast.counts, literal.counts);
    // Windows whose samples crowd at one x with a few far samples of tiny weight are ill-conditioned; there the two
    // summation orders part by up to about 1e-10.
    EXPECT_LT (curveDistance (fast.curve, literal.curve), 1e-9);
    EXPECT_LT (curveDistance (fast.spread, literal.spread), 1e-9);
}

// Test names come from each case's name through the last lambda. The half-widths 0.01 and 0.9 are
// ones that HalfWidthIsLimitedToTheAllowedRange shows act as 0.02 and 0.5, so the limited values
// also go through the comparison.
INSTANTIATE_TEST_SUITE_P (
    Cases, LoessAgainstLiteral,
    ::testing::Values (
        LoessCase{"noisyTanhFullGrid", [] { return test_signals::noisyTanhPairs (3000, 1.0, 0.05, 1); }, 16384, 0.05},
        LoessCase{"noisyTanhNarrowClamped", [] { return test_signals::noisyTanhPairs (3000, 1.0, 0.05, 2); }, 16384,
                  0.01},
        LoessCase{"partialRangeWide", [] { return test_signals::noisyTanhPairs (2000, 0.6, 0.02, 3); }, 16384, 0.3},
        LoessCase{"coarseGridClampedWide", [] { return test_signals::noisyTanhPairs (2000, 1.0, 0.1, 4); }, 101, 0.9},
        LoessCase{"quantisedX", [] { return test_signals::quantisedPairs (4000, 40); }, 16384, 0.05},
        LoessCase{"steepClip", [] { return test_signals::steepClipPairs (3000); }, 16384, 0.02},
        LoessCase{"samplesOnWindowEdges", [] { return test_signals::windowEdgePairs (11, 0.05); }, 11, 0.05}),
    [] (const auto& testInfo) { return testInfo.param.name; });

struct OdrCase
{
    std::string name;
    std::function<std::vector<SamplePair>()> data;

    friend void PrintTo (const OdrCase& c, std::ostream* os) { *os << c.name; }
};

class OdrAgainstLiteral : public ::testing::TestWithParam<OdrCase>
{
};

TEST_P (OdrAgainstLiteral, MatchesTheLiteralAlgorithm)
{
    const auto pairs = GetParam().data();
    // 0.05 is the half-width, as in the call with h in the tone test below; no grid count is
    // passed, and callers read the result over fitGridSize points.
    const LoessResult fast = computeOdrLoess (pairs, 0.05, 0.0001);
    const LoessResult literal = literal_reference::odrLoess (pairs, 0.05, 0.0001);

    // Counts follow the same exact rule as in the LOESS cases; the curve tolerance is ten times
    // looser for the reason given below.
    EXPECT_EQ (fast.counts, literal.counts);
    // Slopes divide curve differences by the grid step, so rounding differences grow by about 1e4 per pass.
    EXPECT_LT (curveDistance (fast.curve, literal.curve), 1e-8);
    EXPECT_LT (curveDistance (fast.spread, literal.spread), 1e-8);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, OdrAgainstLiteral,
    ::testing::Values (OdrCase{"noisyTanh", [] { return test_signals::noisyTanhPairs (1500, 1.0, 0.05, 5); }},
                       OdrCase{"partialRange", [] { return test_signals::noisyTanhPairs (1200, 0.5, 0.01, 6); }},
                       OdrCase{"steepClip", [] { return test_signals::steepClipPairs (1500); }},
                       OdrCase{"samplesOnWindowEdges", [] { return test_signals::windowEdgePairs (16384, 0.05); }}),
    [] (const auto& testInfo) { return testInfo.param.name; });

// For grid counts 0, 1 and 16, an empty input still yields a curve of exactly gridCount entries,
// none of which holds a value.
TEST (Loess, EmptyInputOrTooFewGridPointsGiveNoValues)
{
    for (const int gridCount : {0, 1, 16})
    {
        const auto fromEmpty = computeLoess ({}, gridCount, 0.05);
        EXPECT_EQ (fromEmpty.curve.size(), static_cast<std::size_t> (gridCount));
        EXPECT_FALSE (curveHasValue (fromEmpty.curve));
    }
    // A one-point grid gives no value and a zero count even though two samples are present.
    const auto single = computeLoess ({{0.0, 1.0}, {0.01, 1.0}}, 1, 0.05);
    ASSERT_EQ (single.curve.size(), 1u);
    EXPECT_TRUE (std::isnan (single.curve[0]));
    EXPECT_EQ (single.counts[0], 0);
}

TEST (Loess, AllSamplesAtOneXGiveTheirWeightedMeanWithinTheHalfWidth)
{
    // A DC test signal: every normalised x is 1.
    std::vector<SamplePair> pairs;
    double sum = 0.0;
    for (int k = 0; k < 50; ++k)
    {
        pairs.push_back ({1.0, 0.2 + 0.01 * k});
        sum += 0.2 + 0.01 * k;
    }
    const LoessResult fit = computeLoess (pairs, 16384, 0.05);
    for (int i = 0; i < fitGridSize; ++i)
    {
        const auto gi = static_cast<std::size_t> (i);
        // The expected window rule: u is the distance in half-widths and w the tricube weight (1 −
        // u³)³. A point takes the samples only if u < 1 and w > 1e-10. For a grid point 0.025 from
        // x = 1, u = 0.5 and w = 0.875³ ≈ 0.67.
        const double u = std::abs ((1.0 - fitGridX (i)) / 0.05);
        const double w = std::pow (1.0 - u * u * u, 3.0);
        if (u < 1.0 && w > 1e-10)
        {
            // All samples share x = 1, so every weight is equal and the weighted mean is the plain
            // mean, 0.2 + 0.01 · 24.5 = 0.445.
            EXPECT_NEAR (fit.curve[gi], sum / 50.0, 1e-12) << i;
            EXPECT_EQ (fit.counts[gi], 50) << i;
        }
        else
        {
            // Grid points whose window leaves out x = 1 must show neither a value nor a count.
            EXPECT_TRUE (std::isnan (fit.curve[gi])) << i;
            EXPECT_EQ (fit.counts[gi], 0) << i;
        }
    }
}

TEST (Loess, SamplesSharingOneXNeverGetASlopeFromRoundingNoise)
{
    // 1000 samples at x = 0.3 with scattered y: the uncentred determinant of the line fit is pure rounding noise
    // here; the fit must fall back to the weighted mean.
    std::vector<SamplePair> pairs;
    double sum = 0.0;
    for (int k = 0; k < 1000; ++k)
    {
        const double y = std::sin (0.7 * k);
        pairs.push_back ({0.3, y});
        sum += y;
    }
    for (const double h : {0.02, 0.05, 0.08})
    {
        const LoessResult fit = computeLoess (pairs, 16384, h);
        int withValue = 0;
        for (const double v : fit.curve)
        {
            if (std::isnan (v))
                continue;
            ++withValue;
            // x is fixed at 0.3 and grid points lie on both sides of it, so any slope would move
            // these values away from the mean.
            EXPECT_NEAR (v, sum / 1000.0, 1e-9);
        }
        // Guards against a vacuous pass. With ±0.02 around 0.3 on a 16384-point grid over [−1, 1]
        // (step 2/16383 ≈ 1.22e-4), about 327 points see the samples.
        EXPECT_GT (withValue, 100);
    }
}

TEST (Loess, ToneWithAWholeNumberPeriodGetsNoSpuriousSlopes)
{
    // 1 kHz at 48 kHz: x repeats 48 values (up to rounding), so many windows hold a single cluster of x. Such a
    // grid point must get the cluster's mean y, not a line through rounding noise.
    std::vector<SamplePair> pairs;
    // 32768 samples of a 1 kHz sine at 48 kHz. Each period is 48 samples, so x takes 48 values
    // that repeat up to rounding.
    for (int n = 0; n < 32768; ++n)
    {
        const double x = std::sin (2.0 * std::numbers::pi * 1000.0 * n / 48000.0);
        pairs.push_back ({x, std::tanh (2.0 * x)});
    }
    const double h = 0.05;
    const LoessResult loess = computeLoess (pairs, 16384, h);
    const LoessResult odr = computeOdrLoess (pairs, h, 0.0001);

    std::vector<double> xs;
    for (const auto& p : pairs)
        xs.push_back (p.x);
    // Sorting x lets each window be found by binary search.
    std::sort (xs.begin(), xs.end());

    int singleClusterPoints = 0;
    for (int i = 0; i < fitGridSize; ++i)
    {
        // The x range of the samples that enter this grid point's fit.
        const double x0 = fitGridX (i);
        const auto enters = [&] (double x)
        {
            const double u = std::abs ((x - x0) / h);
            return u < 1.0 && std::pow (1.0 - u * u * u, 3.0) > 1e-10;
        };
        // These bounds pick samples within [x0 − h, x0 + h] by value. The two loops then trim ends
        // that fail the weight rule, such as a sample exactly h away.
        auto lo = std::lower_bound (xs.begin(), xs.end(), x0 - h);
        auto hi = std::upper_bound (xs.begin(), xs.end(), x0 + h);
        while (lo != hi && !enters (*lo))
            ++lo;
        while (hi != lo && !enters (*(hi - 1)))
            --hi;
        // Skips windows with no sample, or with x spread over more than 1e-6, which means more
        // than one cluster. What remains holds one cluster, whose y is tanh(2x) at its x.
        if (lo == hi || *(hi - 1) - *lo > 1e-6)
            continue;
        ++singleClusterPoints;
        const double y = std::tanh (2.0 * *lo);
        EXPECT_NEAR (loess.curve[static_cast<std::size_t> (i)], y, 1e-9) << x0;
        EXPECT_NEAR (odr.curve[static_cast<std::size_t> (i)], y, 1e-9) << x0;
    }
    // Ensures the check above ran for enough grid points to mean something.
    EXPECT_GT (singleClusterPoints, 500);
}

TEST (Loess, SampleAtExactlyTheHalfWidthDoesNotEnterTheFit)
{
    // Grid of 3 points (-1, 0, 1): the sample at 0.05 lies exactly h from 0.
    const std::vector<SamplePair> pairs{{-0.01, 1.0}, {0.01, 3.0}, {0.05, 100.0}};
    // The samples at ±0.01 carry equal weight around 0, so both a mean and a line through them
    // give (1 + 3) / 2 = 2 at x = 0. The sample at 0.05 would pull that towards 100 if it were
    // counted.
    const LoessResult fit = computeLoess (pairs, 3, 0.05);
    EXPECT_EQ (fit.counts[1], 2);
    EXPECT_NEAR (fit.curve[1], 2.0, 1e-12);
}

TEST (Loess, OneWeightedSampleGivesACountButNoValue)
{
    // On the 3-point grid, only the sample at 0 lies within 0.05 of grid point 0, and the one at
    // 0.9 is out of reach. The point counts one sample but gets no fit.
    const LoessResult fit = computeLoess ({{0.0, 1.0}, {0.9, 2.0}}, 3, 0.05);
    EXPECT_EQ (fit.counts[1], 1);
    EXPECT_TRUE (std::isnan (fit.curve[1]));
}

TEST (Loess, HalfWidthIsLimitedToTheAllowedRange)
{
    const auto pairs = test_signals::noisyTanhPairs (500, 1.0, 0.05, 7);
    // A distance of exactly 0.0 means identical values and NaN positions: a half-width of 0.01
    // gives the same result as 0.02.
    EXPECT_EQ (curveDistance (computeLoess (pairs, 1001, 0.01).curve, computeLoess (pairs, 1001, 0.02).curve), 0.0);
    // 0.9 gives the same result as 0.5.
    EXPECT_EQ (curveDistance (computeLoess (pairs, 1001, 0.9).curve, computeLoess (pairs, 1001, 0.5).curve), 0.0);
    // A NaN half-width gives the same result as 0.02.
    EXPECT_EQ (curveDistance (computeLoess (pairs, 1001, nan).curve, computeLoess (pairs, 1001, 0.02).curve), 0.0);
}

TEST (Loess, NonFinitePairsAreLeftOut)
{
    auto pairs = test_signals::noisyTanhPairs (800, 1.0, 0.05, 8);
    const LoessResult clean = computeLoess (pairs, 16384, 0.05);
    // Four pairs, each with a NaN or infinite coordinate. No value or count may change, so none of
    // them can enter any window.
    pairs.push_back ({nan, 0.5});
    pairs.push_back ({0.1, nan});
    pairs.push_back ({std::numeric_limits<double>::infinity(), 0.5});
    pairs.push_back ({0.2, -std::numeric_limits<double>::infinity()});
    const LoessResult dirty = computeLoess (pairs, 16384, 0.05);
    EXPECT_EQ (curveDistance (clean.curve, dirty.curve), 0.0);
    EXPECT_EQ (clean.counts, dirty.counts);
}

TEST (Loess, StraightLineIsReproducedByLoessAndOdr)
{
    std::vector<SamplePair> pairs;
    for (int k = 0; k <= 20000; ++k)
    {
        const double x = -1.0 + 2.0 * k / 20000.0;
        pairs.push_back ({x, 0.5 * x});
    }
    const LoessResult loess = computeLoess (pairs, 16384, 0.05);
    const LoessResult odr = computeOdrLoess (pairs, 0.05, 0.0001);
    // EXPECT_NEAR fails on NaN, so every grid point, ends included, must get a value; samples
    // spaced 1e-4 apart must give back y = 0.5x there.
    for (int i = 0; i < fitGridSize; ++i)
    {
        const auto gi = static_cast<std::size_t> (i);
        EXPECT_NEAR (loess.curve[gi], 0.5 * fitGridX (i), 1e-12);
        EXPECT_NEAR (odr.curve[gi], 0.5 * fitGridX (i), 1e-12);
    }
}

TEST (Odr, GridPointsWithASingleSampleHaveNoValue)
{
    // Dense samples on [-1, 0] and one lone sample at 0.5: the grid points that see only the lone sample have a
    // count of 1 and must come out without a value, not with the placeholder 0.
    auto pairs = test_signals::noisyTanhPairs (2000, 1.0, 0.0, 9);
    // Drops every sample with x > 0, leaving a gap up to the lone sample.
    std::erase_if (pairs, [] (const SamplePair& p) { return p.x > 0.0; });
    pairs.push_back ({0.5, 0.9});

    const LoessResult odr = computeOdrLoess (pairs, 0.05, 0.0001);
    int lonePoints = 0;
    for (int i = 0; i < fitGridSize; ++i)
    {
        const auto gi = static_cast<std::size_t> (i);
        if (odr.counts[gi] == 1)
        {
            ++lonePoints;
            EXPECT_TRUE (std::isnan (odr.curve[gi])) << i;
            // A point that sees only the lone sample reports zero spread, not NaN.
            EXPECT_EQ (odr.spread[gi], 0.0);
        }
        if (odr.counts[gi] == 0)
        {
            EXPECT_TRUE (std::isnan (odr.curve[gi])) << i;
        }
    }
    // A window of ±0.05 around 0.5 spans about 0.1 / 1.22e-4 ≈ 819 grid points, each seeing only
    // the lone sample, so more than 700 are expected.
    EXPECT_GT (lonePoints, 700);
}

TEST (Odr, FitOdrReportsNoEstimateWithoutAnyValue)
{
    EXPECT_FALSE (fitOdr ({}).has_value());
    // Two samples a whole unit apart: no grid point sees more than one, so no point gets a value.
    EXPECT_FALSE (fitOdr ({{-0.5, 0.1}, {0.5, 0.2}}).has_value());
    // Pairs with non-finite x are dropped, which leaves nothing to fit.
    EXPECT_FALSE (fitOdr ({{nan, 0.1}, {nan, 0.2}}).has_value());

    // A valid fit returns a curve and a spread of full length on the fit grid, with segmentCount
    // 0.
    const auto estimate = fitOdr (test_signals::noisyTanhPairs (1000, 1.0, 0.01, 10));
    ASSERT_TRUE (estimate.has_value());
    EXPECT_EQ (estimate->curve.size(), static_cast<std::size_t> (fitGridSize));
    EXPECT_EQ (estimate->spread.size(), static_cast<std::size_t> (fitGridSize));
    EXPECT_EQ (estimate->segmentCount, 0);
}

TEST (Odr, ConstantXGivesTheMeanNearThatEndOnly)
{
    std::vector<SamplePair> pairs;
    for (int k = 0; k < 100; ++k)
        pairs.push_back ({-1.0, k % 2 == 0 ? 0.25 : 0.75});
    const auto estimate = fitOdr (pairs);
    ASSERT_TRUE (estimate.has_value());
    for (int i = 0; i < fitGridSize; ++i)
    {
        const double v = estimate->curve[static_cast<std::size_t> (i)];
        // Points clearly within 0.05 of x = −1 get 0.5, the mean of 0.25 and 0.75, and points
        // clearly beyond get no value. The band from 0.0499 to 0.0501 is left unchecked so that
        // the exact cut-off does not matter.
        if (fitGridX (i) < -1.0 + 0.0499)
        {
            EXPECT_NEAR (v, 0.5, 1e-12) << i;
        }
        if (fitGridX (i) > -1.0 + 0.0501)
        {
            EXPECT_TRUE (std::isnan (v)) << i;
        }
    }
}
} // namespace
