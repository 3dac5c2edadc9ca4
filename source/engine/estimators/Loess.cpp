#include "engine/estimators/Loess.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>

namespace
{
// Samples whose weight is at or below this do not enter a local fit.
constexpr double minimumWeight = 1e-10;

// A weighted standard deviation of x at or below this fraction of the half-width means that all samples of the
// window share one x; the fit then falls back to the weighted mean of y.
constexpr double sameXFraction = 1e-8;

// Expanded moments about the grid point are trusted while the centred second moment of x keeps at least this
// fraction of the raw one; below it the window is fitted sample by sample.
constexpr double cancellationLimit = 0.1;

// The moment expansion is trusted only while the weighted variance of x exceeds this fraction of h^2; narrower
// windows (samples crowded at one x) are summed sample by sample.
constexpr double expansionVarianceLimit = 1e-8;

// The expanded sums carry rounding errors of about 1e-13 per sample relative to full weight; they are trusted only
// when the window's mean weight is at least this large, which keeps their relative error near 1e-12.
constexpr double expansionMeanWeightLimit = 0.05;

// Samples within this fraction of the half-width have a tricube weight above 2e-7, far above the minimum weight
// even after the smallest slope factor of 1/101, so they always enter the fit.
constexpr double coreFraction = 0.998;

constexpr int odrGridCount = fitGridSize;
constexpr double odrGridStep = 2.0 / static_cast<double> (odrGridCount - 1);
constexpr double odrDoubleGridStep = 2.0 * odrGridStep;
constexpr int odrMaxPasses = 5;
constexpr double odrSlopeLimit = 10.0;

// The finite pairs of a capture, sorted by x, as two parallel arrays.
struct SortedSamples
{
    std::vector<double> x;
    std::vector<double> y;
};

SortedSamples sortFiniteByX (const std::vector<SamplePair>& pairs)
{
    std::vector<SamplePair> finite;
    finite.reserve (pairs.size());
    for (const auto& p : pairs)
        if (std::isfinite (p.x) && std::isfinite (p.y))
            finite.push_back (p);

    std::sort (finite.begin(), finite.end(), [] (const SamplePair& a, const SamplePair& b) { return a.x < b.x; });

    SortedSamples sorted{std::vector<double> (finite.size()), std::vector<double> (finite.size())};
    for (std::size_t i = 0; i < finite.size(); ++i)
    {
        sorted.x[i] = finite[i].x;
        sorted.y[i] = finite[i].y;
    }
    return sorted;
}

// Sample ranges of every grid point's window [x0 - h, x0 + h] in the sorted samples: [first, last) is the whole
// window, [coreFirst, coreLast) the samples within coreFraction * h, and mid the first sample at or above x0.
struct GridWindows
{
    std::vector<double> x0;
    std::vector<std::size_t> first, coreFirst, mid, coreLast, last;
};

GridWindows findWindows (const std::vector<double>& xs, std::vector<double> gridX, double h)
{
    const std::size_t count = gridX.size();
    const std::size_t n = xs.size();
    GridWindows w{std::move (gridX),
                  std::vector<std::size_t> (count),
                  std::vector<std::size_t> (count),
                  std::vector<std::size_t> (count),
                  std::vector<std::size_t> (count),
                  std::vector<std::size_t> (count)};
    const double hc = coreFraction * h;
    std::size_t first = 0, coreFirst = 0, mid = 0, coreLast = 0, last = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        const double x0 = w.x0[i];
        while (first < n && xs[first] < x0 - h)
            ++first;
        coreFirst = std::max (coreFirst, first);
        while (coreFirst < n && xs[coreFirst] < x0 - hc)
            ++coreFirst;
        mid = std::max (mid, coreFirst);
        while (mid < n && xs[mid] < x0)
            ++mid;
        coreLast = std::max (coreLast, mid);
        while (coreLast < n && !(xs[coreLast] > x0 + hc))
            ++coreLast;
        last = std::max (last, coreLast);
        while (last < n && !(xs[last] > x0 + h))
            ++last;
        w.first[i] = first;
        w.coreFirst[i] = coreFirst;
        w.mid[i] = mid;
        w.coreLast[i] = coreLast;
        w.last[i] = last;
    }
    return w;
}

// Tricube weight of a sample at x for the grid point x0, times its factor: false when the sample is outside the
// window or its weight is at or below the minimum weight.
inline bool sampleWeight (double x, double x0, double h, double factor, double& weight) noexcept
{
    const double u = std::abs ((x - x0) / h);
    if (!(u < 1.0))
        return false;
    const double v = 1.0 - u * u * u;
    weight = factor * (v * v * v);
    return weight > minimumWeight;
}

// Weighted sums of one window; x is taken relative to the grid point (t = x - x0) and y relative to a reference
// value (e = y - yRef), which keeps the sums well conditioned.
struct WindowSums
{
    double s0 = 0.0;
    double st = 0.0;
    double stt = 0.0;
    double se = 0.0;
    double ste = 0.0;
    double see = 0.0;
    int count = 0;
};

// One fitted grid point.
struct PointFit
{
    std::optional<double> value;
    int count = 0;
    double spread = 0.0;
};

// Fits one grid point straight from its samples: weights as the window defines them, then centred sums. Used
// where the moment expansion cannot be trusted.
PointFit fitPointExactly (const double* xs, const double* ys, const double* factors, std::size_t first,
                          std::size_t last, double x0, double h, bool withSpread, std::vector<double>& weights)
{
    PointFit fit;
    double s0 = 0.0, sy = 0.0, st = 0.0;
    for (std::size_t s = first; s < last; ++s)
    {
        double w = 0.0;
        if (!sampleWeight (xs[s], x0, h, factors != nullptr ? factors[s] : 1.0, w))
            w = 0.0;
        else
            ++fit.count;
        weights[s - first] = w;
        s0 += w;
        st += w * (xs[s] - x0);
        sy += w * ys[s];
    }
    if (fit.count < 2 || !(s0 > minimumWeight))
        return fit;

    const double meanT = st / s0;
    const double meanY = sy / s0;
    double sd = 0.0, se = 0.0, sdd = 0.0, sde = 0.0;
    for (std::size_t s = first; s < last; ++s)
    {
        const double w = weights[s - first];
        const double d = (xs[s] - x0) - meanT;
        const double e = ys[s] - meanY;
        sd += w * d;
        se += w * e;
        sdd += w * (d * d);
        sde += w * (d * e);
    }
    const double ctt = sdd - sd * sd / s0;
    const double cty = sde - sd * se / s0;

    const double sameXLimit = sameXFraction * h;
    const double centreY = meanY + se / s0;
    const double value = ctt > s0 * sameXLimit * sameXLimit ? centreY - (cty / ctt) * (meanT + sd / s0) : centreY;
    fit.value = value;

    if (withSpread)
    {
        double r = 0.0;
        for (std::size_t s = first; s < last; ++s)
        {
            const double e = ys[s] - value;
            r += weights[s - first] * (e * e);
        }
        fit.spread = std::sqrt (r / s0);
    }
    return fit;
}

// Power sums of a run of samples about an anchor a: sums of f p^k, f p^k e and f p^k e^2 with p = x - a, e = y - yRef
// and f the sample's factor.
struct PowerSums
{
    std::array<double, 12> a{};
    std::array<double, 11> b{};
    std::array<double, 10> c{};

    void add (double p, double f, double e, bool withSquares) noexcept
    {
        double pk = f;
        const double ee = e * e;
        for (std::size_t k = 0; k < 10; ++k)
        {
            a[k] += pk;
            b[k] += pk * e;
            if (withSquares)
                c[k] += pk * ee;
            pk *= p;
        }
        a[10] += pk;
        b[10] += pk * e;
        pk *= p;
        a[11] += pk;
    }
};

// Binomial coefficients up to 11.
constexpr std::array<std::array<double, 12>, 12> binomials = []
{
    std::array<std::array<double, 12>, 12> table{};
    for (std::size_t p = 0; p < 12; ++p)
    {
        table[p][0] = 1.0;
        for (std::size_t k = 1; k <= p; ++k)
            table[p][k] = table[p - 1][k - 1] + (k < p ? table[p - 1][k] : 0.0);
    }
    return table;
}();

// Adds to sums the tricube-weighted sums of the samples whose power sums about the anchor are (upper - lower),
// all of them on one side of the grid point (sign +1: x >= x0, -1: x < x0); d = x0 - anchor.
void addExpandedSide (WindowSums& sums, const PowerSums& upper, const PowerSums& lower, double d, double h, double sign,
                      bool withSpread) noexcept
{
    std::array<double, 12> negD{};
    negD[0] = 1.0;
    for (std::size_t j = 1; j < 12; ++j)
        negD[j] = negD[j - 1] * -d;

    // Moments about the grid point: sum of f t^p (and times e, e^2) with t = x - x0 = (x - a) - d.
    const auto shift = [&] (const auto& hi, const auto& lo, std::size_t p)
    {
        double total = 0.0;
        for (std::size_t k = 0; k <= p; ++k)
            total += binomials[p][k] * (hi[k] - lo[k]) * negD[p - k];
        return total;
    };

    // Tricube weight as a polynomial in tau = t / h: 1 - 3 tau^3 + 3 tau^6 - tau^9 for t >= 0, with the odd
    // powers' signs flipped for t < 0.
    const double h3 = h * h * h;
    const std::array<double, 4> coefficients{1.0, -3.0 * sign / h3, 3.0 / (h3 * h3), -sign / (h3 * h3 * h3)};
    for (std::size_t j = 0; j < 4; ++j)
    {
        const double c = coefficients[j];
        sums.s0 += c * shift (upper.a, lower.a, 3 * j);
        sums.st += c * shift (upper.a, lower.a, 3 * j + 1);
        sums.stt += c * shift (upper.a, lower.a, 3 * j + 2);
        sums.se += c * shift (upper.b, lower.b, 3 * j);
        sums.ste += c * shift (upper.b, lower.b, 3 * j + 1);
        if (withSpread)
            sums.see += c * shift (upper.c, lower.c, 3 * j);
    }
}

// Local linear regression with tricube weights (times per-sample factors when given) at every grid point.
// The samples within coreFraction * h of a grid point always enter its fit; their weighted sums come from power
// sums about an anchor shared by a block of grid points, expanded about each grid point. The few samples near
// the window's edges are weighed one by one, and a window whose expanded moments are not accurate enough is
// summed sample by sample. Stops early, with the grid points not reached left without a value, once stop is
// requested.
LoessResult smoothOnGrid (const SortedSamples& sorted, const GridWindows& windows, double h, const double* factors,
                          bool withSpread, const FitStop& stop)
{
    const std::size_t gridCount = windows.x0.size();
    LoessResult result;
    result.curve.assign (gridCount, noValue);
    result.counts.assign (gridCount, 0);
    result.spread.assign (gridCount, 0.0);

    const std::size_t n = sorted.x.size();
    if (n == 0 || gridCount == 0)
        return result;

    const double* xs = sorted.x.data();
    const double* ys = sorted.y.data();
    std::vector<double> weights (n);

    // Blocks span about h/2 of x, so that no sample lies further than 1.25 h from its block's anchor.
    const double gridSpan =
        gridCount > 1 ? (windows.x0.back() - windows.x0.front()) / static_cast<double> (gridCount - 1) : 1.0;
    const double blockGuess = std::floor (0.5 * h / gridSpan);
    std::size_t blockSize = 1;
    if (blockGuess >= static_cast<double> (gridCount))
        blockSize = gridCount;
    else if (blockGuess >= 1.0)
        blockSize = static_cast<std::size_t> (blockGuess);

    std::vector<PowerSums> atCoreFirst (blockSize), atMid (blockSize), atCoreLast (blockSize);

    for (std::size_t b0 = 0; b0 < gridCount; b0 += blockSize)
    {
        const std::size_t b1 = std::min (b0 + blockSize, gridCount);
        const std::size_t count = b1 - b0;
        const double anchor = windows.x0[(b0 + b1 - 1) / 2];
        const std::size_t rangeStart = windows.coreFirst[b0];
        const std::size_t rangeEnd = windows.coreLast[b1 - 1];
        const double yRef = rangeStart < rangeEnd ? ys[(rangeStart + rangeEnd) / 2] : 0.0;

        PowerSums running;
        std::size_t cf = 0, cm = 0, cl = 0;
        for (std::size_t s = rangeStart;; ++s)
        {
            while (cf < count && windows.coreFirst[b0 + cf] == s)
                atCoreFirst[cf++] = running;
            while (cm < count && windows.mid[b0 + cm] == s)
                atMid[cm++] = running;
            while (cl < count && windows.coreLast[b0 + cl] == s)
                atCoreLast[cl++] = running;
            if (s >= rangeEnd)
                break;
            running.add (xs[s] - anchor, factors != nullptr ? factors[s] : 1.0, ys[s] - yRef, withSpread);
        }

        for (std::size_t j = 0; j < count; ++j)
        {
            // A grid point costs at most a pass over the samples of its window.
            if (stop.requested())
                return result;
            const std::size_t i = b0 + j;
            const double x0 = windows.x0[i];
            const double d = x0 - anchor;

            WindowSums sums;
            addExpandedSide (sums, atMid[j], atCoreFirst[j], d, h, -1.0, withSpread);
            addExpandedSide (sums, atCoreLast[j], atMid[j], d, h, 1.0, withSpread);
            sums.count = static_cast<int> (windows.coreLast[i] - windows.coreFirst[i]);

            const auto addEdge = [&] (std::size_t from, std::size_t to)
            {
                for (std::size_t s = from; s < to; ++s)
                {
                    double w = 0.0;
                    if (!sampleWeight (xs[s], x0, h, factors != nullptr ? factors[s] : 1.0, w))
                        continue;
                    const double t = xs[s] - x0;
                    const double e = ys[s] - yRef;
                    sums.s0 += w;
                    sums.st += w * t;
                    sums.stt += w * (t * t);
                    sums.se += w * e;
                    sums.ste += w * (t * e);
                    sums.see += w * (e * e);
                    ++sums.count;
                }
            };
            addEdge (windows.first[i], windows.coreFirst[i]);
            addEdge (windows.coreLast[i], windows.last[i]);

            result.counts[i] = sums.count;
            if (sums.count < 2)
                continue;

            const double meanT = sums.st / sums.s0;
            const double meanE = sums.se / sums.s0;
            const bool heavyEnough = sums.s0 >= expansionMeanWeightLimit * static_cast<double> (sums.count);

            // Every sample of the window within a span of at most sameXFraction * h: they share one x.
            if (heavyEnough && xs[windows.last[i] - 1] - xs[windows.first[i]] <= sameXFraction * h)
            {
                result.curve[i] = yRef + meanE;
                if (withSpread)
                {
                    const double cee = sums.see - sums.se * meanE;
                    result.spread[i] = cee > 0.0 ? std::sqrt (cee / sums.s0) : 0.0;
                }
                continue;
            }

            const double ctt = sums.stt - sums.st * meanT;
            const double cte = sums.ste - sums.st * meanE;
            const bool trusted =
                heavyEnough && ctt > cancellationLimit * sums.stt && ctt > expansionVarianceLimit * sums.s0 * h * h;
            if (!trusted)
            {
                const PointFit exact =
                    fitPointExactly (xs, ys, factors, windows.first[i], windows.last[i], x0, h, withSpread, weights);
                result.counts[i] = exact.count;
                if (exact.value.has_value())
                {
                    result.curve[i] = *exact.value;
                    result.spread[i] = exact.spread;
                }
                continue;
            }

            const double valueE = meanE - (cte / ctt) * meanT;
            result.curve[i] = yRef + valueE;
            if (withSpread)
            {
                const double cee = sums.see - sums.se * meanE;
                const double offset = meanE - valueE;
                const double r = cee + sums.s0 * offset * offset;
                result.spread[i] = r > 0.0 ? std::sqrt (r / sums.s0) : 0.0;
            }
        }
    }
    return result;
}

// Grid abscissae of computeLoess: (2i) / (gridCount - 1) - 1.
std::vector<double> loessGrid (int gridCount)
{
    std::vector<double> x (static_cast<std::size_t> (gridCount));
    for (int i = 0; i < gridCount; ++i)
        x[static_cast<std::size_t> (i)] = (2.0 * static_cast<double> (i)) / static_cast<double> (gridCount - 1) - 1.0;
    return x;
}

// Grid abscissae of the ODR passes: i * g - 1 with g the grid step.
std::vector<double> odrGrid()
{
    std::vector<double> x (odrGridCount);
    for (int i = 0; i < odrGridCount; ++i)
        x[static_cast<std::size_t> (i)] = static_cast<double> (i) * odrGridStep - 1.0;
    return x;
}

// A result of count grid points without any value.
LoessResult noValues (std::size_t count)
{
    LoessResult result;
    result.curve.assign (count, noValue);
    result.counts.assign (count, 0);
    result.spread.assign (count, 0.0);
    return result;
}

// Half-width of computeLoess: limited to 0.02..0.5 (a NaN acts as 0.02).
double limitLoessHalfWidth (double halfWidth) noexcept
{
    return halfWidth > 0.5 ? 0.5 : (halfWidth >= 0.02 ? halfWidth : 0.02);
}

// A sliding window of samples counted by the rank of their y, so that order statistics of the distances |y - c|
// can be read without sorting every window.
class RankedWindow
{
public:
    explicit RankedWindow (const std::vector<double>& ys) : rankOf (ys.size()), yByRank (ys.size())
    {
        const std::size_t n = ys.size();
        std::vector<std::size_t> order (n);
        for (std::size_t i = 0; i < n; ++i)
            order[i] = i;
        std::sort (order.begin(), order.end(), [&ys] (std::size_t a, std::size_t b) { return ys[a] < ys[b]; });
        for (std::size_t r = 0; r < n; ++r)
        {
            rankOf[order[r]] = static_cast<int> (r);
            yByRank[r] = ys[order[r]];
        }
        tree.assign (n + 1, 0);
        topBit = 1;
        while (topBit * 2 <= static_cast<int> (n))
            topBit *= 2;
    }

    void insert (std::size_t sample) noexcept
    {
        update (rankOf[sample], 1);
        ++members;
    }

    void erase (std::size_t sample) noexcept
    {
        update (rankOf[sample], -1);
        --members;
    }

    // The k-th smallest (0-based) of |y - c| over the members, 0 <= k < member count.
    double distanceAt (int k, double c) const noexcept
    {
        const auto ranksUpToC =
            static_cast<int> (std::upper_bound (yByRank.begin(), yByRank.end(), c) - yByRank.begin());
        const int below = countBelow (ranksUpToC);
        const int above = members - below;

        // Distances of the members with y <= c, ascending: c - y of the below-th, (below-1)-th, ... smallest y.
        const auto lower = [&] (int j) { return c - yByRank[static_cast<std::size_t> (memberRank (below - 1 - j))]; };
        // Distances of the members with y > c, ascending.
        const auto upper = [&] (int j) { return yByRank[static_cast<std::size_t> (memberRank (below + j))] - c; };

        int lo = std::max (0, k + 1 - above);
        int hi = std::min (k + 1, below);
        while (lo < hi)
        {
            const int a = (lo + hi) / 2;
            if (lower (a) < upper (k - a))
                lo = a + 1;
            else
                hi = a;
        }
        const int fromLower = lo;
        const int fromUpper = k + 1 - fromLower;
        double value = -std::numeric_limits<double>::infinity();
        if (fromLower > 0)
            value = std::max (value, lower (fromLower - 1));
        if (fromUpper > 0)
            value = std::max (value, upper (fromUpper - 1));
        return value;
    }

private:
    void update (int rank, int delta) noexcept
    {
        const int n = static_cast<int> (tree.size()) - 1;
        for (int i = rank + 1; i <= n; i += i & -i)
            tree[static_cast<std::size_t> (i)] += delta;
    }

    // Members whose rank is below the given rank.
    int countBelow (int rank) const noexcept
    {
        int total = 0;
        for (int i = rank; i > 0; i -= i & -i)
            total += tree[static_cast<std::size_t> (i)];
        return total;
    }

    // Rank of the j-th smallest (0-based) member.
    int memberRank (int j) const noexcept
    {
        const int n = static_cast<int> (tree.size()) - 1;
        int pos = 0;
        int remaining = j;
        for (int bit = topBit; bit > 0; bit /= 2)
        {
            const int next = pos + bit;
            if (next <= n && tree[static_cast<std::size_t> (next)] <= remaining)
            {
                pos = next;
                remaining -= tree[static_cast<std::size_t> (next)];
            }
        }
        return pos;
    }

    std::vector<int> rankOf;
    std::vector<double> yByRank;
    std::vector<int> tree;
    int topBit = 1;
    int members = 0;
};

// Interquartile range of |y - c| over the window members (range for 2 or 3 members, 0 for fewer).
double residualSpread (const RankedWindow& window, const double* ys, std::size_t first, std::size_t last, double c)
{
    const auto m = static_cast<int> (last - first);
    if (m >= 4)
        return window.distanceAt ((3 * m) / 4, c) - window.distanceAt (m / 4, c);
    if (m >= 2)
    {
        double lo = std::numeric_limits<double>::infinity();
        double hi = -std::numeric_limits<double>::infinity();
        for (std::size_t s = first; s < last; ++s)
        {
            const double r = std::abs (ys[s] - c);
            lo = std::min (lo, r);
            hi = std::max (hi, r);
        }
        return hi - lo;
    }
    return 0.0;
}

// Fit-grid bin of a sample for the slope lookup of the ODR passes: floor((x + 1) / g), limited to the grid.
int odrBin (double x) noexcept
{
    const double b = std::floor ((x + 1.0) / odrGridStep);
    if (!(b > 0.0))
        return 0;
    return b >= static_cast<double> (odrGridCount - 1) ? odrGridCount - 1 : static_cast<int> (b);
}

// Weight factor 1 / (1 + K^2) per bin, K the slope of the curve at the bin limited to +-10.
void slopeFactors (const std::vector<double>& cur, std::vector<double>& factors)
{
    const int last = odrGridCount - 1;
    for (int b = 0; b <= last; ++b)
    {
        const auto i = static_cast<std::size_t> (b);
        double k = 0.0;
        if (b == 0)
            k = (cur[1] - cur[0]) / odrGridStep;
        else if (b == last)
            k = (cur[i] - cur[i - 1]) / odrGridStep;
        else
            k = (cur[i + 1] - cur[i - 1]) / odrDoubleGridStep;
        k = k < -odrSlopeLimit ? -odrSlopeLimit : (k > odrSlopeLimit ? odrSlopeLimit : k);
        factors[i] = 1.0 / (k * k + 1.0);
    }
}
} // namespace

LoessResult computeLoess (const std::vector<SamplePair>& pairs, std::int32_t gridCount, double halfWidth)
{
    const int count = std::max (gridCount, 0);
    if (pairs.empty() || count < 2)
        return noValues (static_cast<std::size_t> (count));

    const double h = limitLoessHalfWidth (halfWidth);
    const SortedSamples sorted = sortFiniteByX (pairs);
    return smoothOnGrid (sorted, findWindows (sorted.x, loessGrid (count), h), h, nullptr, true, FitStop());
}

LoessResult computeOdrLoess (const std::vector<SamplePair>& pairs, double halfWidth, double tolerance,
                             const FitStop& stop)
{
    LoessResult result = noValues (odrGridCount);
    if (pairs.empty())
        return result;

    const SortedSamples sorted = sortFiniteByX (pairs);
    const double loessHalfWidth = limitLoessHalfWidth (halfWidth);
    const LoessResult initial = smoothOnGrid (sorted, findWindows (sorted.x, loessGrid (odrGridCount), loessHalfWidth),
                                              loessHalfWidth, nullptr, false, stop);
    if (stop.requested() || !curveHasValue (initial.curve))
        return noValues (odrGridCount);

    result.counts = initial.counts;

    // Grid points without an initial value start from 0 so that every slope can be computed.
    std::vector<double> cur (odrGridCount);
    for (std::size_t i = 0; i < cur.size(); ++i)
        cur[i] = std::isnan (initial.curve[i]) ? 0.0 : initial.curve[i];

    const std::size_t n = sorted.x.size();
    const double h = halfWidth;
    const GridWindows windows = findWindows (sorted.x, odrGrid(), std::isfinite (h) && h > 0.0 ? h : 0.0);

    if (std::isfinite (h) && h > 0.0)
    {
        std::vector<int> bins (n);
        for (std::size_t s = 0; s < n; ++s)
            bins[s] = odrBin (sorted.x[s]);

        std::vector<double> binFactors (odrGridCount), sampleFactors (n);
        for (int pass = 0; pass < odrMaxPasses; ++pass)
        {
            // Slopes always come from the previous pass.
            slopeFactors (cur, binFactors);
            for (std::size_t s = 0; s < n; ++s)
                sampleFactors[s] = binFactors[static_cast<std::size_t> (bins[s])];

            const LoessResult weighted = smoothOnGrid (sorted, windows, h, sampleFactors.data(), false, stop);
            if (stop.requested())
                return noValues (odrGridCount);

            double change = 0.0;
            for (std::size_t i = 0; i < cur.size(); ++i)
            {
                if (std::isnan (weighted.curve[i]))
                    continue;
                const double d = std::abs (weighted.curve[i] - cur[i]);
                if (d > change)
                    change = d;
                cur[i] = weighted.curve[i];
            }
            if (change < tolerance)
                break;
        }
    }

    // Spread: interquartile range of the absolute residuals of every sample within the half-width.
    const double* ys = sorted.y.data();
    RankedWindow window (sorted.y);
    std::size_t memberFirst = 0, memberLast = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t> (odrGridCount); ++i)
    {
        if (stop.requested())
            return noValues (odrGridCount);
        while (memberLast < windows.last[i])
            window.insert (memberLast++);
        while (memberFirst < windows.first[i])
            window.erase (memberFirst++);

        // A grid point with fewer than two samples in its initial fit has no value (not even the placeholder).
        if (std::isnan (initial.curve[i]))
            continue;
        result.curve[i] = cur[i];
        result.spread[i] = residualSpread (window, ys, windows.first[i], windows.last[i], cur[i]);
    }
    return result;
}
