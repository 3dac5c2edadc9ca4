/*
 * Checks the pure functions behind the live and frozen plot: splitting the two latencies into
 * whole offsets and fractions, building aligned transfer points and time traces from the newest
 * samples, converting decibels into a display gain limited to plus or minus 1, sizing and
 * triggering the time window, and building the frozen curve from the table.
 */
#include "editor/LiveView.h"
#include "engine/fit/TransferFunctionTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace
{
// Returns 0, 1, …, n - 1, so each point's value names the sample it came from.
std::vector<double> ramp (int n)
{
    std::vector<double> v (static_cast<size_t> (n));
    std::iota (v.begin(), v.end(), 0.0);
    return v;
}

struct AlignmentCase
{
    // For latencies of 1.25 and 3.75, the common delay is 4 (3.75 rounded up); X moves 2 samples
    // with fraction 0.75, and Y moves none with fraction 0.25. A NaN latency counts as 0.
    double latencyX, latencyY;
    int commonDelay, offsetX, offsetY;
    double fractionX, fractionY;
};

class LiveAlignmentTable : public ::testing::TestWithParam<AlignmentCase>
{
};
} // namespace

TEST_P (LiveAlignmentTable, SplitsTheLatenciesIntoOffsetsAndFractions)
{
    const auto& c = GetParam();
    const auto a = computeLiveAlignment (c.latencyX, c.latencyY);
    EXPECT_EQ (a.commonDelay, c.commonDelay);
    EXPECT_EQ (a.offsetX, c.offsetX);
    EXPECT_EQ (a.offsetY, c.offsetY);
    EXPECT_DOUBLE_EQ (a.fractionX, c.fractionX);
    EXPECT_DOUBLE_EQ (a.fractionY, c.fractionY);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, LiveAlignmentTable,
    ::testing::Values (AlignmentCase{0.0, 0.0, 0, 0, 0, 0.0, 0.0}, AlignmentCase{2.5, 0.0, 3, 0, 3, 0.5, 0.0},
                       AlignmentCase{0.0, 7.0, 7, 7, 0, 0.0, 0.0}, AlignmentCase{1.25, 3.75, 4, 2, 0, 0.75, 0.25},
                       AlignmentCase{std::numeric_limits<double>::quiet_NaN(), 2.0, 2, 2, 0, 0.0, 0.0}));

TEST (LiveView, TransferViewShowsTheNewestPairsAlignedAndInterpolated)
{
    constexpr int n = 4096;
    const auto x = ramp (n);
    const auto y = ramp (n);
    std::vector<juce::Point<double>> points;

    // Unit gain would clamp the ramp; a gain of 1/n keeps every value inside -1..+1 and exact enough.
    const auto gain = 1.0 / n;
    buildTransferViewPoints (x.data(), y.data(), n, computeLiveAlignment (0.0, 0.0), gain, gain, points);
    // With no latency, the 2048 newest pairs run from sample n - 2048 to sample n - 1.
    ASSERT_EQ (points.size(), 2048u);
    EXPECT_DOUBLE_EQ (points.front().x * n, n - 2048.0);
    EXPECT_DOUBLE_EQ (points.back().y * n, n - 1.0);

    // X late by 2.5 samples: X halfway between k and k + 1, Y at k + 3.
    buildTransferViewPoints (x.data(), y.data(), n, computeLiveAlignment (2.5, 0.0), gain, gain, points);
    // A common delay of 3 leaves the last 3 samples of Y unused, so the first pair's earlier X
    // sample is 3 before the zero-latency start.
    const auto k = n - 3 - 2048;
    EXPECT_NEAR (points.front().x * n, k + 0.5, 1e-9);
    EXPECT_NEAR (points.front().y * n, k + 3.0, 1e-9);
    EXPECT_NEAR (points.back().x * n, n - 3.5, 1e-9);
    EXPECT_NEAR (points.back().y * n, n - 1.0, 1e-9);
}

TEST (LiveView, GainsFollowTheDecibelsAndTheResultIsLimited)
{
    // +6 dB is about 1.995 times, so 0.6 scales to 1.197, which applyDisplayGain limits to 1. -100
    // dB gives exactly 0.
    EXPECT_NEAR (decibelsToDisplayGain (6.0f) * 0.6, 1.197, 1e-3);
    EXPECT_DOUBLE_EQ (applyDisplayGain (0.6, decibelsToDisplayGain (6.0f)), 1.0);
    EXPECT_DOUBLE_EQ (applyDisplayGain (-0.6, decibelsToDisplayGain (6.0f)), -1.0);
    EXPECT_DOUBLE_EQ (decibelsToDisplayGain (-100.0f), 0.0);
    EXPECT_DOUBLE_EQ (decibelsToDisplayGain (0.0f), 1.0);
}

TEST (LiveView, TimeViewWindowSizesAndTheNoCrossingCase)
{
    // Index 0 is 500 samples, and indexes from 4 on stay at 8192. A window is at most the sample
    // count less one and at least 2: with 100 samples, 8192 gives 99 and 1 gives 2.
    EXPECT_EQ (timeViewWindowSize (0), 500);
    EXPECT_EQ (timeViewWindowSize (4), 8192);
    EXPECT_EQ (timeViewWindowSize (9), 8192);
    EXPECT_EQ (timeViewWindowLength (131072, 0, 8192), 8192);
    EXPECT_EQ (timeViewWindowLength (100, 0, 8192), 99);
    EXPECT_EQ (timeViewWindowLength (100, 0, 1), 2);

    // A constant positive X has no crossing: the window ends at the newest aligned sample.
    constexpr int n = 10000;
    const std::vector<double> x (n, 0.25), y (n, -0.5);
    std::vector<float> tx, ty;
    buildTimeViewTraces (x.data(), y.data(), n, computeLiveAlignment (0.0, 0.0), 1.0, 1.0, 1024, tx, ty);
    ASSERT_EQ (tx.size(), 1024u);
    EXPECT_EQ (findTimeViewStart (x.data(), n, computeLiveAlignment (0.0, 0.0), 1024), n - 1024);
    EXPECT_FLOAT_EQ (ty.back(), -0.5f);
}

TEST (LiveView, TimeViewTriggersOnTheNewestRisingCrossingThatLeavesAFullWindow)
{
    constexpr int n = 8000;
    std::vector<double> x (n, -1.0), y (n, 0.0);
    // Rising crossings at 1000, 5000 and 7500; 7500 leaves fewer than 1024 samples after it.
    for (auto at : {1000, 5000, 7500})
        std::fill (x.begin() + at, x.begin() + at + 200, 1.0);

    const auto a = computeLiveAlignment (0.0, 0.0);
    // 7500 + 1024 goes past n = 8000, so the newest crossing that leaves a full window is the one
    // at 5000.
    EXPECT_EQ (findTimeViewStart (x.data(), n, a, 1024), 5000);
    // A sample exactly at 0 counts as "not yet risen".
    x[5000] = 0.0;
    EXPECT_EQ (findTimeViewStart (x.data(), n, a, 1024), 5001);
}

TEST (LiveView, FrozenCurveSkipsValuesThatAreNotFinite)
{
    TransferFunctionTable table;
    table.setValue (0, std::numeric_limits<double>::quiet_NaN());
    table.setValue (100, std::numeric_limits<double>::infinity());
    table.setValue (16383, -std::numeric_limits<double>::infinity());

    std::vector<juce::Point<double>> points;
    buildTableCurvePoints (table, points);

    // Only the three non-finite entries are dropped. The first and last points are then indexes 1
    // and 16382, at ∓(1 - 2/16383), and an untouched entry maps x to itself.
    ASSERT_EQ (points.size(), 16384u - 3u);
    for (const auto& p : points)
        ASSERT_TRUE (std::isfinite (p.x) && std::isfinite (p.y));
    EXPECT_DOUBLE_EQ (points.front().x, -1.0 + 2.0 / 16383.0);
    EXPECT_DOUBLE_EQ (points.back().x, 1.0 - 2.0 / 16383.0);
    EXPECT_DOUBLE_EQ (points[200].y, points[200].x);
}
