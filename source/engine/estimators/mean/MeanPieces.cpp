#include "engine/estimators/mean/MeanPieces.h"

#include <algorithm>
#include <cmath>

namespace mean_internal
{
namespace
{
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
} // namespace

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
} // namespace mean_internal
