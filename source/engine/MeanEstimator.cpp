#include "engine/MeanEstimator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace
{
constexpr double runDeadBand = 0.0001;
constexpr std::uint64_t meanMinRunLength = 2;

// Bins summed at a time: the sums of both directions and the abscissae of a tile fit the first-level cache.
constexpr int sumTile = 1024;

// Abscissae of the fit grid, computed once with the same expression as fitGridX.
const std::array<double, fitGridSize>& gridAbscissae()
{
    static const std::array<double, fitGridSize> table = []
    {
        std::array<double, fitGridSize> t{};
        for (int c = 0; c < fitGridSize; ++c)
            t[static_cast<std::size_t> (c)] = fitGridX (c);
        return t;
    }();
    return table;
}

// First bin whose abscissa is >= v (fitGridSize when none); v must not be NaN.
int firstBinAtOrAbove (const std::array<double, fitGridSize>& grid, double v)
{
    if (v <= grid[0])
        return 0;
    if (v > grid[fitGridLastBin])
        return fitGridSize;
    int c = static_cast<int> ((v + 1.0) * 0.5 * static_cast<double> (fitGridLastBin));
    c = std::clamp (c, 0, fitGridLastBin);
    while (c > 0 && grid[static_cast<std::size_t> (c - 1)] >= v)
        --c;
    while (grid[static_cast<std::size_t> (c)] < v)
        ++c;
    return c;
}

// Last bin whose abscissa is <= v (-1 when none); v must not be NaN.
int lastBinAtOrBelow (const std::array<double, fitGridSize>& grid, double v)
{
    if (v >= grid[fitGridLastBin])
        return fitGridLastBin;
    if (v < grid[0])
        return -1;
    int c = static_cast<int> ((v + 1.0) * 0.5 * static_cast<double> (fitGridLastBin));
    c = std::clamp (c, 0, fitGridLastBin);
    while (c < fitGridLastBin && grid[static_cast<std::size_t> (c + 1)] <= v)
        ++c;
    while (grid[static_cast<std::size_t> (c)] > v)
        --c;
    return c;
}

// Bins [first, last] whose abscissa lies within [lo, hi]; empty (first > last) when lo or hi is NaN.
struct BinRange
{
    int first = 0;
    int last = -1;
};

BinRange binsWithin (const std::array<double, fitGridSize>& grid, double lo, double hi)
{
    if (std::isnan (lo) || std::isnan (hi) || lo > hi)
        return {};
    return {firstBinAtOrAbove (grid, lo), lastBinAtOrBelow (grid, hi)};
}

bool runIsUsable (const std::vector<double>& x, const std::vector<double>& y, const RunSegment& run)
{
    const auto n = static_cast<std::int64_t> (x.size());
    return x.size() == y.size() && run.start >= 0 && run.end < n && run.end - run.start + 1 >= 2;
}

// Walks the path of samples start..end in time order and reports, for every pair, the bins within [a, b] that the
// pair reaches before any earlier pair of its stretch: emit (c0, c1, x0, x1, y0, y1) with a <= c0 <= c1 <= b.
// The pairs of a continuous stretch jointly cover [lowest x so far, highest x so far], so a bin is first held by
// the pair that widens that interval over it. A NaN x ends a stretch; the next stretch starts afresh, and bins it
// reaches again are reported again (the caller keeps the earlier value). Stops once a stretch covers [a, b].
template <typename Emit>
void walkRunPath (const std::vector<double>& x, const std::vector<double>& y, std::size_t start, std::size_t end, int a,
                  int b, Emit&& emit)
{
    const auto& grid = gridAbscissae();
    bool inStretch = false;
    int coveredFirst = 0;
    int coveredLast = -1;
    double lo = 0.0;
    double hi = 0.0;
    auto report = [&] (int c0, int c1, std::size_t i)
    {
        c0 = std::max (c0, a);
        c1 = std::min (c1, b);
        if (c0 <= c1)
            emit (c0, c1, x[i], x[i + 1], y[i], y[i + 1]);
    };

    for (std::size_t i = start; i < end; ++i)
    {
        const double x0 = x[i];
        const double x1 = x[i + 1];
        if (std::isnan (x0) || std::isnan (x1))
        {
            inStretch = false;
            continue;
        }
        const double pairLo = std::min (x0, x1);
        const double pairHi = std::max (x0, x1);
        if (!inStretch)
        {
            inStretch = true;
            lo = pairLo;
            hi = pairHi;
            const BinRange r = binsWithin (grid, lo, hi);
            report (r.first, r.last, i);
            coveredFirst = r.first;
            coveredLast = r.last;
        }
        else
        {
            if (pairLo < lo)
            {
                lo = pairLo;
                const int newFirst = firstBinAtOrAbove (grid, lo);
                report (newFirst, coveredFirst - 1, i);
                coveredFirst = std::min (coveredFirst, newFirst);
            }
            if (pairHi > hi)
            {
                hi = pairHi;
                const int newLast = lastBinAtOrBelow (grid, hi);
                report (coveredLast + 1, newLast, i);
                coveredLast = std::max (coveredLast, newLast);
            }
        }
        if (coveredFirst <= a && coveredLast >= b)
            return;
    }
}

// A stretch of bins [first, last] that a run's pair (x0, y0)-(x1, y1) gives its values.
struct Piece
{
    int first = 0;
    int last = -1;
    double x0 = 0.0, x1 = 0.0, y0 = 0.0, y1 = 0.0;

    // Whether values may be NaN (a non-finite coordinate); those values count as missing.
    bool mayMiss() const
    {
        return !(std::isfinite (x0) && std::isfinite (x1) && std::isfinite (y0) && std::isfinite (y1));
    }
};

// A vertical pair gives every bin its first y; otherwise linear interpolation: y0 + (xc - x0) / dx * dy.
bool isVertical (double dx)
{
    return std::abs (dx) < 1e-12;
}

// Values of a piece at count consecutive abscissae.
void pieceValues (const Piece& piece, const double* xc, std::size_t count, double* out)
{
    const double dx = piece.x1 - piece.x0;
    const double dy = piece.y1 - piece.y0;
    if (isVertical (dx))
    {
        std::fill (out, out + count, piece.y0);
        return;
    }
    for (std::size_t k = 0; k < count; ++k)
        out[k] = piece.y0 + (xc[k] - piece.x0) / dx * dy;
}

// Appends the pieces of one run, disjoint and sorted by bin: for every bin within [minX, maxX] the earliest pair
// of the run whose closed interval holds the bin's abscissa, or, where no pair does, the run's first or last
// sample when it lies within 1e-10 of the abscissa.
void appendRunPieces (const std::vector<double>& x, const std::vector<double>& y, const RunSegment& run,
                      std::vector<Piece>& pieces)
{
    if (!runIsUsable (x, y, run))
        return;
    const auto& grid = gridAbscissae();
    const BinRange allowed = binsWithin (grid, run.minX, run.maxX);
    if (allowed.first > allowed.last)
        return;

    const auto start = static_cast<std::size_t> (run.start);
    const auto end = static_cast<std::size_t> (run.end);
    const std::size_t begin = pieces.size();

    // Bins reached earlier keep their pair. An unbroken path reaches one growing interval of bins and its walk
    // reports each bin once. A NaN x splits the path into stretches that may reach the same bins again; then
    // nextOpen finds the first bin at or after a bin that no piece holds yet (with path halving).
    bool broken = false;
    for (std::size_t i = start; i <= end && !broken; ++i)
        broken = std::isnan (x[i]);
    int reachedFirst = allowed.last + 1, reachedLast = allowed.first - 1;
    std::vector<int> nextOpen;
    if (broken)
    {
        nextOpen.resize (static_cast<std::size_t> (allowed.last - allowed.first + 2));
        for (std::size_t i = 0; i < nextOpen.size(); ++i)
            nextOpen[i] = static_cast<int> (i);
    }
    auto findOpen = [&] (int c)
    {
        auto i = static_cast<std::size_t> (c - allowed.first);
        while (nextOpen[i] != static_cast<int> (i))
        {
            nextOpen[i] = nextOpen[static_cast<std::size_t> (nextOpen[i])];
            i = static_cast<std::size_t> (nextOpen[i]);
        }
        return static_cast<int> (i) + allowed.first;
    };
    auto addUncovered = [&] (const Piece& piece)
    {
        if (!broken)
        {
            if (piece.first >= reachedFirst && piece.last <= reachedLast)
                return;
            pieces.push_back (piece);
            reachedFirst = std::min (reachedFirst, piece.first);
            reachedLast = std::max (reachedLast, piece.last);
            return;
        }
        int c = findOpen (piece.first);
        while (c <= piece.last)
        {
            Piece part = piece;
            part.first = c;
            while (c <= piece.last && findOpen (c) == c)
            {
                nextOpen[static_cast<std::size_t> (c - allowed.first)] = c - allowed.first + 1;
                ++c;
            }
            part.last = c - 1;
            pieces.push_back (part);
            c = c <= piece.last ? findOpen (c) : c;
        }
    };
    walkRunPath (x, y, start, end, allowed.first, allowed.last,
                 [&] (int c0, int c1, double x0, double x1, double y0, double y1) {
                     addUncovered ({c0, c1, x0, x1, y0, y1});
                 });

    // Bins no pair holds take the run's first or last sample when it sits on the bin's abscissa.
    const double xFirst = x[start];
    const double xLast = x[end];
    for (const double anchor : {xFirst, xLast})
    {
        if (std::isnan (anchor))
            continue;
        const int centre = fitGridBin (anchor);
        for (int c = std::max (allowed.first, centre - 1); c <= std::min (allowed.last, centre + 1); ++c)
        {
            const double xc = grid[static_cast<std::size_t> (c)];
            const bool onFirst = std::abs (xc - xFirst) < 1e-10;
            if (onFirst || std::abs (xc - xLast) < 1e-10)
                addUncovered ({c, c, 0.0, 0.0, onFirst ? y[start] : y[end], 0.0});
        }
    }
    std::sort (pieces.begin() + static_cast<std::ptrdiff_t> (begin), pieces.end(),
               [] (const Piece& p, const Piece& q) { return p.first < q.first; });
}

// The value a non-vertical piece gives at abscissa g: y0 + (g - x0) / dx * dy, rounded step by step.
inline double lineValue (double x0, double dx, double y0, double dy, double g)
{
    return y0 + (g - x0) / dx * dy;
}

// Whether the fused quotient below rounds exactly as the division for every grid abscissa: finite operands in
// ranges where no step of it can overflow or leave the normal numbers.
bool fusedQuotientSafe (double x0, double dx, double y0, double dy)
{
    return std::abs (x0) <= 4.0 && std::abs (dx) >= 1e-12 && std::abs (dx) <= 8.0 && std::isfinite (y0) &&
           std::isfinite (dy);
}

// Division-free forms of lineValue for processors with fused multiply-add. With r = 1 / dx rounded, one Newton
// step gives a quotient within one unit in the last place and the remainder step after it (Markstein) rounds
// exactly as the division. The product uses a fused multiply-add with a -0 addend, which rounds as the plain
// product (signed zeros included) and leaves the compiler no product to contract into the sums.
#if defined(__GNUC__) && defined(__x86_64__)
#define TZ_MEAN_FUSED_KERNELS 1

__attribute__ ((always_inline)) inline double fusedLineValue (double x0, double inverse, double negativeDx, double y0,
                                                              double dy, double g)
{
    const double t = g - x0;
    const double q0 = t * inverse;
    const double q1 = std::fma (std::fma (negativeDx, q0, t), inverse, q0);
    const double q = std::fma (std::fma (negativeDx, q1, t), inverse, q1);
    return y0 + std::fma (q, dy, -0.0);
}

// The same values for one piece at many abscissae: with the reciprocal's rounding error carried as well, the
// first quotient is already within one unit in the last place, so the remainder step alone rounds it exactly.
__attribute__ ((always_inline)) inline void fusedAddLine (double* sums, const double* xc, std::size_t count, double x0,
                                                          double dx, double y0, double dy)
{
    const double inverse = 1.0 / dx;
    const double inverseError = std::fma (-dx, inverse, 1.0) / dx;
    const double negativeDx = -dx;
    for (std::size_t i = 0; i < count; ++i)
    {
        const double t = xc[i] - x0;
        const double q0 = std::fma (t, inverse, t * inverseError);
        const double q = std::fma (std::fma (negativeDx, q0, t), inverse, q0);
        sums[i] += y0 + std::fma (q, dy, -0.0);
    }
}

__attribute__ ((always_inline)) inline void fusedEvaluate (double* out, std::size_t n, const double* x0,
                                                           const double* dx, const double* inverse, const double* y0,
                                                           const double* dy, double g)
{
    for (std::size_t i = 0; i < n; ++i)
        out[i] = fusedLineValue (x0[i], inverse[i], -dx[i], y0[i], dy[i], g);
}

__attribute__ ((target ("avx512f,fma"))) void addLineAvx512 (double* sums, const double* xc, std::size_t count,
                                                             double x0, double dx, double y0, double dy)
{
    fusedAddLine (sums, xc, count, x0, dx, y0, dy);
}

__attribute__ ((target ("avx512f,fma"))) void evaluateAvx512 (double* out, std::size_t n, const double* x0,
                                                              const double* dx, const double* inverse, const double* y0,
                                                              const double* dy, double g)
{
    fusedEvaluate (out, n, x0, dx, inverse, y0, dy, g);
}

__attribute__ ((target ("avx2,fma"))) void evaluateAvx2 (double* out, std::size_t n, const double* x0, const double* dx,
                                                         const double* inverse, const double* y0, const double* dy,
                                                         double g)
{
    fusedEvaluate (out, n, x0, dx, inverse, y0, dy, g);
}

__attribute__ ((target ("avx2,fma"))) void addLineAvx2 (double* sums, const double* xc, std::size_t count, double x0,
                                                        double dx, double y0, double dy)
{
    fusedAddLine (sums, xc, count, x0, dx, y0, dy);
}
#endif

void addLinePlain (double* sums, const double* xc, std::size_t count, double x0, double dx, double y0, double dy)
{
    for (std::size_t i = 0; i < count; ++i)
        sums[i] += lineValue (x0, dx, y0, dy, xc[i]);
}

void evaluatePlain (double* out, std::size_t n, const double* x0, const double* dx, const double* y0, const double* dy,
                    double g)
{
    for (std::size_t i = 0; i < n; ++i)
        out[i] = lineValue (x0[i], dx[i], y0[i], dy[i], g);
}

// Evaluates n pieces at abscissa g, given their reciprocal widths as well.
using EvaluateKernel = void (*) (double*, std::size_t, const double*, const double*, const double*, const double*,
                                 const double*, double);

void evaluateDividing (double* out, std::size_t n, const double* x0, const double* dx, const double*, const double* y0,
                       const double* dy, double g)
{
    evaluatePlain (out, n, x0, dx, y0, dy, g);
}

// The fastest exact kernel this processor runs for evaluating many pieces at one abscissa.
EvaluateKernel fusedEvaluateKernel()
{
#ifdef TZ_MEAN_FUSED_KERNELS
    __builtin_cpu_init();
    if (__builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("fma"))
        return evaluateAvx512;
    if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"))
        return evaluateAvx2;
#endif
    return evaluateDividing;
}

using AddLineKernel = void (*) (double*, const double*, std::size_t, double, double, double, double);

// The fastest exact kernel this processor runs for adding a piece's values to per-bin sums.
AddLineKernel fusedAddLineKernel()
{
#ifdef TZ_MEAN_FUSED_KERNELS
    __builtin_cpu_init();
    if (__builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("fma"))
        return addLineAvx512;
    if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"))
        return addLineAvx2;
#endif
    return addLinePlain;
}

// Interquartile spread of m values (order statistics floor(m/4) and floor(3m/4), 0-based ascending); max - min
// for 2 or 3 values, 0 for fewer. Reorders the values.
double plainSpread (double* values, std::size_t m)
{
    if (m < 2)
        return 0.0;
    if (m < 4)
    {
        const auto [lo, hi] = std::minmax_element (values, values + m);
        return *hi - *lo;
    }
    const std::size_t lower = m / 4;
    const std::size_t upper = (3 * m) / 4;
    std::nth_element (values, values + upper, values + m);
    std::nth_element (values, values + lower, values + upper);
    return values[upper] - values[lower];
}

// Sweeps the bins in ascending order and yields the interquartile spread of each bin's values, the values being
// those of the pieces that cover the bin. Predictions only decide how fast a quartile is found, never its value:
// every quartile is the exact order statistic.
//
// Few values (a periodic sweep): each bin evaluates all of them, counts those below a bracket and selects the
// quartile among those inside it. The bracket is spanned by the values of the pieces that stood a few ranks
// below and above the quartile in the bin before, so it follows the quartile however the values jitter.
//
// Many values (noise): each quartile follows a straight path with a guard band around it. A piece is certified
// below or above the band for as many bins as its line cannot come near it, and is looked at again only when
// that certificate runs out; only the pieces near the band are evaluated bin by bin. When the quartile leaves
// the band, all values of that bin decide it and the band starts afresh from there.
class SpreadSweep
{
public:
    explicit SpreadSweep (const std::vector<Piece>& allPieces)
        : pieces (allPieces), startOffset (fitGridSize + 1, 0), endOffset (fitGridSize + 1, 0),
          endOrder (allPieces.size(), 0), pieceOf (allPieces.size(), 0), position (allPieces.size(), 0)
    {
        // Pieces are numbered in the order the sweep meets them (by first bin), so it reads them in sequence.
        for (const Piece& p : allPieces)
        {
            ++startOffset[static_cast<std::size_t> (p.first) + 1];
            ++endOffset[static_cast<std::size_t> (p.last) + 1];
        }
        for (std::size_t c = 1; c < startOffset.size(); ++c)
        {
            startOffset[c] += startOffset[c - 1];
            endOffset[c] += endOffset[c - 1];
        }
        std::vector<std::size_t> startFill (startOffset.begin(), startOffset.end() - 1);
        std::vector<std::size_t> endFill (endOffset.begin(), endOffset.end() - 1);
        for (std::size_t k = 0; k < allPieces.size(); ++k)
        {
            const Piece& p = allPieces[k];
            const std::size_t slot = startFill[static_cast<std::size_t> (p.first)]++;
            pieceOf[slot] = static_cast<std::uint32_t> (k);
            endOrder[endFill[static_cast<std::size_t> (p.last)]++] = slot;
        }
    }

    // Spread of bin c; bins must come in ascending order, each once.
    double spreadAt (int c)
    {
        const auto bin = static_cast<std::size_t> (c);
        const double g = gridAbscissae()[bin];
        for (std::size_t slot = startOffset[bin]; slot < startOffset[bin + 1]; ++slot)
            add (slot, c, g);

        const std::size_t m = active.size();
        double spread = 0.0;
        if (missingActive > 0 || m < trackMinimum)
        {
            for (Tracker& t : trackers)
                t.valid = false;
            spread = missingActive > 0 ? withMissingValues (g) : fromAllValues (g, c);
        }
        else
        {
            for (Tracker& t : trackers)
                if (t.valid)
                    takeEvents (t, c);
            const std::size_t rank[2] = {m / 4, (3 * m) / 4};
            double value[2] = {};
            bool evaluated = false;
            for (std::size_t q = 0; q < 2; ++q)
            {
                if (!(trackers[q].valid && scan (trackers[q], c, g, rank[q], value[q])))
                {
                    if (!evaluated)
                        evaluate (g);
                    evaluated = true;
                    value[q] = selectRank (trackers[q], c, rank[q]);
                    record (quartiles[q], c, value[q]);
                    reset (trackers[q], quartiles[q], c, value[q]);
                    continue;
                }
                record (quartiles[q], c, value[q]);
            }
            for (Neighbours& nb : neighbours)
                nb.valid = false;
            spread = value[1] - value[0];
        }

        for (std::size_t e = endOffset[bin]; e < endOffset[bin + 1]; ++e)
            remove (endOrder[e]);
        return spread;
    }

private:
    static constexpr double gridStep = 2.0 / static_cast<double> (fitGridLastBin);

    // The fewest values for which the tracked bands pay off.
    static constexpr std::size_t trackMinimum = 4096;

    // Quartiles kept for the slope of a new path.
    static constexpr int historyLength = 32;

    // A certificate shorter than this many bins leaves the piece near the band.
    static constexpr int minimumHold = 2;

    // Bins between two certifications of the near pieces that left the band.
    static constexpr int tidyInterval = 4;

    enum class Zone : std::uint8_t
    {
        below,
        near,
        above
    };

    // The exact quartiles of the recent bins, for predictions.
    struct History
    {
        std::array<double, historyLength> value{};
        int lastBin = -2;
        int run = 0; // consecutive bins recorded, up to historyLength

        // Least-squares slope per bin through the recent quartiles; 0 with fewer than two.
        double slope() const
        {
            if (run < 2)
                return 0.0;
            double meanOffset = 0.0, meanValue = 0.0;
            for (int k = 0; k < run; ++k)
            {
                meanOffset -= k;
                meanValue += at (k);
            }
            meanOffset /= run;
            meanValue /= run;
            double sxx = 0.0, sxy = 0.0;
            for (int k = 0; k < run; ++k)
            {
                const double offset = -k - meanOffset;
                sxx += offset * offset;
                sxy += offset * (at (k) - meanValue);
            }
            return sxy / sxx;
        }

        double at (int k) const { return value[static_cast<std::size_t> ((lastBin - k) % historyLength)]; }
    };

    // The pieces a few ranks below and above a quartile in the last bin, whose values bracket it in the next.
    struct Neighbours
    {
        bool valid = false;
        std::size_t lowSlot = 0, highSlot = 0;
        std::size_t reach = 8; // ranks between the quartile and each neighbour
        int hits = 0;
    };

    // The pieces near a band, with copies of their lines so that a scan reads them in sequence, and the place of
    // every slot in it.
    struct NearList
    {
        std::vector<std::size_t> slot, place;
        std::vector<double> x0, dx, y0, dy;

        std::size_t size() const { return slot.size(); }

        void push (std::size_t s, double px0, double pdx, double py0, double pdy)
        {
            place[s] = slot.size();
            slot.push_back (s);
            x0.push_back (px0);
            dx.push_back (pdx);
            y0.push_back (py0);
            dy.push_back (pdy);
        }

        void removeAt (std::size_t i)
        {
            place[slot.back()] = i;
            slot[i] = slot.back();
            x0[i] = x0.back();
            dx[i] = dx.back();
            y0[i] = y0.back();
            dy[i] = dy.back();
            slot.pop_back();
            x0.pop_back();
            dx.pop_back();
            y0.pop_back();
            dy.pop_back();
        }

        void clear()
        {
            slot.clear();
            x0.clear();
            dx.clear();
            y0.clear();
            dy.clear();
        }
    };

    // One quartile's band: the path start + step * (c - origin) with guards below and above it.
    struct Tracker
    {
        bool valid = false;
        int origin = 0;
        double start = 0.0, step = 0.0;
        double lowGuard = 0.0, highGuard = 0.0;
        std::size_t below = 0; // pieces certified below the band
        std::size_t target = 128;
        bool failed = false;
        double lastValue = 0.0, lastStep = 0.0; // the quartile in the last bin and its step to it
        int lastBin = -2;
        double reach = 0.0; // half width of the bracket around the predicted quartile
        int hits = 0;
        std::size_t scanned = 0; // near pieces evaluated since the band started
        std::vector<Zone> zone;
        NearList near;
        std::vector<int> head, eventNext;
        std::vector<std::size_t> eventSlot;

        double path (int c) const { return start + step * static_cast<double> (c - origin); }
    };

    // A value with the active index of its piece.
    struct Candidate
    {
        double value;
        std::size_t index;
    };

    // A piece as the line y0 + (g - x0) / dx * dy over its bins, with its slope per bin (0 when not finite).
    struct Line
    {
        double x0 = 0.0, dx = 1.0, y0 = 0.0, dy = 0.0;
        double slope = 0.0, steepness = 0.0; // per bin, and the absolute slope per unit of x
        int last = 0;
        bool miss = false, unsafe = false;
    };

    Line lineOf (std::size_t slot) const
    {
        const Piece& p = pieces[pieceOf[slot]];
        Line line;
        const double width = p.x1 - p.x0;
        line.y0 = p.y0;
        line.last = p.last;
        line.miss = p.mayMiss();
        if (!isVertical (width))
        {
            // A vertical piece keeps x0 = 0, dx = 1, dy = 0: y0 + (g - 0) / 1 * 0 is y0 up to the sign of a
            // zero, which no order statistic sees.
            line.x0 = p.x0;
            line.dx = width;
            line.dy = p.y1 - p.y0;
        }
        const double steepness = line.dy / line.dx;
        line.steepness = std::isfinite (steepness) ? std::abs (steepness) : 0.0;
        line.slope = std::isfinite (steepness) ? steepness * gridStep : 0.0;
        line.unsafe = !fusedQuotientSafe (line.x0, line.dx, line.y0, line.dy);
        return line;
    }

    int lastOf (std::size_t slot) const { return pieces[pieceOf[slot]].last; }

    void add (std::size_t slot, int c, double g)
    {
        position[slot] = active.size();
        active.push_back (slot);
        const Line line = lineOf (slot);
        x0.push_back (line.x0);
        dx.push_back (line.dx);
        y0.push_back (line.y0);
        dy.push_back (line.dy);
        inverse.push_back (1.0 / line.dx);
        activeSlope.push_back (line.slope);
        activeScale.push_back (std::abs (line.dy) + 1e-2 * line.steepness);
        activeLast.push_back (line.last);
        missingActive += line.miss ? 1 : 0;
        unsafeActive += line.unsafe ? 1 : 0;
        for (Tracker& t : trackers)
            if (t.valid)
                place (t, slot, c, lineValue (line.x0, line.dx, line.y0, line.dy, g));
    }

    void remove (std::size_t slot)
    {
        const std::size_t at = position[slot];
        const std::size_t lastAt = active.size() - 1;
        const std::size_t moved = active[lastAt];
        active[at] = moved;
        x0[at] = x0[lastAt];
        dx[at] = dx[lastAt];
        y0[at] = y0[lastAt];
        dy[at] = dy[lastAt];
        inverse[at] = inverse[lastAt];
        activeSlope[at] = activeSlope[lastAt];
        activeScale[at] = activeScale[lastAt];
        activeLast[at] = activeLast[lastAt];
        position[moved] = at;
        active.pop_back();
        x0.pop_back();
        dx.pop_back();
        y0.pop_back();
        dy.pop_back();
        inverse.pop_back();
        activeSlope.pop_back();
        activeScale.pop_back();
        activeLast.pop_back();
        const Line line = lineOf (slot);
        missingActive -= line.miss ? 1 : 0;
        unsafeActive -= line.unsafe ? 1 : 0;
        for (Tracker& t : trackers)
        {
            if (!t.valid)
                continue;
            if (t.zone[slot] == Zone::below)
                --t.below;
            else if (t.zone[slot] == Zone::near)
                t.near.removeAt (t.near.place[slot]);
            t.zone[slot] = Zone::above;
        }
    }

    void evaluate (double g)
    {
        static const EvaluateKernel evaluateFused = fusedEvaluateKernel();
        values.resize (active.size());
        const EvaluateKernel kernel = unsafeActive == 0 ? evaluateFused : evaluateDividing;
        kernel (values.data(), active.size(), x0.data(), dx.data(), inverse.data(), y0.data(), dy.data(), g);
    }

    // Sorts a piece into below, near or above the band from bin c on, from its value v at c. The piece and the
    // path are both lines, so their distance is extreme at the ends of any stretch of bins; the slack (far above
    // the rounding of these few operations and of the piece's own values) keeps the certificates safe.
    void place (Tracker& t, std::size_t slot, int c, double v)
    {
        int until = 0;
        const Zone z = classify (t, slot, c, v, until);
        t.zone[slot] = z;
        if (z == Zone::near)
        {
            pushNear (t, slot);
            return;
        }
        if (z == Zone::below)
            ++t.below;
        if (until < lastOf (slot))
            schedule (t, slot, until + 1);
    }

    Zone classify (const Tracker& t, std::size_t slot, int c, double v, int& until) const
    {
        const double p = t.path (c);
        const double d = v - p;
        const Line line = lineOf (slot);
        const double slope = line.slope;
        const double drift = slope - t.step;
        const int last = line.last;
        const double binsLeft = static_cast<double> (last - c);
        const double slack = 1e-12 * (std::abs (v) + std::abs (p) + t.lowGuard + t.highGuard + std::abs (line.dy) +
                                      1e-2 * line.steepness + (std::abs (drift) + std::abs (slope)) * binsLeft +
                                      std::abs (t.step) * (binsLeft + static_cast<double> (c - t.origin))) +
                             1e-300;
        if (!(std::isfinite (d) && std::isfinite (slack)))
            return Zone::near;
        double room = 0.0, approach = 0.0;
        Zone z = Zone::near;
        if (d < -t.lowGuard - slack)
        {
            room = -t.lowGuard - slack - d;
            approach = drift;
            z = Zone::below;
        }
        else if (d > t.highGuard + slack)
        {
            room = d - t.highGuard - slack;
            approach = -drift;
            z = Zone::above;
        }
        else
            return Zone::near;
        if (approach <= 0.0 || room >= approach * binsLeft)
            until = last;
        else
            until = c + static_cast<int> (room / approach);
        if (until < last && until < c + minimumHold)
            return Zone::near;
        return z;
    }

    void pushNear (Tracker& t, std::size_t slot)
    {
        const Line line = lineOf (slot);
        t.near.push (slot, line.x0, line.dx, line.y0, line.dy);
    }

    void schedule (Tracker& t, std::size_t slot, int bin)
    {
        t.eventSlot.push_back (slot);
        t.eventNext.push_back (t.head[static_cast<std::size_t> (bin)]);
        t.head[static_cast<std::size_t> (bin)] = static_cast<int> (t.eventSlot.size() - 1);
    }

    // Pieces whose certificates ran out at bin c come near the band.
    void takeEvents (Tracker& t, int c)
    {
        for (int e = t.head[static_cast<std::size_t> (c)]; e >= 0; e = t.eventNext[static_cast<std::size_t> (e)])
        {
            const std::size_t slot = t.eventSlot[static_cast<std::size_t> (e)];
            if (t.zone[slot] == Zone::below)
                --t.below;
            t.zone[slot] = Zone::near;
            pushNear (t, slot);
        }
        t.head[static_cast<std::size_t> (c)] = -1;
    }

    // The rank's value when the band holds it. Pieces certified below the band are counted, near ones evaluated:
    // the quartile is first sought within a bracket around its prediction, then within the whole band. Every few
    // bins, near pieces that have left the band for a while are certified again.
    bool scan (Tracker& t, int c, double g, std::size_t rank, double& value)
    {
        const double p = t.path (c);
        const double lo = p - t.lowGuard;
        const double hi = p + t.highGuard;
        NearList& near = t.near;
        const std::size_t n = near.size();
        t.scanned += n;
        nearValues.resize (n);
        evaluatePlain (nearValues.data(), n, near.x0.data(), near.dx.data(), near.y0.data(), near.dy.data(), g);

        const double guess = t.lastBin == c - 1 ? t.lastValue + t.lastStep : p;
        const double innerLo = std::max (lo, guess - t.reach);
        const double innerHi = std::min (hi, guess + t.reach);
        bool found = false;
        if (innerLo <= innerHi)
            found = selectWithin (innerLo, innerHi, t.below, rank, value);
        if (found)
        {
            if (++t.hits >= 16)
            {
                t.reach *= 0.75;
                t.hits = 0;
            }
        }
        else
        {
            t.reach = 2.0 * t.reach + 1e-12 * (1.0 + std::abs (guess));
            t.hits = 0;
            found = selectWithin (lo, hi, t.below, rank, value);
        }
        if (found)
        {
            t.lastStep = t.lastBin == c - 1 ? value - t.lastValue : t.step;
            t.lastValue = value;
            t.lastBin = c;
        }
        if (c % tidyInterval == 0)
            tidy (t, c, lo, hi);
        if (!found)
            t.failed = true;
        return found;
    }

    // The rank's value when it lies within [lo, hi] of a band: the near values below lo are counted with the
    // pieces certified below, those within collected.
    bool selectWithin (double lo, double hi, std::size_t certifiedBelow, std::size_t rank, double& value)
    {
        const std::size_t n = nearValues.size();
        inside.resize (n);
        std::size_t below = certifiedBelow, count = 0;
        for (std::size_t i = 0; i < n; ++i)
        {
            const double v = nearValues[i];
            const std::size_t under = v < lo, within = v <= hi;
            below += under;
            inside[count] = v;
            count += within & (under ^ 1u);
        }
        if (rank < below || rank - below >= count)
            return false;
        const auto at = static_cast<std::ptrdiff_t> (rank - below);
        std::nth_element (inside.begin(), inside.begin() + at, inside.begin() + static_cast<std::ptrdiff_t> (count));
        value = inside[static_cast<std::size_t> (at)];
        return true;
    }

    // Certifies near pieces outside the band [lo, hi] of bin c where they stay out for a while.
    void tidy (Tracker& t, int c, double lo, double hi)
    {
        NearList& near = t.near;
        for (std::size_t i = near.size(); i-- > 0;)
        {
            const double v = nearValues[i];
            if (v >= lo && v <= hi)
                continue;
            const std::size_t slot = near.slot[i];
            int until = 0;
            const Zone z = classify (t, slot, c, v, until);
            if (z == Zone::near)
                continue;
            t.zone[slot] = z;
            if (z == Zone::below)
                ++t.below;
            if (until < lastOf (slot))
                schedule (t, slot, until + 1);
            nearValues[i] = nearValues[near.size() - 1];
            near.removeAt (i);
        }
    }

    // The rank's value among all evaluated values: first within a bracket around the band's path, then plainly.
    double selectRank (const Tracker& t, int c, std::size_t rank)
    {
        const std::size_t m = values.size();
        if (t.valid)
        {
            const double p = t.path (c);
            const double reach = 4.0 * std::max (t.lowGuard, t.highGuard);
            const double lo = p - reach, hi = p + reach;
            std::size_t below = 0;
            inside.resize (m);
            std::size_t count = 0;
            for (std::size_t i = 0; i < m; ++i)
            {
                const double v = values[i];
                const std::size_t under = v < lo, within = v <= hi;
                below += under;
                inside[count] = v;
                count += within & (under ^ 1u);
            }
            if (rank >= below && rank - below < count)
            {
                const auto at = static_cast<std::ptrdiff_t> (rank - below);
                std::nth_element (inside.begin(), inside.begin() + at,
                                  inside.begin() + static_cast<std::ptrdiff_t> (count));
                return inside[static_cast<std::size_t> (at)];
            }
        }
        inside.assign (values.begin(), values.end());
        std::nth_element (inside.begin(), inside.begin() + static_cast<std::ptrdiff_t> (rank), inside.end());
        return inside[rank];
    }

    // Starts a band at bin c through the quartile's value, with guards that hold about `target` values on each
    // side (judged from a sample) and a path along the recent quartiles.
    void reset (Tracker& t, const History& h, int c, double value)
    {
        if (t.valid && t.failed)
        {
            // Balance the work of a band's scans against that of placing all pieces anew.
            const double placing = static_cast<double> (values.size());
            if (static_cast<double> (t.scanned) < 2.0 * placing)
                t.target = std::min<std::size_t> (t.target * 2, 8192);
            else if (static_cast<double> (t.scanned) > 8.0 * placing)
                t.target = std::max<std::size_t> (t.target / 2, 16);
        }
        t.scanned = 0;
        t.failed = false;
        t.valid = false;
        if (!std::isfinite (value))
            return;
        if (t.zone.empty())
        {
            t.zone.assign (pieceOf.size(), Zone::near);
            t.near.place.assign (pieceOf.size(), 0);
            t.head.assign (fitGridSize + 1, -1);
        }
        const std::size_t m = values.size();
        const std::size_t stride = std::max<std::size_t> (1, m / 4096);
        sample.clear();
        for (std::size_t i = 0; i < m; i += stride)
            sample.push_back (values[i]);
        // The sample's k-th value below and above the quartile.
        const auto k = static_cast<std::ptrdiff_t> (std::max<std::size_t> (1, t.target / stride));
        const auto split = std::partition (sample.begin(), sample.end(), [value] (double v) { return v < value; });
        const auto lower = std::max (sample.begin(), split - k);
        const auto upper = std::min (sample.end() - 1, split + k);
        double lowReach = 0.0, highReach = 0.0;
        if (lower < split)
        {
            std::nth_element (sample.begin(), lower, split);
            lowReach = value - *lower;
        }
        if (upper >= split && split != sample.end())
        {
            std::nth_element (split, upper, sample.end());
            highReach = *upper - value;
        }
        t.step = h.slope();
        if (!std::isfinite (t.step))
            t.step = 0.0;
        const double guard = std::max ({lowReach, highReach, 1e-12 * (1.0 + std::abs (value))});
        t.lowGuard = guard;
        t.highGuard = guard;
        if (!(std::isfinite (t.lowGuard) && std::isfinite (t.highGuard)))
            return;
        t.start = value;
        t.origin = c;
        t.valid = true;
        t.lastValue = value;
        t.lastStep = t.step;
        t.lastBin = c;
        t.reach = 0.25 * (t.lowGuard + t.highGuard);
        t.hits = 0;
        t.below = 0;
        t.near.clear();
        std::fill (t.head.begin() + c, t.head.end(), -1);
        t.eventSlot.clear();
        t.eventNext.clear();
        placeAll (t, c);
    }

    // place() for every active piece at the band's first bin, the arithmetic done for all pieces at once.
    void placeAll (Tracker& t, int c)
    {
        const std::size_t m = values.size();
        holds.resize (m);
        sides.resize (m);
        const double p = t.start;
        const double base = std::abs (p) + t.lowGuard + t.highGuard;
        const double stepSize = std::abs (t.step);
        for (std::size_t i = 0; i < m; ++i)
        {
            const double v = values[i];
            const double d = v - p;
            const double slope = activeSlope[i];
            const double drift = slope - t.step;
            const double binsLeft = static_cast<double> (activeLast[i] - c);
            const double slack = 1e-12 * (std::abs (v) + base + activeScale[i] +
                                          (std::abs (drift) + std::abs (slope) + stepSize) * binsLeft) +
                                 1e-300;
            const double roomBelow = -t.lowGuard - slack - d;
            const double roomAbove = d - t.highGuard - slack;
            // At most one room is positive: the side the piece is certified on.
            // Written without branches: a piece that does not approach gets a ratio far beyond binsLeft.
            const bool belowSide = roomBelow > roomAbove;
            const double room = std::max (roomBelow, roomAbove);
            const double approach = drift * static_cast<double> (2 * static_cast<int> (belowSide) - 1);
            const double ratio = room / std::max (approach, 1e-300);
            const double held = ratio < binsLeft ? ratio : binsLeft;
            holds[i] = held > 0.0 ? held : 0.0;
            sides[i] = static_cast<std::uint8_t> (static_cast<int> (room > 0.0) * (2 - static_cast<int> (belowSide)));
        }
        // Sides 0, 1 and 2 are near, below and above. Every certified piece gets an event, those certified for
        // the rest of their stretch one past the grid, which is never reached.
        constexpr Zone zoneOfSide[3] = {Zone::near, Zone::below, Zone::above};
        for (std::size_t i = 0; i < m; ++i)
        {
            const std::size_t slot = active[i];
            const int last = activeLast[i];
            const int until = c + static_cast<int> (holds[i]);
            std::uint8_t side = sides[i];
            if (until < last && until < c + minimumHold)
                side = 0;
            t.zone[slot] = zoneOfSide[side];
            if (side == 0)
            {
                pushNear (t, slot);
                continue;
            }
            t.below += side == 1 ? 1 : 0;
            schedule (t, slot, until < last ? until + 1 : fitGridSize);
        }
    }

    void record (History& h, int c, double value)
    {
        if (!std::isfinite (value))
        {
            h.run = 0;
            h.lastBin = -2;
            return;
        }
        h.run = c == h.lastBin + 1 ? std::min (h.run + 1, historyLength) : 1;
        h.lastBin = c;
        h.value[static_cast<std::size_t> (c % historyLength)] = value;
    }

    // Spread with pieces of non-finite coordinates active: their NaN values are left out.
    double withMissingValues (double g)
    {
        evaluate (g);
        values.erase (std::remove_if (values.begin(), values.end(), [] (double v) { return std::isnan (v); }),
                      values.end());
        for (Neighbours& nb : neighbours)
            nb.valid = false;
        for (History& h : quartiles)
            h.run = 0;
        return plainSpread (values.data(), values.size());
    }

    // Spread from all values of the bin, each quartile first sought between the values of its neighbours.
    double fromAllValues (double g, int c)
    {
        evaluate (g);
        const std::size_t m = values.size();
        if (m < 4)
        {
            for (Neighbours& nb : neighbours)
                nb.valid = false;
            return plainSpread (values.data(), m);
        }
        const std::size_t rank[2] = {m / 4, (3 * m) / 4};
        double lo[2], hi[2];
        bool bracketed[2];
        for (std::size_t q = 0; q < 2; ++q)
        {
            const Neighbours& nb = neighbours[q];
            bracketed[q] = nb.valid && lastOf (nb.lowSlot) >= c && lastOf (nb.highSlot) >= c;
            lo[q] = std::numeric_limits<double>::infinity();
            hi[q] = -std::numeric_limits<double>::infinity();
            if (bracketed[q])
            {
                const double a = values[position[nb.lowSlot]];
                const double b = values[position[nb.highSlot]];
                lo[q] = std::min (a, b);
                hi[q] = std::max (a, b);
            }
        }

        // Free of branches: every value is written, the ends advance only for those inside.
        bracket[0].resize (m);
        bracket[1].resize (m);
        Candidate* insideLower = bracket[0].data();
        Candidate* insideUpper = bracket[1].data();
        const double lo0 = lo[0], hi0 = hi[0], lo1 = lo[1], hi1 = hi[1];
        std::size_t below0 = 0, count0 = 0, below1 = 0, count1 = 0;
        for (std::size_t i = 0; i < m; ++i)
        {
            const double v = values[i];
            const std::size_t under0 = v < lo0, within0 = v <= hi0;
            const std::size_t under1 = v < lo1, within1 = v <= hi1;
            below0 += under0;
            below1 += under1;
            insideLower[count0] = {v, i};
            count0 += within0 & (under0 ^ 1u);
            insideUpper[count1] = {v, i};
            count1 += within1 & (under1 ^ 1u);
        }
        const std::size_t below[2] = {below0, below1}, count[2] = {count0, count1};
        double value[2];
        for (std::size_t q = 0; q < 2; ++q)
        {
            Neighbours& nb = neighbours[q];
            Candidate* first = bracket[q].data();
            std::size_t n = count[q], r = rank[q] - below[q];
            if (rank[q] < below[q] || rank[q] - below[q] >= count[q])
            {
                // The bracket missed: select among all values and widen the next one.
                if (bracketed[q])
                    nb.reach = std::min<std::size_t> (nb.reach * 2, std::max<std::size_t> (m / 8, 1));
                nb.hits = 0;
                for (std::size_t i = 0; i < m; ++i)
                    first[i] = {values[i], i};
                n = m;
                r = rank[q];
            }
            else if (++nb.hits >= 32 && nb.reach > 2)
            {
                nb.reach = nb.reach * 3 / 4;
                nb.hits = 0;
            }
            value[q] = selectCandidates (first, n, r, nb);
            record (quartiles[q], c, value[q]);
        }
        return value[1] - value[0];
    }

    // The r-th smallest of n candidates; notes the pieces `reach` ranks below and above it (within the
    // candidates) as the next bin's bracket.
    double selectCandidates (Candidate* first, std::size_t n, std::size_t r, Neighbours& nb)
    {
        auto byValue = [] (const Candidate& a, const Candidate& b) { return a.value < b.value; };
        const std::size_t lowRank = r >= nb.reach ? r - nb.reach : 0;
        const std::size_t highRank = std::min (r + nb.reach, n - 1);
        std::nth_element (first, first + r, first + n, byValue);
        if (lowRank < r)
            std::nth_element (first, first + lowRank, first + r, byValue);
        if (highRank > r)
            std::nth_element (first + r + 1, first + highRank, first + n, byValue);
        const double value = first[r].value;
        nb.lowSlot = active[first[lowRank].index];
        nb.highSlot = active[first[highRank].index];
        nb.valid = std::isfinite (value);
        return value;
    }

    const std::vector<Piece>& pieces;
    std::vector<std::size_t> startOffset, endOffset, endOrder;
    std::vector<std::uint32_t> pieceOf; // the piece of every slot
    std::vector<std::size_t> position, active;
    std::vector<double> x0, dx, inverse, y0, dy, nearValues, activeSlope, activeScale, values, inside, sample, holds;
    std::vector<std::uint8_t> sides;
    std::vector<int> activeLast;
    std::vector<Candidate> bracket[2];
    int missingActive = 0;
    int unsafeActive = 0;
    History quartiles[2];
    Neighbours neighbours[2];
    Tracker trackers[2];
};

} // namespace

std::vector<RunSegment> findMonotonicRuns (const std::vector<double>& x, std::uint64_t minLength, double deadBand)
{
    std::vector<RunSegment> runs;
    const std::size_t n = x.size();
    if (n < 2)
        return runs;

    int direction = 0;
    std::size_t start = 0;
    double minX = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    auto include = [&] (double v)
    {
        if (std::isnan (v))
            return;
        minX = std::min (minX, v);
        maxX = std::max (maxX, v);
    };
    auto append = [&] (std::size_t end)
    {
        if (static_cast<std::uint64_t> (end - start + 1) >= minLength)
            runs.push_back (
                {static_cast<std::int64_t> (start), static_cast<std::int64_t> (end), direction > 0, minX, maxX});
    };

    include (x[0]);
    for (std::size_t i = 0; i + 1 < n; ++i)
    {
        const double step = x[i + 1] - x[i];
        const int c = step > deadBand ? 1 : (step < -deadBand ? -1 : 0);
        if (direction == 0)
        {
            direction = c;
        }
        else if (c != 0 && c != direction)
        {
            append (i);
            direction = c;
            start = i;
            minX = std::numeric_limits<double>::infinity();
            maxX = -std::numeric_limits<double>::infinity();
            include (x[i]);
        }
        include (x[i + 1]);
    }
    if (direction != 0)
        append (n - 1);
    return runs;
}

std::vector<double> resampleRun (const std::vector<double>& x, const std::vector<double>& y, const RunSegment& run)
{
    std::vector<double> curve (fitGridSize, noValue);
    std::vector<Piece> pieces;
    appendRunPieces (x, y, run, pieces);
    for (const Piece& p : pieces)
    {
        const auto first = static_cast<std::size_t> (p.first);
        pieceValues (p, gridAbscissae().data() + first, static_cast<std::size_t> (p.last - p.first + 1),
                     curve.data() + first);
    }
    return curve;
}

SweepResult combineRunCurves (const std::vector<std::vector<double>>& curves, const std::vector<RunSegment>& runs)
{
    SweepResult result{std::vector<double> (fitGridSize, noValue), std::vector<double> (fitGridSize, 0.0),
                       std::vector<std::int32_t> (fitGridSize, 0)};
    const std::size_t count = std::min (curves.size(), runs.size());
    std::vector<double> values;
    values.reserve (count);

    for (std::size_t b = 0; b < static_cast<std::size_t> (fitGridSize); ++b)
    {
        values.clear();
        double risingSum = 0.0, fallingSum = 0.0;
        std::int32_t risingCount = 0, fallingCount = 0;
        for (std::size_t j = 0; j < count; ++j)
        {
            if (b >= curves[j].size())
                continue;
            const double v = curves[j][b];
            if (std::isnan (v))
                continue;
            values.push_back (v);
            if (runs[j].rising)
            {
                risingSum += v;
                ++risingCount;
            }
            else
            {
                fallingSum += v;
                ++fallingCount;
            }
        }
        result.counts[b] = risingCount + fallingCount;
        if (risingCount > 0 && fallingCount > 0)
            result.curve[b] = (fallingSum / fallingCount + risingSum / risingCount) * 0.5;
        else if (risingCount > 0)
            result.curve[b] = risingSum / risingCount;
        else if (fallingCount > 0)
            result.curve[b] = fallingSum / fallingCount;
        result.spread[b] = plainSpread (values.data(), values.size());
    }
    return result;
}

std::optional<CurveEstimate> fitMean (const std::vector<double>& x, const std::vector<double>& y)
{
    const std::vector<RunSegment> runs = findMonotonicRuns (x, meanMinRunLength, runDeadBand);
    if (runs.empty() || x.size() != y.size())
        return std::nullopt;

    // Per-run curves are never formed: each run is kept as its pieces, at most two per sample pair.
    std::vector<Piece> pieces;
    std::vector<std::size_t> runStart (runs.size() + 1, 0);
    for (std::size_t j = 0; j < runs.size(); ++j)
    {
        runStart[j] = pieces.size();
        appendRunPieces (x, y, runs[j], pieces);
    }
    runStart[runs.size()] = pieces.size();

    // Sums and counts, run by run in run order, as over whole run curves. A piece of finite coordinates gives
    // every bin of its stretch a value; its count is added as a step at both ends.
    static const AddLineKernel addLine = fusedAddLineKernel();
    const auto& grid = gridAbscissae();
    std::vector<double> risingSum (fitGridSize, 0.0), fallingSum (fitGridSize, 0.0);
    std::vector<std::int32_t> risingStep (fitGridSize + 1, 0), fallingStep (fitGridSize + 1, 0);
    std::vector<double> scratch (sumTile);
    // Tile by tile, so that the sums and abscissae being added to stay in the fastest cache.
    for (int tileFirst = 0; tileFirst < fitGridSize; tileFirst += sumTile)
    {
        const int tileLast = std::min (tileFirst + sumTile, fitGridSize) - 1;
        for (std::size_t j = 0; j < runs.size(); ++j)
        {
            double* sums = runs[j].rising ? risingSum.data() : fallingSum.data();
            std::int32_t* steps = runs[j].rising ? risingStep.data() : fallingStep.data();
            for (std::size_t k = runStart[j]; k < runStart[j + 1]; ++k)
            {
                const Piece& piece = pieces[k];
                if (piece.last < tileFirst || piece.first > tileLast)
                    continue;
                const auto first = static_cast<std::size_t> (std::max (piece.first, tileFirst));
                const auto count = static_cast<std::size_t> (std::min (piece.last, tileLast)) - first + 1;
                double* binSums = sums + first;
                const double* xc = grid.data() + first;
                const double dx = piece.x1 - piece.x0;
                const double dy = piece.y1 - piece.y0;
                if (!piece.mayMiss())
                {
                    if (isVertical (dx))
                        for (std::size_t i = 0; i < count; ++i)
                            binSums[i] += piece.y0;
                    else if (fusedQuotientSafe (piece.x0, dx, piece.y0, dy))
                        addLine (binSums, xc, count, piece.x0, dx, piece.y0, dy);
                    else
                        addLinePlain (binSums, xc, count, piece.x0, dx, piece.y0, dy);
                    continue;
                }
                pieceValues (piece, xc, count, scratch.data());
                for (std::size_t i = 0; i < count; ++i)
                {
                    if (std::isnan (scratch[i]))
                        continue;
                    binSums[i] += scratch[i];
                    ++steps[first + i];
                    --steps[first + i + 1];
                }
            }
        }
    }
    for (std::size_t j = 0; j < runs.size(); ++j)
    {
        std::int32_t* steps = runs[j].rising ? risingStep.data() : fallingStep.data();
        for (std::size_t k = runStart[j]; k < runStart[j + 1]; ++k)
            if (!pieces[k].mayMiss())
            {
                ++steps[static_cast<std::size_t> (pieces[k].first)];
                --steps[static_cast<std::size_t> (pieces[k].last) + 1];
            }
    }
    std::vector<std::int32_t> risingCount (fitGridSize, 0), fallingCount (fitGridSize, 0);
    std::int32_t risingOpen = 0, fallingOpen = 0;
    for (std::size_t c = 0; c < static_cast<std::size_t> (fitGridSize); ++c)
    {
        risingOpen += risingStep[c];
        fallingOpen += fallingStep[c];
        risingCount[c] = risingOpen;
        fallingCount[c] = fallingOpen;
    }

    CurveEstimate estimate{std::vector<double> (fitGridSize, noValue), std::vector<double> (fitGridSize, 0.0),
                           static_cast<std::int32_t> (runs.size())};
    for (std::size_t c = 0; c < static_cast<std::size_t> (fitGridSize); ++c)
    {
        const std::int32_t rising = risingCount[c];
        const std::int32_t falling = fallingCount[c];
        if (rising > 0 && falling > 0)
            estimate.curve[c] = (fallingSum[c] / falling + risingSum[c] / rising) * 0.5;
        else if (rising > 0)
            estimate.curve[c] = risingSum[c] / rising;
        else if (falling > 0)
            estimate.curve[c] = fallingSum[c] / falling;
    }
    if (!curveHasValue (estimate.curve))
        return std::nullopt;

    // Spreads, bin by bin in ascending order.
    SpreadSweep sweep (pieces);
    for (int c = 0; c < fitGridSize; ++c)
        estimate.spread[static_cast<std::size_t> (c)] = sweep.spreadAt (c);
    return estimate;
}
