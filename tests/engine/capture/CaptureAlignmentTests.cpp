#include "engine/capture/CaptureAlignment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
struct AlignmentCase
{
    double latencyX, latencyY;
    int delay, wholeX, wholeY;
    double fractionX, fractionY;
    bool fractional;
    int lengthLoss; // pairs lost against the count handed in
};

// Position ramps: the cubic shift reproduces a straight line exactly, so every aligned value tells which capture
// position it was taken from.
constexpr double yOffset = 100000.0;

std::vector<double> ramp (size_t n, double offset)
{
    std::vector<double> v (n);
    for (size_t i = 0; i < n; ++i)
        v[i] = offset + static_cast<double> (i);
    return v;
}

TEST (CaptureAlignment, SplitsLatenciesAndPairsEachSignalAtItsOwnDelay)
{
    const AlignmentCase cases[] = {
        {0.0, 0.0, 0, 0, 0, 0.0, 0.0, false, 0},
        {10.0, 0.0, 10, 0, 10, 0.0, 0.0, false, 10},
        {2.3, 0.0, 3, 0, 3, 0.7, 0.0, true, 9},
        {2.0, 0.5, 2, 0, 1, 0.0, 0.5, true, 8},
        {2.3, 1.6, 3, 0, 1, 0.7, 0.4, true, 9},
        // The latency parameters are floats: what the processor actually hands in.
        {static_cast<double> (2.3f), static_cast<double> (1.6f), 3, 0, 1, 3.0 - static_cast<double> (2.3f),
         2.0 - static_cast<double> (1.6f), true, 9},
        // Fractions of at most 1e-9 count as none: no interpolation, no trimming.
        {2.9999999995, 0.0, 3, 0, 3, 5e-10, 0.0, false, 3},
        {4.0, 3.9999999999, 4, 0, 0, 0.0, 1e-10, false, 4},
    };

    const size_t captureSize = 200, start = 37, count = 120;
    const auto x = ramp (captureSize, 0.0);
    const auto y = ramp (captureSize, yOffset);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "latencyX " << c.latencyX << ", latencyY " << c.latencyY);

        const auto a = computeCaptureAlignment (c.latencyX, c.latencyY);
        EXPECT_EQ (a.delay, c.delay);
        EXPECT_EQ (a.wholeX, c.wholeX);
        EXPECT_EQ (a.wholeY, c.wholeY);
        EXPECT_NEAR (a.fractionX, c.fractionX, 1e-9);
        EXPECT_NEAR (a.fractionY, c.fractionY, 1e-9);
        EXPECT_EQ (a.fractional, c.fractional);
        EXPECT_EQ (a.trim, c.fractional ? 2 : 0);

        AlignedCapture aligned;
        ASSERT_TRUE (alignCapture (x, y, start, count, c.latencyX, c.latencyY, aligned));
        ASSERT_EQ (aligned.x.size(), count - static_cast<size_t> (c.lengthLoss));
        ASSERT_EQ (aligned.y.size(), aligned.x.size());

        // Pair j holds X taken at p - latencyX and Y at p - latencyY, p = start + trim + j + delay.
        for (size_t j = 0; j < aligned.x.size(); ++j)
        {
            const auto p =
                static_cast<double> (start + static_cast<size_t> (a.trim) + j + static_cast<size_t> (a.delay));
            // Without interpolation a fraction of at most 1e-9 is simply dropped.
            const auto expectX = c.fractional ? p - c.latencyX : p - c.latencyX - a.fractionX;
            const auto expectY = c.fractional ? p - c.latencyY : p - c.latencyY - a.fractionY;
            ASSERT_NEAR (aligned.x[j], expectX, 1e-6) << "pair " << j;
            ASSERT_NEAR (aligned.y[j], yOffset + expectY, 1e-6) << "pair " << j;
        }
    }
}

TEST (CaptureAlignment, RefusesWhenNothingIsLeftAfterDelayAndTrim)
{
    const auto x = ramp (64, 0.0);
    const auto y = ramp (64, 0.0);
    AlignedCapture aligned;
    aligned.x = {42.0};

    EXPECT_FALSE (alignCapture (x, y, 0, 10, 10.0, 0.0, aligned));
    EXPECT_FALSE (alignCapture (x, y, 0, 5, 2.3, 0.0, aligned));
    EXPECT_FALSE (alignCapture (x, y, 0, 8, 2.3, 0.0, aligned));   // three values left, all trimmed
    EXPECT_FALSE (alignCapture (x, y, 60, 10, 0.0, 0.0, aligned)); // range beyond the capture
    EXPECT_EQ (aligned.x, std::vector<double>{42.0});

    ASSERT_TRUE (alignCapture (x, y, 0, 11, 10.0, 0.0, aligned));
    EXPECT_EQ (aligned.x, std::vector<double>{0.0});
    EXPECT_EQ (aligned.y, std::vector<double>{10.0});
}

TEST (ShiftByFraction, IsExactOnAQuadraticAndKeepsTheEnds)
{
    const auto f = [] (double i) { return 0.75 * i * i - 3.0 * i + 2.0; };
    std::vector<double> v (12);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = f (static_cast<double> (i));
    const auto original = v;

    const double t = 0.3;
    shiftByFraction (v, t);

    for (size_t i = 0; i < v.size(); ++i)
    {
        if (i < 2 || i + 2 >= v.size())
            EXPECT_EQ (v[i], original[i]) << i;
        else
            EXPECT_NEAR (v[i], f (static_cast<double> (i) + t), 1e-12) << i;
    }
}

TEST (ShiftByFraction, LeavesTinyFractionsAndShortInputAlone)
{
    std::vector<double> v{1.0, 4.0, 9.0, 16.0, 25.0};
    const auto original = v;
    shiftByFraction (v, 1e-9);
    EXPECT_EQ (v, original);

    std::vector<double> shortInput{1.0, 2.0, 5.0};
    shiftByFraction (shortInput, 0.5);
    EXPECT_EQ (shortInput, (std::vector<double>{1.0, 2.0, 5.0}));
}
} // namespace
