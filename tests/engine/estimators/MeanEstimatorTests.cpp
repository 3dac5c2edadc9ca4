/*
 * Tests the mean estimator's parts. findMonotonicRuns cuts a sample stream into rising and falling
 * runs using a dead band. resampleRun interpolates one run's y onto the fit grid. combineRunCurves
 * merges per-run curves so that each direction weighs equally. fitMean turns paired x and y into a
 * full estimate. resampleRun and fitMean must match the plain forms from LiteralMean.h bit for
 * bit. A final test bounds the peak allocation of fitMean on white noise through the allocation
 * counter.
 */
#include "AllocationCounter.h"
#include "LiteralMean.h"
#include "TestSignals.h"
#include "engine/estimators/MeanEstimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
using test_signals::tanhOf;
const double inf = std::numeric_limits<double>::infinity();

// Equal element by element, NaN matching NaN.
void expectSameCurve (const std::vector<double>& actual, const std::vector<double>& expected, const char* what)
{
    ASSERT_EQ (actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < actual.size(); ++i)
    {
        if (std::isnan (expected[i]))
            ASSERT_TRUE (std::isnan (actual[i])) << what << " bin " << i;
        else
            ASSERT_EQ (actual[i], expected[i]) << what << " bin " << i;
    }
}

// Sample i holds amplitude · sin(2πi / period); the period need not be a whole number of samples.
std::vector<double> sine (std::size_t n, double period, double amplitude = 1.0)
{
    std::vector<double> x (n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = amplitude * std::sin (2.0 * M_PI * static_cast<double> (i) / period);
    return x;
}

// Gaussian noise divided by its largest magnitude, so the peak is exactly ±1 and every value lies
// in [−1, 1]. The same seed always gives the same vector, which the tests rely on to rebuild x
// when making y.
std::vector<double> noise (std::size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::normal_distribution<double> dist;
    std::vector<double> x (n);
    double peak = 0.0;
    for (auto& v : x)
    {
        v = dist (rng);
        peak = std::max (peak, std::abs (v));
    }
    for (auto& v : x)
        v /= peak;
    return x;
}

std::vector<double> uniformNoise (std::size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> dist (-1.0, 1.0);
    std::vector<double> x (n);
    for (auto& v : x)
        v = dist (rng);
    return x;
}

// A hard step: −0.5 below at, and 0.7 from at upward.
std::vector<double> stepOf (const std::vector<double>& x, double at = 0.1)
{
    std::vector<double> y (x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        y[i] = x[i] < at ? -0.5 : 0.7;
    return y;
}

std::vector<double> scaled (std::vector<double> x, double factor)
{
    for (auto& v : x)
        v *= factor;
    return x;
}

// An expected run as inclusive sample indices; consecutive runs share their turning sample.
struct ExpectedRun
{
    std::int64_t start;
    std::int64_t end;
    bool rising;
};

struct RunCase
{
    const char* name;
    std::vector<double> x;
    std::uint64_t minLength;
    std::vector<ExpectedRun> expected;
};

TEST (FindMonotonicRuns, CutsAtTurningSamples)
{
    // Each case lists x, the minimum run length in samples, and the runs expected with a dead band
    // of 0.0001. In the minimum-4 case, the rise over samples 0–3 (4 samples) is kept, the fall
    // over 3–4 (2 samples) is dropped, and the next rise runs from 4 to 8. Steps smaller than the
    // dead band neither start nor turn a run, and a NaN step counts as flat.
    const std::vector<RunCase> cases{
        {"empty", {}, 2, {}},
        {"single sample", {0.3}, 2, {}},
        {"constant", {0.5, 0.5, 0.5, 0.5}, 2, {}},
        {"within dead band only", {0.0, 0.00005, 0.0001, 0.00015}, 2, {}},
        {"zig-zag shares turning samples",
         {0.0, 1.0, 2.0, 1.0, 0.0, 1.0},
         2,
         {{0, 2, true}, {2, 4, false}, {4, 5, true}}},
        {"leading flat samples belong to the first run",
         {0.0, 0.0, 0.0, 1.0, 2.0, 1.0},
         2,
         {{0, 4, true}, {4, 5, false}}},
        {"flat peak ends the run where the falling step starts",
         {0.0, 1.0, 1.00005, 1.00005, 0.5},
         2,
         {{0, 3, true}, {3, 4, false}}},
        {"backstep inside the dead band continues the run",
         {0.0, 1.0, 0.99995, 2.0, 1.0},
         2,
         {{0, 3, true}, {3, 4, false}}},
        {"NaN step counts as flat", {0.0, 1.0, noValue, 2.0, 1.0}, 2, {{0, 3, true}, {3, 4, false}}},
        {"short runs dropped, next run starts at the turn",
         {0.0, 1.0, 2.0, 3.0, 2.0, 3.0, 4.0, 5.0, 6.0},
         4,
         {{0, 3, true}, {4, 8, true}}},
        {"final run shorter than the minimum", {0.0, 1.0, 2.0, 3.0, 2.0}, 3, {{0, 3, true}}},
    };
    for (const auto& tc : cases)
    {
        const auto runs = findMonotonicRuns (tc.x, tc.minLength, 0.0001);
        ASSERT_EQ (runs.size(), tc.expected.size()) << tc.name;
        for (std::size_t j = 0; j < runs.size(); ++j)
        {
            EXPECT_EQ (runs[j].start, tc.expected[j].start) << tc.name << " run " << j;
            EXPECT_EQ (runs[j].end, tc.expected[j].end) << tc.name << " run " << j;
            EXPECT_EQ (runs[j].rising, tc.expected[j].rising) << tc.name << " run " << j;
        }
    }
}

TEST (FindMonotonicRuns, RangeIgnoresNaNSamples)
{
    const auto runs = findMonotonicRuns ({-0.5, 1.0, noValue, 2.0, 1.0}, 2, 0.0001);
    ASSERT_EQ (runs.size(), 2u);
    // Run 0 covers samples 0–3; its range skips the NaN at sample 2 and spans −0.5 to 2. Run 1
    // covers samples 3–4, with x of 2 and 1.
    EXPECT_EQ (runs[0].minX, -0.5);
    EXPECT_EQ (runs[0].maxX, 2.0);
    EXPECT_EQ (runs[1].minX, 1.0);
    EXPECT_EQ (runs[1].maxX, 2.0);
}

TEST (FindMonotonicRuns, SineGivesOneRunPerHalfPeriod)
{
    // 10 periods of 480 samples, starting at 0 and rising. Turning points fall at samples 120 +
    // 240k, and 20 of them come before 4800.
    const auto x = sine (4800, 480.0);
    const auto runs = findMonotonicRuns (x, 2, 0.0001);
    ASSERT_EQ (runs.size(), 21u); // one run between each two of the 20 turning points, plus the first and the last
    for (std::size_t j = 1; j < runs.size(); ++j)
    {
        // Consecutive runs share their turning sample and alternate in direction.
        EXPECT_EQ (runs[j].start, runs[j - 1].end);
        EXPECT_NE (runs[j].rising, runs[j - 1].rising);
    }
}

TEST (ResampleRun, InterpolatesAlongTheRun)
{
    std::vector<double> x, y;
    for (int i = 0; i <= 100; ++i)
    {
        x.push_back (1.0 - i / 50.0); // falling ramp
        y.push_back (0.25 * x.back() + 0.5);
    }
    // 101 samples from 1 down to −1 in steps of 0.02 form a single falling run.
    const auto runs = findMonotonicRuns (x, 2, 0.0001);
    ASSERT_EQ (runs.size(), 1u);
    const auto curve = resampleRun (x, y, runs[0]);
    for (int c = 0; c < fitGridSize; ++c)
        ASSERT_NEAR (curve[static_cast<std::size_t> (c)], 0.25 * fitGridX (c) + 0.5, 1e-12) << c;
}

TEST (ResampleRun, EarliestPairDecidesAfterABackstep)
{
    // Samples 1..3 step back inside the dead band and cross the bin at x = 0 twice more; the first pair
    // (x from -1 to 0.00004) already holds it.
    const double x0 = fitGridX (8191);
    const std::vector<double> x{-1.0, x0 + 0.00004, x0 - 0.00004, x0 + 0.00004, 1.0};
    const std::vector<double> y{-1.0, 5.0, 7.0, 9.0, 1.0};
    // A rising run over all five samples, with a range of −1 to 1.
    const RunSegment run{0, 4, true, -1.0, 1.0};
    const auto curve = resampleRun (x, y, run);
    // Linear interpolation between (−1, −1) and (x0 + 0.00004, 5), taken at x0. EXPECT_EQ asks for
    // this exact double, so changing the arithmetic of the interpolation can fail the test even
    // when the value is close.
    const double expected = -1.0 + (x0 + 1.0) / (x0 + 0.00004 + 1.0) * 6.0;
    EXPECT_EQ (curve[8191], expected);
}

struct ResampleCase
{
    const char* name;
    std::vector<double> x;
    std::vector<double> y;
    RunSegment run;
};

TEST (ResampleRun, MatchesTheBinByBinSearch)
{
    std::mt19937 rng (7);
    std::uniform_real_distribution<double> jitter (-0.00009, 0.00009);
    std::vector<double> wobbly, wobblyY;
    // 400 samples rising by 0.0045 each, with jitter of up to ±0.00009, and y = sin(3x).
    for (int i = 0; i < 400; ++i)
    {
        wobbly.push_back (-0.9 + i * 0.0045 + jitter (rng));
        wobblyY.push_back (std::sin (3.0 * wobbly.back()));
    }
    const double g = fitGridX (9000);
    // The cases cover NaN and infinite coordinates, two samples at one x, run ranges wider or
    // narrower than the data, and malformed runs (a negative start, an end past the data, arrays
    // of unequal length). In each one, the result must equal the plain form bin for bin.
    const std::vector<ResampleCase> cases{
        {"ramp with backsteps", wobbly, wobblyY, {0, 399, true, -0.91, 0.92}},
        {"part of a run", wobbly, wobblyY, {100, 250, true, wobbly[100], wobbly[250]}},
        {"NaN x splits the path",
         {-0.8, -0.2, noValue, 0.1, 0.6, 0.3},
         {0.1, 0.2, 0.3, 0.4, 0.5, 0.6},
         {0, 5, true, -0.8, 0.6}},
        {"NaN and infinite y", {-0.5, 0.0, 0.5, 0.9}, {noValue, 1.0, inf, 2.0}, {0, 3, true, -0.5, 0.9}},
        {"vertical pair", {-0.5, g, g, 0.5}, {0.0, 1.0, 3.0, 2.0}, {0, 3, true, -0.5, 0.5}},
        {"ends sitting on bin abscissae, range wider than the path",
         {fitGridX (100) + 1e-11, fitGridX (200), fitGridX (300) - 1e-11},
         {0.5, 0.7, 0.9},
         {0, 2, true, fitGridX (50), fitGridX (400)}},
        {"range narrower than the path", {-1.0, 0.0, 1.0}, {-2.0, 0.0, 2.0}, {0, 2, true, -0.25, 0.5}},
        {"values beyond the grid", {-3.0, 3.0}, {-3.0, 3.0}, {0, 1, true, -3.0, 3.0}},
        {"infinite x", {-0.5, 0.5, inf, 0.7}, {0.1, 0.2, 0.3, 0.4}, {0, 3, true, -0.5, inf}},
        {"single sample", {0.1, 0.2}, {0.1, 0.2}, {1, 1, true, 0.2, 0.2}},
        {"end beyond the data", {0.1, 0.2}, {0.1, 0.2}, {0, 2, true, 0.1, 0.2}},
        {"negative start", {0.1, 0.2}, {0.1, 0.2}, {-1, 1, true, 0.1, 0.2}},
        {"lengths differ", {0.1, 0.2, 0.3}, {0.1, 0.2}, {0, 1, true, 0.1, 0.2}},
    };
    for (const auto& tc : cases)
        expectSameCurve (resampleRun (tc.x, tc.y, tc.run), literal::resampleRun (tc.x, tc.y, tc.run), tc.name);
}

TEST (CombineRunCurves, AveragesDirectionsWithEqualWeight)
{
    // A curve whose only value sits in bin 5, so bin 4 checks an empty bin.
    auto curveWith = [] (double valueAtBin5)
    {
        std::vector<double> c (fitGridSize, noValue);
        c[5] = valueAtBin5;
        return c;
    };
    const RunSegment up{0, 1, true, 0.0, 0.0};
    const RunSegment down{0, 1, false, 0.0, 0.0};
    struct Case
    {
        const char* name;
        std::vector<double> values;
        std::vector<RunSegment> runs;
        double curve;
        double spread;
    };
    // In each bin, the values of each direction are averaged first, and the two averages then
    // weigh equally. Rising 1, 2, 3 average to 2, so with a falling 10 the curve is (2 + 10) / 2 =
    // 6. The expected spread is 8 = 10 − 2, the gap between the direction averages, not the 9
    // across all values. With one direction only, it equals the range: 4 − 1 = 3 in the falling
    // case.
    const std::vector<Case> cases{
        {"three rising, one falling", {1.0, 2.0, 3.0, 10.0}, {up, up, up, down}, 6.0, 8.0},
        {"two rising", {1.0, 3.0}, {up, up}, 2.0, 2.0},
        {"three falling", {4.0, 1.0, 2.0}, {down, down, down}, 7.0 / 3.0, 3.0},
        {"one value", {-0.5}, {down}, -0.5, 0.0},
        {"NaN values are not counted", {1.0, noValue, 3.0, noValue}, {up, down, down, up}, 2.0, 2.0},
    };
    for (const auto& tc : cases)
    {
        std::vector<std::vector<double>> curves;
        for (const double v : tc.values)
            curves.push_back (curveWith (v));
        const SweepResult s = combineRunCurves (curves, tc.runs);
        EXPECT_DOUBLE_EQ (s.curve[5], tc.curve) << tc.name;
        EXPECT_DOUBLE_EQ (s.spread[5], tc.spread) << tc.name;
        int expectedCount = 0;
        // The count includes each non-NaN value, whatever its direction.
        for (const double v : tc.values)
            expectedCount += std::isnan (v) ? 0 : 1;
        EXPECT_EQ (s.counts[5], expectedCount) << tc.name;
        EXPECT_TRUE (std::isnan (s.curve[4])) << tc.name;
        EXPECT_EQ (s.counts[4], 0) << tc.name;
        EXPECT_EQ (s.spread[4], 0.0) << tc.name;
    }
    // No curves and no runs still give a curve of full length, without values.
    const SweepResult none = combineRunCurves ({}, {});
    EXPECT_EQ (none.curve.size(), static_cast<std::size_t> (fitGridSize));
    EXPECT_FALSE (curveHasValue (none.curve));
}

TEST (FitMean, NoEstimateWithoutRuns)
{
    // There is no estimate for no samples, one sample, constant x (no run), x and y of different
    // lengths, or y with no value at all.
    EXPECT_FALSE (fitMean ({}, {}).has_value());
    EXPECT_FALSE (fitMean ({0.7}, {0.2}).has_value());
    EXPECT_FALSE (fitMean ({1.0, 1.0, 1.0, 1.0}, {0.1, 0.2, 0.3, 0.4}).has_value());
    EXPECT_FALSE (fitMean ({0.0, 0.5, 1.0}, {0.0, 0.5}).has_value());
    EXPECT_FALSE (fitMean ({0.0, 0.5, 1.0}, {noValue, noValue, noValue}).has_value());
}

TEST (FitMean, EqualsThePlainPerRunForm)
{
    std::vector<double> skewed; // 85/15 triangle: long rising sweeps, short falling ones
    for (int period = 0; period < 6; ++period)
    {
        for (int i = 0; i < 170; ++i)
            skewed.push_back (-1.0 + 2.0 * i / 170.0);
        for (int i = 0; i < 30; ++i)
            skewed.push_back (1.0 - 2.0 * i / 30.0);
    }
    // Two NaN samples inside a sine whose period is not a whole number of samples.
    auto withNaN = sine (1500, 97.3);
    withNaN[300] = noValue;
    withNaN[777] = noValue;
    struct Case
    {
        const char* name;
        std::vector<double> x;
        std::vector<double> y;
    };
    auto hysteresis = skewed;
    // Adds +0.1 to tanh on rising steps and −0.1 on falling ones, so the two directions disagree.
    for (std::size_t i = 1; i < hysteresis.size(); ++i)
        hysteresis[i] = std::tanh (2.0 * skewed[i]) + (skewed[i] > skewed[i - 1] ? 0.1 : -0.1);
    auto infiniteX = noise (600, 8);
    infiniteX[50] = inf;
    infiniteX[300] = -inf;
    auto withInfinity = tanhOf (noise (800, 5));
    withInfinity[100] = inf;
    withInfinity[400] = -inf;
    // Each case rebuilds x from the same seed when making y, so each y lines up with its x.
    const std::vector<Case> cases{
        {"sine", sine (3000, 480.7), tanhOf (sine (3000, 480.7))},
        {"infinite y", noise (800, 5), withInfinity},
        {"infinite x", infiniteX, tanhOf (noise (600, 8))},
        {"white noise", noise (3000, 3), tanhOf (noise (3000, 3))},
        {"white noise into a hard step", noise (3000, 4), stepOf (noise (3000, 4))},
        {"narrow noise, thousands of values per bin", scaled (noise (20000, 6), 0.02),
         tanhOf (scaled (noise (20000, 6), 0.02))},
        {"narrow noise into a step", scaled (noise (20000, 7), 0.02), stepOf (scaled (noise (20000, 7), 0.02), 0.001)},
        {"narrow uniform noise, over ten thousand values per bin", scaled (uniformNoise (40000, 9), 0.05),
         tanhOf (scaled (uniformNoise (40000, 9), 0.05))},
        {"narrow uniform noise into a step", scaled (uniformNoise (40000, 10), 0.01),
         stepOf (scaled (uniformNoise (40000, 10), 0.01), 0.002)},
        {"skewed triangle with hysteresis", skewed, hysteresis},
        {"x far beyond the grid", scaled (uniformNoise (400, 12), 10.0), tanhOf (uniformNoise (400, 12))},
        {"NaN in x", withNaN, tanhOf (withNaN)},
    };
    for (const auto& tc : cases)
    {
        const auto fast = fitMean (tc.x, tc.y);
        const auto plain = literal::fitMean (tc.x, tc.y);
        // Both must produce an estimate. The fast form must then match the plain per-run form
        // exactly in segment count, curve and spread.
        ASSERT_TRUE (fast.has_value() && plain.has_value()) << tc.name;
        EXPECT_EQ (fast->segmentCount, plain->segmentCount) << tc.name;
        expectSameCurve (fast->curve, plain->curve, tc.name);
        expectSameCurve (fast->spread, plain->spread, tc.name);
    }
}

TEST (FitMean, MemoryStaysBoundedForWhiteNoise)
{
    // Every sample of white noise turns the sweep: about 87 000 runs, each covering thousands of bins. One whole
    // grid curve per run would hold about 11 GB.
    const auto x = noise (131072, 11);
    const auto y = tanhOf (x);
    // Resetting after the input is built keeps its allocations out of the measured peak.
    allocation_counter::resetPeak();
    const auto estimate = fitMean (x, y);
    const std::size_t peak = allocation_counter::peakSinceReset();
    ASSERT_TRUE (estimate.has_value());
    EXPECT_GT (estimate->segmentCount, 80000);
    // 64 << 20 bytes is 64 MiB.
    EXPECT_LT (peak, std::size_t{64} << 20);
}
} // namespace
