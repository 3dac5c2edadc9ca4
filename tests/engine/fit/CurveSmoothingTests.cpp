/*
 * Tests the smoothing stages one at a time and then chained: Savitzky-Golay coefficients against a
 * closed form and reference tables, the filter against a literal mirrored convolution, the
 * Catmull-Rom half-bin step against a ramp, and smoothTransferCurve against the stages composed
 * with a peak division. The local helpers rebuild the expected output from the public stages. The
 * exact-equality checks therefore hold only while the library sums in the same order.
 */
#include "engine/fit/CurveSmoothing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

std::vector<double> randomCurve (std::size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);
    std::vector<double> v (n);
    for (auto& e : v)
        e = uniform (rng);
    return v;
}

// The filter as it reads: every output sums its window in increasing k with mirrored indices.
std::vector<double> literalFilter (const std::vector<double>& x, const std::vector<double>& h)
{
    const auto n = static_cast<long> (x.size());
    const auto half = static_cast<long> (h.size() / 2);
    std::vector<double> y (x.size());
    for (long j = 0; j < n; ++j)
    {
        double sum = 0.0;
        for (long k = -half; k <= half; ++k)
        {
            // Mirroring reflects about the end samples without repeating them. With n = 5, j = 0
            // and k = -2 read index 2, and j = 4 and k = 2 read 2 * 4 - 6 = 2. Only one reflection
            // is applied, so half the window must not exceed n - 1.
            long index = j + k;
            if (index < 0)
                index = -index;
            if (index >= n)
                index = 2 * (n - 1) - index;
            sum += h[static_cast<std::size_t> (k + half)] * x[static_cast<std::size_t> (index)];
        }
        y[static_cast<std::size_t> (j)] = sum;
    }
    return y;
}

TEST (SavitzkyGolayCoefficients, MatchTheClosedFormForEveryWindow)
{
    // Quadratic and cubic fits share their centre weights: (3(3m^2 + 3m - 1) - 15k^2) / ((2m-1)(2m+1)(2m+3)).
    for (int w = 3; w <= 99; w += 2)
    {
        // m is the half width from integer division. A window of 7 gives m = 3, and the formula
        // reduces to (7 - k^2) / 21, the table checked in the next test.
        const double m = w / 2;
        for (const int order : {2, 3})
        {
            // Orders not below the window are rejected, as the invalid cases below show, so they
            // are skipped here.
            if (order >= w)
                continue;
            const auto h = savitzkyGolayCoefficients (w, order);
            ASSERT_EQ (h.size(), static_cast<std::size_t> (w));
            double total = 0.0;
            for (int k = -w / 2; k <= w / 2; ++k)
            {
                const double expected =
                    (3.0 * (3.0 * m * m + 3.0 * m - 1.0) - 15.0 * k * k) / ((2 * m - 1) * (2 * m + 1) * (2 * m + 3));
                EXPECT_NEAR (h[static_cast<std::size_t> (k + w / 2)], expected, 1e-12) << w << " " << k;
                total += h[static_cast<std::size_t> (k + w / 2)];
            }
            // Weights summing to one keep a constant curve unchanged.
            EXPECT_NEAR (total, 1.0, 1e-12);
        }
    }
}

TEST (SavitzkyGolayCoefficients, ReferenceWindowsAndInvalidArguments)
{
    // Order 2 over three points fits them exactly, so the weights are 0, 1, 0 and the filter
    // returns its input.
    const auto three = savitzkyGolayCoefficients (3, 2);
    ASSERT_EQ (three.size(), 3u);
    EXPECT_NEAR (three[0], 0.0, 1e-14);
    EXPECT_NEAR (three[1], 1.0, 1e-14);
    EXPECT_NEAR (three[2], 0.0, 1e-14);

    const double seven[] = {-2, 3, 6, 7, 6, 3, -2};
    const auto h7 = savitzkyGolayCoefficients (7, 3);
    for (std::size_t k = 0; k < 7; ++k)
        EXPECT_NEAR (h7[k], seven[k] / 21.0, 1e-14);

    // Order 0 is the moving average.
    for (const double v : savitzkyGolayCoefficients (5, 0))
        EXPECT_NEAR (v, 0.2, 1e-14);

    struct Invalid
    {
        int window, order;
    };
    // Rejected cases are windows below 3, even windows, orders not below the window, negative
    // orders and negative windows. Each gives an empty vector.
    for (const auto& c : {Invalid{1, 0}, Invalid{2, 1}, Invalid{4, 2}, Invalid{5, 5}, Invalid{5, -1}, Invalid{-3, 1}})
        EXPECT_TRUE (savitzkyGolayCoefficients (c.window, c.order).empty()) << c.window << " " << c.order;
}

TEST (SavitzkyGolayFilter, MatchesTheLiteralMirroredSum)
{
    struct Case
    {
        std::size_t n;
        int window;
        int usedWindow;
    };
    // usedWindow is the window the filter is expected to apply. Even windows round up (50 to 51, 2
    // to 3) and 1 becomes 3. A window longer than the curve shrinks to its largest odd length: 15
    // to 9 for 10 points, 15 to 11 for 11.
    const Case cases[] = {{16384, 99, 99}, {16384, 50, 51}, {16384, 3, 3}, {200, 5, 5},
                          {10, 15, 9},     {11, 15, 11},    {9, 2, 3},     {5, 1, 3}};
    for (const auto& c : cases)
    {
        const auto x = randomCurve (c.n, static_cast<unsigned> (c.n + c.window));
        // Windows above 3 are expected at order 3 and window 3 at order 2.
        const auto order = c.usedWindow > 3 ? 3 : 2;
        const auto expected = literalFilter (x, savitzkyGolayCoefficients (c.usedWindow, order));
        EXPECT_EQ (savitzkyGolayFilter (x, c.window), expected) << c.n << " " << c.window;
    }
}

TEST (SavitzkyGolayFilter, ShortInputsComeBackUnchanged)
{
    for (const std::size_t n : {0u, 1u, 2u})
    {
        const auto x = randomCurve (n, 3);
        EXPECT_EQ (savitzkyGolayFilter (x, 5), x);
    }
}

TEST (SavitzkyGolayFilter, KeepsACubicAwayFromTheEnds)
{
    std::vector<double> x (400);
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const double t = (static_cast<double> (i) - 200.0) / 200.0;
        x[i] = t * t * t - 0.5 * t;
    }
    const auto y = savitzkyGolayFilter (x, 31);
    // Window 31 reaches 15 bins to either side. Nearer the ends, the mirrored samples no longer
    // lie on the cubic.
    for (std::size_t i = 15; i + 15 < x.size(); ++i)
        EXPECT_NEAR (y[i], x[i], 1e-12);
}

TEST (CatmullRomHalfStep, ShiftsARampByHalfABinExceptAtTheEnds)
{
    std::vector<double> ramp (50);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<double> (i);
    const auto r = catmullRomHalfStep (ramp);
    for (std::size_t i = 0; i < ramp.size(); ++i)
    {
        // Each interior output uses x[i-2] to x[i+1] and lands midway between i-1 and i. For a
        // ramp, (-(i-2) + 9(i-1) + 9i - (i+1)) / 16 = i - 0.5. The first two and last two outputs
        // are copied through, so curves of 3 or fewer values come back unchanged.
        const bool end = i < 2 || i + 2 >= ramp.size();
        EXPECT_NEAR (r[i], end ? ramp[i] : ramp[i] - 0.5, 1e-12) << i;
    }

    for (const std::size_t n : {0u, 1u, 3u})
    {
        const auto v = randomCurve (n, 4);
        EXPECT_EQ (catmullRomHalfStep (v), v);
    }
    // Algebraically (-a + 9b + 9c - d) / 16.
    const auto four = catmullRomHalfStep ({1.0, 2.0, 4.0, 8.0, 16.0});
    // Output 2 reads the values 1, 2, 4 and 8, giving 45 / 16.
    EXPECT_NEAR (four[2], (-1.0 + 18.0 + 36.0 - 8.0) / 16.0, 1e-14);
}

// Peak-normalised copy (NaN ignored), as the last stage of the smoothing.
std::vector<double> dividedByPeak (std::vector<double> v)
{
    // Starting at 0 leaves an all-zero or all-NaN curve undivided.
    double m = 0.0;
    for (const double e : v)
        if (!std::isnan (e))
            m = std::max (m, std::abs (e));
    if (m > 0.0)
        for (double& e : v)
            e /= m;
    return v;
}

TEST (SmoothTransferCurve, WindowFollowsTheAmount)
{
    const auto raw = randomCurve (16384, 9);
    const auto expectedFor = [&raw] (int window)
    { return dividedByPeak (catmullRomHalfStep (savitzkyGolayFilter (raw, window))); };

    struct Case
    {
        int smoothing;
        int window; // 0: no Savitzky-Golay stage
    };
    // Expected windows: smoothing 1 and below skip the filter, 4 runs at window 5, and 100 and
    // above stay at 99.
    const Case cases[] = {{-7, 0}, {0, 0}, {1, 0}, {4, 5}, {5, 5}, {50, 51}, {98, 99}, {99, 99}, {100, 99}, {1000, 99}};
    for (const auto& c : cases)
    {
        const auto expected = c.window == 0 ? dividedByPeak (catmullRomHalfStep (raw)) : expectedFor (c.window);
        EXPECT_EQ (smoothTransferCurve (raw, c.smoothing), expected) << c.smoothing;
    }

    // A window of 3 reproduces the data, so smoothing 2 and 3 equal smoothing 1 up to rounding.
    const auto one = smoothTransferCurve (raw, 1);
    for (const int s : {2, 3})
    {
        const auto r = smoothTransferCurve (raw, s);
        for (std::size_t i = 0; i < raw.size(); ++i)
            EXPECT_NEAR (r[i], one[i], 1e-13);
    }
}

TEST (SmoothTransferCurve, PeakNormalisationEdgeCases)
{
    EXPECT_TRUE (smoothTransferCurve ({}, 50).empty());

    for (const int s : {1, 50})
    {
        // Both weight sets sum to one, so a constant passes both stages. Only its sign is left
        // after the peak division.
        for (const double v : smoothTransferCurve (std::vector<double> (16384, -0.3), s))
            EXPECT_NEAR (v, -1.0, 1e-12);
        // An all-zero curve has peak 0 and is not divided, so it stays zero.
        EXPECT_EQ (smoothTransferCurve (std::vector<double> (16384, 0.0), s), std::vector<double> (16384, 0.0));
        EXPECT_EQ (smoothTransferCurve (std::vector<double> (100, nan), s).size(), 100u);
    }

    // Shorter than 4 (without a Savitzky-Golay stage): only divided by the peak; NaN does not take part in it.
    const auto shortCurve = smoothTransferCurve ({0.5, nan, -0.25}, 1);
    EXPECT_DOUBLE_EQ (shortCurve[0], 1.0);
    EXPECT_TRUE (std::isnan (shortCurve[1]));
    EXPECT_DOUBLE_EQ (shortCurve[2], -0.5);
    // Two values are too few for either stage, so only the division by the peak 2 remains.
    EXPECT_EQ (smoothTransferCurve ({0.5, -2.0}, 50), (std::vector<double>{0.25, -1.0}));
}
} // namespace
