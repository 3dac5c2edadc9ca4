/*
 * Tests the estimators beside the plain bin mean: the LOESS pass-through, the fits that split
 * samples by sweep direction and merge rising and falling results, and the labelling and
 * per-direction averaging under them. Triangle sweeps give known direction changes, and y is often
 * offset by direction so the merged curve and spread have exact expected values.
 */
#include "engine/estimators/AlternativeEstimators.h"
#include "engine/estimators/Loess.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
std::vector<SamplePair> pairsOf (const std::vector<double>& x, const std::vector<double>& y)
{
    std::vector<SamplePair> pairs (x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        pairs[i] = {x[i], y[i]};
    return pairs;
}

// Triangle sweeps: rising from -1 to 1 in risingSamples steps, falling back to fallTo in fallingSamples steps.
std::vector<double> triangle (int periods, int risingSamples, int fallingSamples, double fallTo = -1.0)
{
    std::vector<double> x;
    for (int p = 0; p < periods; ++p)
    {
        for (int i = 0; i < risingSamples; ++i)
            x.push_back (-1.0 + 2.0 * i / risingSamples);
        // Example: triangle (1, 4, 2) gives -1, -0.5, 0, 0.5 then 1, 0; the rising run never
        // reaches 1 and the falling one stops short of fallTo.
        for (int i = 0; i < fallingSamples; ++i)
            x.push_back (1.0 - (1.0 - fallTo) * i / fallingSamples);
    }
    return x;
}

TEST (FitLoess, PassesTheLoessFitOnOrReportsNoEstimate)
{
    EXPECT_FALSE (fitLoess ({}, 0.02).has_value());
    EXPECT_FALSE (fitLoess ({{0.2, 0.1}}, 0.08).has_value());

    std::vector<SamplePair> pairs;
    // About 4.8 periods of a sine fill [-1, 1] in x; y is a tanh of it plus a small ripple.
    for (int i = 0; i < 3000; ++i)
        pairs.push_back ({std::sin (i * 0.01), std::tanh (2.0 * std::sin (i * 0.01)) + 0.01 * std::cos (i * 7.0)});
    for (const double h : {0.02, 0.08})
    {
        const auto estimate = fitLoess (pairs, h);
        const LoessResult fit = computeLoess (pairs, fitGridSize, h);
        ASSERT_TRUE (estimate.has_value());
        EXPECT_EQ (estimate->segmentCount, 0);
        // Exact comparison every 97th bin: fitLoess must hand back computeLoess's curve and spread
        // untouched.
        for (std::size_t c = 0; c < static_cast<std::size_t> (fitGridSize); c += 97)
        {
            EXPECT_EQ (estimate->spread[c], fit.spread[c]);
            if (!std::isnan (fit.curve[c]))
            {
                EXPECT_EQ (estimate->curve[c], fit.curve[c]);
            }
        }
    }
}

TEST (FitDirectionalLoess, NoEstimateWithoutTwoDirections)
{
    struct Case
    {
        const char* name;
        std::vector<double> x;
    };
    std::vector<double> ramp;
    for (int i = 0; i < 1000; ++i)
        ramp.push_back (-1.0 + i / 500.0);
    // Each case leaves fewer than two usable directions: a lone ramp, falls only three samples
    // long, too few falling pairs, or no movement.
    const std::vector<Case> cases{
        {"single rising ramp", ramp},
        {"sawtooth with falling edges of 3 samples", triangle (8, 200, 3)},
        {"too few falling pairs", triangle (2, 200, 20)},
        {"constant", std::vector<double> (500, 0.5)},
    };
    for (const auto& tc : cases)
    {
        std::vector<double> y (tc.x.size());
        for (std::size_t i = 0; i < y.size(); ++i)
            y[i] = std::tanh (2.0 * tc.x[i]);
        EXPECT_FALSE (fitDirectionalLoess (pairsOf (tc.x, y), tc.x).has_value()) << tc.name;
    }
}

TEST (FitDirectionalLoess, MergesRisingAndFallingFits)
{
    // Rising sweeps cover [-1, 1), falling sweeps only come back to 0: below 0 only the rising fit has a value.
    const auto x = triangle (6, 400, 200, 0.0);
    std::vector<double> y (x.size());
    std::vector<SamplePair> rising, falling;
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        // The last sample has no successor and counts as falling; each sample gets +0.1 when the
        // next one is higher and -0.1 otherwise.
        const bool up = i + 1 < x.size() ? x[i + 1] > x[i] : false;
        y[i] = x[i] + (up ? 0.1 : -0.1);
    }
    const auto estimate = fitDirectionalLoess (pairsOf (x, y), x);
    ASSERT_TRUE (estimate.has_value());
    EXPECT_EQ (estimate->segmentCount, 12);

    const std::size_t below = static_cast<std::size_t> (fitGridBin (-0.5));
    const std::size_t above = static_cast<std::size_t> (fitGridBin (0.5));
    // At -0.5 only rising sweeps pass, so the curve is x + 0.1 with no spread; at 0.5 the mean of
    // x + 0.1 and x - 0.1 is x and their gap is 0.2.
    EXPECT_NEAR (estimate->curve[below], fitGridX (static_cast<int> (below)) + 0.1, 1e-9);
    EXPECT_EQ (estimate->spread[below], 0.0);
    EXPECT_NEAR (estimate->curve[above], fitGridX (static_cast<int> (above)), 1e-9);
    EXPECT_NEAR (estimate->spread[above], 0.2, 1e-9);
}

TEST (ClassifyDirections, LooksFourSamplesEachWay)
{
    struct Case
    {
        const char* name;
        std::vector<double> x;
        std::vector<std::int32_t> expected;
    };
    // In the cut window, sample 2 sees the 1.0 four steps ahead and rises while sample 1 cannot
    // reach it; the flat stretch moves only 0.0001 and stays 0; with a leading NaN, samples 1 to 4
    // have it within four steps back and get 0.
    const std::vector<Case> cases{
        {"empty", {}, {}},
        {"single sample", {0.4}, {0}},
        {"window cut at both ends", {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0}, {0, 0, 1, 1, 1, 1, 1}},
        {"falling", {1.0, 0.8, 0.6, 0.4, 0.2}, {-1, -1, -1, -1, -1}},
        {"flat stretch within the dead band",
         {0.0, 0.00002, 0.00004, 0.00006, 0.00008, 0.0001, 0.0001, 0.0001, 0.0001, 0.0001},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"NaN neighbour", {noValue, 0.0, 1.0, 2.0, 3.0, 4.0}, {0, 0, 0, 0, 0, 1}},
    };
    for (const auto& tc : cases)
        EXPECT_EQ (classifyDirections (tc.x), tc.expected) << tc.name;
}

TEST (DirectionalBinMeans, AveragesPerDirectionAndDropsUnlabelled)
{
    const std::vector<double> x{-1.0, 0.0, 1.0, 0.5, noValue, 0.0, 1.0};
    const std::vector<double> y{0.2, 0.4, 0.6, 0.8, 1.0, 0.8, 0.7};
    const std::vector<std::int32_t> labels{1, 1, -1, 0, 1, 1, 1};
    // Bin 0 averages 0.2 and the NaN x's 1.0, bin 8191 averages 0.4 and 0.8, and the last bin
    // keeps rising 0.7 and falling 0.6 apart; the 0.5 sample has label 0 and lands nowhere.
    const DirectionalBinMeans means = directionalBinMeans (x, y, labels);
    EXPECT_DOUBLE_EQ (means.rising[0], 0.6); // x = -1 and the NaN x
    EXPECT_DOUBLE_EQ (means.rising[8191], 0.6);
    EXPECT_DOUBLE_EQ (means.rising[16383], 0.7);
    EXPECT_DOUBLE_EQ (means.falling[16383], 0.6);
    EXPECT_TRUE (std::isnan (means.falling[0]));
    EXPECT_TRUE (std::isnan (means.rising[fitGridBin (0.5)]));
    EXPECT_TRUE (std::isnan (means.falling[fitGridBin (0.5)]));
}

TEST (CombineDirectionalCurves, MeanWhereBothElseTheOne)
{
    const std::vector<double> rising{0.25, 0.3, noValue, noValue};
    const std::vector<double> falling{0.75, noValue, -0.2, noValue};
    // Both present gives their mean and their gap as spread (0.25 and 0.75 give 0.5 and 0.5); one
    // present passes through with spread 0; neither leaves NaN.
    const DirectionalCurve merged = combineDirectionalCurves (rising, falling);
    EXPECT_EQ (merged.curve[0], 0.5);
    EXPECT_EQ (merged.spread[0], 0.5);
    EXPECT_EQ (merged.curve[1], 0.3);
    EXPECT_EQ (merged.spread[1], 0.0);
    EXPECT_EQ (merged.curve[2], -0.2);
    EXPECT_EQ (merged.spread[2], 0.0);
    EXPECT_TRUE (std::isnan (merged.curve[3]));
    EXPECT_EQ (merged.spread[3], 0.0);
}

TEST (FitDirectionalBinMean, MergesDirectionsOrReportsNoEstimate)
{
    EXPECT_FALSE (fitDirectionalBinMean (std::vector<double> (100, 0.3), std::vector<double> (100, 0.1)).has_value());
    EXPECT_FALSE (fitDirectionalBinMean ({}, {}).has_value());

    const auto x = triangle (4, 300, 300);
    std::vector<double> y (x.size());
    const auto labels = classifyDirections (x);
    for (std::size_t i = 0; i < x.size(); ++i)
        y[i] = labels[i] > 0 ? 0.25 : 0.75;
    const auto estimate = fitDirectionalBinMean (x, y);
    ASSERT_TRUE (estimate.has_value());
    EXPECT_EQ (estimate->segmentCount, 0);
    int both = 0;
    for (std::size_t c = 0; c < static_cast<std::size_t> (fitGridSize); ++c)
    {
        if (estimate->spread[c] == 0.0)
            continue;
        ++both;
        EXPECT_EQ (estimate->curve[c], 0.5);
        EXPECT_EQ (estimate->spread[c], 0.5);
    }
    EXPECT_GT (both, 0);
}
} // namespace
