/*
 * Checks that one QuartileSpread object, fed 300 bins in order, returns for each bin exactly the
 * spread a full sort gives. Six generators shape the bins, from a drifting normal cloud to ties,
 * infinities and empty bins. Each case restarts from seed 42 with a fresh estimator.
 */
#include "engine/QuartileSpread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

namespace
{
// Subtracts the sorted values at the floored indices 3m/4 and m/4, so for m = 5 the result is v[3]
// - v[1]. Two or three values give maximum minus minimum, and fewer give 0.
double sortedSpread (std::vector<double> v)
{
    const std::size_t m = v.size();
    std::sort (v.begin(), v.end());
    if (m >= 4)
        return v[(3 * m) / 4] - v[m / 4];
    return m >= 2 ? v.back() - v.front() : 0.0;
}

struct SequenceCase
{
    const char* name;
    // Values of bin b of a sequence of bins.
    std::function<std::vector<double> (int b, std::mt19937& rng)> bin;
};

TEST (QuartileSpread, EqualsTheSortedSelectionOverASequenceOfBins)
{
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<SequenceCase> cases{
        {"smoothly drifting cloud",
         [] (int b, std::mt19937& rng)
         {
             std::normal_distribution<double> d (0.001 * b, 0.2);
             std::vector<double> v (3000);
             for (auto& e : v)
                 e = d (rng);
             return v;
         }},
        {"jumps between bins",
         [] (int b, std::mt19937& rng)
         {
             std::uniform_real_distribution<double> d (0.0, 1.0);
             std::vector<double> v (500);
             for (auto& e : v)
                 e = d (rng) + (b % 7 == 0 ? 5.0 : 0.0) * (b % 2);
             return v;
         }},
        {"ties",
         [] (int b, std::mt19937& rng)
         {
             std::uniform_int_distribution<int> d (0, 3);
             std::vector<double> v (200 + static_cast<std::size_t> (b));
             for (auto& e : v)
                 e = 0.25 * d (rng);
             return v;
         }},
        {"all equal", [] (int b, std::mt19937&) { return std::vector<double> (100, 0.5 + 1e-3 * b); }},
        {"infinities",
         [inf] (int b, std::mt19937& rng)
         {
             std::uniform_real_distribution<double> d (-1.0, 1.0);
             std::vector<double> v (120);
             for (auto& e : v)
                 e = d (rng);
             // By b % 4, the first 0, 20, 40 or 60 values become alternating +inf and -inf. With
             // 60 of 120, sorted index 30 is finite and index 90 is +inf, so the spread is +inf.
             for (int k = 0; k < (b % 4) * 20; ++k)
                 v[static_cast<std::size_t> (k)] = (k % 2 == 0) ? inf : -inf;
             return v;
         }},
        {"sizes from 0 to 60",
         [] (int b, std::mt19937& rng)
         {
             std::uniform_real_distribution<double> d (-1.0, 1.0);
             std::vector<double> v (static_cast<std::size_t> (b % 61));
             for (auto& e : v)
                 e = d (rng);
             return v;
         }},
    };
    for (const auto& tc : cases)
    {
        std::mt19937 rng (42);
        QuartileSpread spread;
        for (int b = 0; b < 300; ++b)
        {
            auto values = tc.bin (b, rng);
            const double expected = sortedSpread (values);
            const double actual = spread.next (values.data(), values.size());
            // inf - inf gives NaN, which equals nothing, so NaN is checked as such, and any other
            // result must match exactly.
            if (std::isnan (expected))
                ASSERT_TRUE (std::isnan (actual)) << tc.name << " bin " << b;
            else
                ASSERT_EQ (actual, expected) << tc.name << " bin " << b;
        }
    }
}
} // namespace
