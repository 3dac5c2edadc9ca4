#include "engine/MeanEstimator.h"

#include "engine/QuartileSpread.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace
{
constexpr double runDeadBand = 0.0001;
constexpr std::uint64_t meanMinRunLength = 2;

// Run values held at once while the spread is computed: 2 Mi doubles (16 MiB), whatever the number of runs.
constexpr std::int64_t valueBudget = std::int64_t{1} << 21;

// Bins per block at most: every run writes one value to each bin of a block, and the write positions of this
// many bins stay in the first-level cache.
constexpr int blockBinLimit = 256;

const double noValue = std::numeric_limits<double>::quiet_NaN();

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

// Value of the pair (x0, y0)-(x1, y1) at the abscissa xc: linear interpolation, or y0 for a vertical pair.
inline double pairValue (double xc, double x0, double x1, double y0, double y1)
{
    const double dx = x1 - x0;
    return std::abs (dx) < 1e-12 ? y0 : y0 + (xc - x0) / dx * (y1 - y0);
}

// pairValue at count consecutive abscissae.
void pairValues (const double* xc, std::size_t count, double x0, double x1, double y0, double y1, double* out)
{
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    if (std::abs (dx) < 1e-12)
    {
        std::fill (out, out + count, y0);
        return;
    }
    for (std::size_t k = 0; k < count; ++k)
        out[k] = y0 + (xc[k] - x0) / dx * dy;
}

// Resamples one run onto the bins [from, to] of the fit grid; out[c - from] receives the value of bin c or NaN.
// Same result as searching, for every bin, the earliest pair of the run whose closed interval holds the bin's
// abscissa (see walkRunPath), followed by the checks of the run's end samples for bins that no pair holds.
void resampleRunInto (const std::vector<double>& x, const std::vector<double>& y, const RunSegment& run, int from,
                      int to, double* out, std::vector<std::uint8_t>& assigned)
{
    const auto width = static_cast<std::size_t> (to - from + 1);
    std::fill (out, out + width, noValue);
    if (!runIsUsable (x, y, run))
        return;

    const auto& grid = gridAbscissae();
    const BinRange allowed = binsWithin (grid, run.minX, run.maxX);
    const int a = std::max (from, allowed.first);
    const int b = std::min (to, allowed.last);
    if (a > b)
        return;

    const auto start = static_cast<std::size_t> (run.start);
    const auto end = static_cast<std::size_t> (run.end);
    assigned.assign (width, 0);
    walkRunPath (x, y, start, end, a, b,
                 [&] (int c0, int c1, double x0, double x1, double y0, double y1)
                 {
                     for (int c = c0; c <= c1; ++c)
                     {
                         const auto k = static_cast<std::size_t> (c - from);
                         if (assigned[k] != 0)
                             continue;
                         assigned[k] = 1;
                         out[k] = pairValue (grid[static_cast<std::size_t> (c)], x0, x1, y0, y1);
                     }
                 });

    // Bins no pair holds: the run's first or last sample still counts when it sits on the bin's abscissa.
    const double xFirst = x[start];
    const double xLast = x[end];
    for (const double anchor : {xFirst, xLast})
    {
        if (std::isnan (anchor))
            continue;
        const int centre = fitGridBin (anchor);
        for (int c = std::max (a, centre - 1); c <= std::min (b, centre + 1); ++c)
        {
            const auto k = static_cast<std::size_t> (c - from);
            if (assigned[k] != 0)
                continue;
            const double xc = grid[static_cast<std::size_t> (c)];
            if (std::abs (xc - xFirst) < 1e-10)
                out[k] = y[start];
            else if (std::abs (xc - xLast) < 1e-10)
                out[k] = y[end];
        }
    }
}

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
    std::vector<double> curve (fitGridSize);
    std::vector<std::uint8_t> assigned;
    resampleRunInto (x, y, run, 0, fitGridLastBin, curve.data(), assigned);
    return curve;
}

SweepResult combineRunCurves (const std::vector<std::vector<double>>& curves, const std::vector<RunSegment>& runs)
{
    SweepResult result{std::vector<double> (fitGridSize, noValue), std::vector<double> (fitGridSize, 0.0),
                       std::vector<std::int32_t> (fitGridSize, 0)};
    const std::size_t count = std::min (curves.size(), runs.size());
    std::vector<double> values;
    values.reserve (count);
    QuartileSpread quartiles;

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
        result.spread[b] = quartiles.next (values.data(), values.size());
    }
    return result;
}

std::optional<CurveEstimate> fitMean (const std::vector<double>& x, const std::vector<double>& y)
{
    const std::vector<RunSegment> runs = findMonotonicRuns (x, meanMinRunLength, runDeadBand);
    if (runs.empty() || x.size() != y.size())
        return std::nullopt;

    // Per-run curves are never formed. Each run of finite samples is walked once and kept as the list of its
    // pieces: a stretch of bins together with the pair that gives them their values. A run that holds a NaN or
    // an infinity takes the general resampling instead, bin block by bin block.
    struct Piece
    {
        int first, last;
        double x0, x1, y0, y1;
    };
    const auto& grid = gridAbscissae();
    std::vector<BinRange> ranges (runs.size());
    std::vector<std::size_t> pieceStart (runs.size() + 1, 0);
    std::vector<std::uint8_t> generalRun (runs.size(), 0);
    std::vector<Piece> pieces;
    std::vector<std::int64_t> capacity (fitGridSize, 0);
    std::vector<std::int64_t> capacityStep (fitGridSize + 1, 0);
    for (std::size_t j = 0; j < runs.size(); ++j)
    {
        const RunSegment& run = runs[j];
        ranges[j] = binsWithin (grid, run.minX, run.maxX);
        pieceStart[j] = pieces.size();
        if (ranges[j].first > ranges[j].last)
            continue;
        ++capacityStep[static_cast<std::size_t> (ranges[j].first)];
        --capacityStep[static_cast<std::size_t> (ranges[j].last) + 1];
        const auto start = static_cast<std::size_t> (run.start);
        const auto end = static_cast<std::size_t> (run.end);
        for (std::size_t i = start; i <= end; ++i)
            if (!std::isfinite (x[i]) || !std::isfinite (y[i]))
                generalRun[j] = 1;
        if (generalRun[j] != 0)
            continue;
        walkRunPath (x, y, start, end, ranges[j].first, ranges[j].last,
                     [&] (int c0, int c1, double x0, double x1, double y0, double y1) {
                         pieces.push_back ({c0, c1, x0, x1, y0, y1});
                     });
        std::sort (pieces.begin() + static_cast<std::ptrdiff_t> (pieceStart[j]), pieces.end(),
                   [] (const Piece& p, const Piece& q) { return p.first < q.first; });
    }
    pieceStart[runs.size()] = pieces.size();
    std::int64_t totalCapacity = 0;
    std::int64_t open = 0;
    for (std::size_t c = 0; c < static_cast<std::size_t> (fitGridSize); ++c)
    {
        open += capacityStep[c];
        capacity[c] = open;
        totalCapacity += open;
    }

    // A bin's values are needed together only for its spread. The bins are taken in blocks whose possible values
    // (one per run whose x range holds the bin) fit the budget; the runs are visited in run order in every block,
    // so sums accumulate exactly as over whole run curves.
    CurveEstimate estimate{std::vector<double> (fitGridSize, noValue), std::vector<double> (fitGridSize, 0.0),
                           static_cast<std::int32_t> (runs.size())};
    std::vector<double> risingSum (fitGridSize, 0.0), fallingSum (fitGridSize, 0.0);
    std::vector<std::int32_t> risingStep (fitGridSize + 1, 0);
    std::vector<std::int64_t> offset (fitGridSize, 0), nextSlot (fitGridSize, 0);
    std::vector<std::size_t> cursor (pieceStart.begin(), pieceStart.end() - 1);
    std::vector<double> values;
    values.reserve (static_cast<std::size_t> (std::min (totalCapacity, valueBudget)));
    std::vector<double> scratch (fitGridSize);
    std::vector<std::uint8_t> assigned;
    QuartileSpread quartiles;

    int blockFirst = 0;
    while (blockFirst < fitGridSize)
    {
        int blockLast = blockFirst;
        std::int64_t total = capacity[static_cast<std::size_t> (blockFirst)];
        while (blockLast < fitGridLastBin && blockLast - blockFirst + 1 < blockBinLimit &&
               total + capacity[static_cast<std::size_t> (blockLast) + 1] <= valueBudget)
            total += capacity[static_cast<std::size_t> (++blockLast)];

        values.resize (static_cast<std::size_t> (total));
        std::int64_t at = 0;
        for (auto c = static_cast<std::size_t> (blockFirst); c <= static_cast<std::size_t> (blockLast); ++c)
        {
            offset[c] = at;
            nextSlot[c] = at;
            at += capacity[c];
        }

        // Adds the values of bins [from, to] (held in scratch from index 0) to the block.
        auto store = [&] (std::size_t from, std::size_t count, double* sums)
        {
            double* binSums = sums + from;
            for (std::size_t k = 0; k < count; ++k)
                binSums[k] += scratch[k];
            std::int64_t* slots = nextSlot.data() + from;
            for (std::size_t k = 0; k < count; ++k)
                values[static_cast<std::size_t> (slots[k]++)] = scratch[k];
        };

        for (std::size_t j = 0; j < runs.size(); ++j)
        {
            const int from = std::max (blockFirst, ranges[j].first);
            const int to = std::min (blockLast, ranges[j].last);
            if (from > to)
                continue;
            double* sums = runs[j].rising ? risingSum.data() : fallingSum.data();
            if (runs[j].rising)
            {
                ++risingStep[static_cast<std::size_t> (from)];
                --risingStep[static_cast<std::size_t> (to) + 1];
            }
            if (generalRun[j] == 0)
            {
                // The pieces of a finite run cover every bin of its range exactly once.
                std::size_t& p = cursor[j];
                for (; p < pieceStart[j + 1] && pieces[p].first <= blockLast; ++p)
                {
                    const Piece& piece = pieces[p];
                    const int c0 = std::max (piece.first, blockFirst);
                    const int c1 = std::min (piece.last, blockLast);
                    if (c0 <= c1)
                    {
                        const auto first = static_cast<std::size_t> (c0);
                        const auto count = static_cast<std::size_t> (c1 - c0 + 1);
                        pairValues (grid.data() + first, count, piece.x0, piece.x1, piece.y0, piece.y1, scratch.data());
                        store (first, count, sums);
                    }
                    if (piece.last > blockLast)
                        break;
                }
                continue;
            }

            // General run: values may be missing, so the counts follow the values.
            resampleRunInto (x, y, runs[j], from, to, scratch.data(), assigned);
            for (auto c = static_cast<std::size_t> (from); c <= static_cast<std::size_t> (to); ++c)
            {
                const double v = scratch[c - static_cast<std::size_t> (from)];
                if (!std::isnan (v))
                {
                    sums[c] += v;
                    values[static_cast<std::size_t> (nextSlot[c]++)] = v;
                }
                else if (runs[j].rising)
                {
                    --risingStep[c];
                    ++risingStep[c + 1];
                }
            }
        }

        std::int32_t rising = 0;
        for (auto c = static_cast<std::size_t> (blockFirst); c <= static_cast<std::size_t> (blockLast); ++c)
        {
            rising += risingStep[c];
            const auto count = static_cast<std::int32_t> (nextSlot[c] - offset[c]);
            const std::int32_t falling = count - rising;
            if (rising > 0 && falling > 0)
                estimate.curve[c] = (fallingSum[c] / falling + risingSum[c] / rising) * 0.5;
            else if (rising > 0)
                estimate.curve[c] = risingSum[c] / rising;
            else if (falling > 0)
                estimate.curve[c] = fallingSum[c] / falling;
            estimate.spread[c] = quartiles.next (values.data() + offset[c], static_cast<std::size_t> (count));
        }
        // Rising runs that reach past the block were closed at its last bin above; the next block opens them anew.
        risingStep[static_cast<std::size_t> (blockLast) + 1] = 0;
        blockFirst = blockLast + 1;
    }

    if (!curveHasValue (estimate.curve))
        return std::nullopt;
    return estimate;
}
