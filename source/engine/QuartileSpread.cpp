#include "engine/QuartileSpread.h"

#include <algorithm>
#include <cmath>

namespace
{
// Below this many values a plain selection is cheaper than a bracket search.
constexpr std::size_t bracketMinimum = 48;

// Bracket passes per bin before a plain selection takes over; each further pass widens the bracket 16 times.
constexpr int bracketPasses = 3;
constexpr double bracketWidening = 16.0;
} // namespace

bool QuartileSpread::Tracker::predict (double& guess, double& halfWidth) const
{
    if (known < 2)
        return false;
    guess = last + step;
    halfWidth = 2.0 * error + 1e-12 * (1.0 + std::abs (guess));
    return std::isfinite (guess) && std::isfinite (halfWidth);
}

void QuartileSpread::Tracker::update (double value)
{
    if (!std::isfinite (value))
    {
        known = 0;
        return;
    }
    if (known >= 2)
        error = std::max (std::abs (value - (last + step)), 0.75 * error);
    if (known >= 1)
        step = value - last;
    last = value;
    known = std::min (known + 1, 2);
}

void QuartileSpread::searchBrackets (const double* values, std::size_t m, Search& a, Search& b)
{
    // One branch-free pass counts the values below each bracket and up to its top, and copies the values inside
    // each bracket (every value is written, the end only advances for those inside).
    if (lowerCandidates.size() < m + 1)
    {
        lowerCandidates.resize (m + 1);
        upperCandidates.resize (m + 1);
    }
    double* insideA = lowerCandidates.data();
    double* insideB = upperCandidates.data();
    const double aLo = a.lo, aHi = a.hi, bLo = b.lo, bHi = b.hi;
    std::size_t belowA = 0, upToA = 0, belowB = 0, upToB = 0, countA = 0, countB = 0;
    for (std::size_t i = 0; i < m; ++i)
    {
        const double v = values[i];
        const std::size_t underA = v < aLo, withinA = v <= aHi, underB = v < bLo, withinB = v <= bHi;
        belowA += underA;
        upToA += withinA;
        belowB += underB;
        upToB += withinB;
        insideA[countA] = v;
        countA += withinA & (underA ^ 1u);
        insideB[countB] = v;
        countB += withinB & (underB ^ 1u);
    }

    // The rank's value is the (rank - below)-th smallest value inside the bracket.
    const auto pick = [] (Search& s, double* inside, std::size_t below, std::size_t upTo, std::size_t count)
    {
        if (!s.active || below > s.rank || s.rank >= upTo)
            return;
        const std::size_t k = s.rank - below;
        std::nth_element (inside, inside + k, inside + count);
        s.value = inside[k];
        s.found = true;
        s.active = false;
    };
    pick (a, insideA, belowA, upToA, countA);
    pick (b, insideB, belowB, upToB, countB);
}

double QuartileSpread::next (double* values, std::size_t m)
{
    if (m < 2)
        return 0.0;
    if (m < 4)
    {
        const auto [lo, hi] = std::minmax_element (values, values + m);
        return *hi - *lo;
    }

    Search low, high;
    low.rank = m / 4;
    high.rank = (3 * m) / 4;
    double lowGuess = 0.0, lowHalf = 0.0, highGuess = 0.0, highHalf = 0.0;
    low.active = m >= bracketMinimum && lower.predict (lowGuess, lowHalf);
    high.active = m >= bracketMinimum && upper.predict (highGuess, highHalf);

    for (int pass = 0; pass < bracketPasses && (low.active || high.active); ++pass)
    {
        low.lo = lowGuess - lowHalf;
        low.hi = lowGuess + lowHalf;
        high.lo = highGuess - highHalf;
        high.hi = highGuess + highHalf;
        searchBrackets (values, m, low, high);
        lowHalf *= bracketWidening;
        highHalf *= bracketWidening;
    }

    // Quartiles no bracket found: a plain selection over all values.
    if (!high.found)
    {
        std::nth_element (values, values + high.rank, values + m);
        high.value = values[high.rank];
    }
    if (!low.found)
    {
        // After that selection every value left of the upper rank is at most the upper quartile.
        const std::size_t end = high.found ? m : high.rank;
        std::nth_element (values, values + low.rank, values + end);
        low.value = values[low.rank];
    }

    lower.update (low.value);
    upper.update (high.value);
    return high.value - low.value;
}
