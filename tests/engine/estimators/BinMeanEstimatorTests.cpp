/*
 * Tests the bin-mean estimator in its stages: binByX drops each sample's y into the grid bin of
 * its x, binMeans averages each bin's list, and fitBinMean chains both into a curve with zero
 * spread and no segments.
 */
#include "engine/estimators/BinMeanEstimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST (BinByX, PutsEachSampleIntoItsGridBin)
{
    struct Case
    {
        double x;
        std::size_t bin;
    };
    // The cases show clamping: below -1, -inf and NaN go to bin 0, above 1 and +inf to 16383, and
    // 0 maps to 8191 since it lies half-way between the abscissae of 8191 and 8192.
    const Case cases[] = {
        {-1.0, 0},
        {0.0, 8191},
        {1.0, 16383},
        {-1.5, 0},
        {7.0, 16383},
        {nan, 0},
        {-inf, 0},
        {inf, 16383},
        {0.5 * (fitGridX (1) + fitGridX (2)), 1},
        {0.5 * (fitGridX (16382) + fitGridX (16383)), 16382},
        {-1.0 + 1e-9, 0},
    };
    // The abscissa of a bin may round into the bin below it, so the samples sit half-way between abscissae.
    for (const auto& c : cases)
    {
        const auto lists = binByX ({c.x}, {2.5});
        ASSERT_EQ (lists.size(), static_cast<std::size_t> (fitGridSize));
        ASSERT_EQ (lists[c.bin].size(), 1u) << c.x;
        EXPECT_EQ (lists[c.bin][0], 2.5);
    }
}

TEST (BinMeans, AveragesInInsertionOrderAndLeavesEmptyBinsWithoutValue)
{
    std::vector<std::vector<double>> lists (fitGridSize);
    lists[3] = {1.0, 2.0, 6.0};
    lists[9] = {-0.5};
    const auto means = binMeans (lists);
    // (1 + 2 + 6) / 3 = 3; bins with no list entries stay NaN.
    EXPECT_DOUBLE_EQ (means[3], 3.0);
    EXPECT_DOUBLE_EQ (means[9], -0.5);
    EXPECT_TRUE (std::isnan (means[0]));
    EXPECT_TRUE (std::isnan (means[16383]));
}

TEST (FitBinMean, EqualsTheMeansOfTheBinnedLists)
{
    // Fixed seed; x runs past both ends of [-1, 1] so the end bins also collect clamped samples,
    // and equality is exact, so fitBinMean must sum in the same order as binMeans.
    std::mt19937 rng (5);
    std::uniform_real_distribution<double> uniform (-1.1, 1.1);
    std::vector<double> x, y;
    for (int k = 0; k < 200000; ++k)
    {
        x.push_back (uniform (rng));
        y.push_back (std::tanh (2.0 * x.back()) + 0.01 * uniform (rng));
    }
    const CurveEstimate estimate = fitBinMean (x, y);
    const auto expected = binMeans (binByX (x, y));
    ASSERT_EQ (estimate.curve.size(), expected.size());
    for (std::size_t b = 0; b < expected.size(); ++b)
    {
        if (std::isnan (expected[b]))
            EXPECT_TRUE (std::isnan (estimate.curve[b]));
        else
            EXPECT_EQ (estimate.curve[b], expected[b]) << b;
    }
    EXPECT_EQ (estimate.spread, std::vector<double> (fitGridSize, 0.0));
    EXPECT_EQ (estimate.segmentCount, 0);
}

TEST (FitBinMean, AlwaysYieldsEvenWithoutAnyValue)
{
    const CurveEstimate allNan = fitBinMean ({-0.5, 0.0, 0.5}, {nan, nan, nan});
    EXPECT_EQ (allNan.curve.size(), static_cast<std::size_t> (fitGridSize));
    EXPECT_FALSE (curveHasValue (allNan.curve));

    const CurveEstimate empty = fitBinMean ({}, {});
    EXPECT_EQ (empty.curve.size(), static_cast<std::size_t> (fitGridSize));
    EXPECT_FALSE (curveHasValue (empty.curve));
}
} // namespace
