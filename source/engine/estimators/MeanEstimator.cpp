/*
 * Estimates y over the fit grid by cutting x into monotonic runs, interpolating each run along its
 * own path, and giving each bin the equal-weight average of the rising runs' mean and the falling
 * runs' mean. resampleRun and combineRunCurves do this with whole per-run curves. fitMean mirrors
 * the same combination from the runs' pieces alone: it adds sums tile by tile and keeps counts as
 * difference arrays before the spread sweep. Each loop checks the stop request at intervals and
 * gives up with an empty result.
 */
#include "engine/estimators/MeanEstimator.h"

#include "engine/estimators/mean/MeanKernels.h"
#include "engine/estimators/mean/MeanPieces.h"
#include "engine/estimators/mean/MeanSpreadSweep.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace
{
// Steps of x no larger than this in magnitude count as flat, so they neither start nor break a
// run.
constexpr double runDeadBand = 0.0001;
// Shortest run fitMean keeps, counting both end samples.
constexpr std::uint64_t meanMinRunLength = 2;

// Bins summed at a time: the sums of both directions and the abscissae of a tile fit the first-level cache.
constexpr int sumTile = 1024;

// Runs between two looks at the stop request while the sums are formed: at most this many runs times a tile of bins.
constexpr std::size_t runsPerStopCheck = 64;

// Samples between two looks at the stop request while the runs are found.
constexpr std::size_t samplesPerStopCheck = 4096;

using mean_internal::AddLineKernel;
using mean_internal::addLinePlain;
using mean_internal::appendRunPieces;
using mean_internal::fusedAddLineKernel;
using mean_internal::fusedQuotientSafe;
using mean_internal::gridAbscissae;
using mean_internal::isVertical;
using mean_internal::Piece;
using mean_internal::pieceValues;
using mean_internal::plainSpread;
using mean_internal::sweepSpreads;
} // namespace

// Walks the steps once, classifying each as up, down or flat; NaN steps fail both comparisons and
// count as flat. A step against the current direction closes the run at sample i and opens the
// next one there, so the turning sample belongs to both runs. Example: x = 0, 1, 2, 1, 0 gives
// rising 0..2 and falling 2..4, while an x with only flat steps gives no run.
std::vector<RunSegment> findMonotonicRuns (const std::vector<double>& x, std::uint64_t minLength, double deadBand,
                                           const FitStop& stop)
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
        // NaN samples stay in the run but leave its x range untouched.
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
        // Looked at on the first step and then every samplesPerStopCheck steps; a stop discards
        // every run found so far.
        if (i % samplesPerStopCheck == 0 && stop.requested())
            return {};
        const double step = x[i + 1] - x[i];
        const int c = step > deadBand ? 1 : (step < -deadBand ? -1 : 0);
        // Until the first non-flat step, start stays 0, so leading flat samples join the first
        // run.
        if (direction == 0)
        {
            direction = c;
        }
        else if (c != 0 && c != direction)
        {
            append (i);
            direction = c;
            // The range is rebuilt from the turning sample onward, since it now belongs to the new
            // run.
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
    // Bins that no piece reaches stay NaN, and each piece writes only its own stretch first..last.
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
    // Run j pairs with curve j; entries beyond the shorter list are ignored, and a curve shorter
    // than the grid adds nothing past its end.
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
        // The balance keeps a denser sweep from outweighing the other one: rising values 1 and 3
        // with a single falling 10 give (2 + 10) / 2 = 6, not the plain mean 4.67. A bin with
        // neither direction stays NaN.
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

std::optional<CurveEstimate> fitMean (const std::vector<double>& x, const std::vector<double>& y, const FitStop& stop)
{
    const std::vector<RunSegment> runs = findMonotonicRuns (x, meanMinRunLength, runDeadBand, stop);
    if (runs.empty() || x.size() != y.size())
        return std::nullopt;

    // Per-run curves are never formed: each run is kept as its pieces, at most two per sample pair.
    std::vector<Piece> pieces;
    // Run j owns pieces runStart[j] up to runStart[j + 1] - 1, and the last slot holds the total.
    std::vector<std::size_t> runStart (runs.size() + 1, 0);
    for (std::size_t j = 0; j < runs.size(); ++j)
    {
        // A run costs a walk along its samples.
        if (stop.requested())
            return std::nullopt;
        runStart[j] = pieces.size();
        appendRunPieces (x, y, runs[j], pieces);
    }
    runStart[runs.size()] = pieces.size();

    // Sums and counts, run by run in run order, as over whole run curves. A piece of finite coordinates gives
    // every bin of its stretch a value; its count is added as a step at both ends.
    static const AddLineKernel addLine = fusedAddLineKernel();
    const auto& grid = gridAbscissae();
    std::vector<double> risingSum (fitGridSize, 0.0), fallingSum (fitGridSize, 0.0);
    // One extra slot so that a piece ending at the last bin can close its count at last + 1.
    std::vector<std::int32_t> risingStep (fitGridSize + 1, 0), fallingStep (fitGridSize + 1, 0);
    // Clipping to a tile keeps every stretch at most sumTile bins, which is all scratch has to
    // hold.
    std::vector<double> scratch (sumTile);
    // Tile by tile, so that the sums and abscissae being added to stay in the fastest cache.
    for (int tileFirst = 0; tileFirst < fitGridSize; tileFirst += sumTile)
    {
        const int tileLast = std::min (tileFirst + sumTile, fitGridSize) - 1;
        for (std::size_t j = 0; j < runs.size(); ++j)
        {
            // Within each tile, the stop request is looked at every runsPerStopCheck runs.
            if (j % runsPerStopCheck == 0 && stop.requested())
                return std::nullopt;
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
                // Only the sums are added here. The count for the whole piece is added once, after
                // the tile loop, because adding it per tile would count a piece spanning two tiles
                // twice.
                if (!piece.mayMiss())
                {
                    // A vertical piece spans no x, so each bin takes y0 instead of a point on a
                    // slope.
                    if (isVertical (dx))
                        for (std::size_t i = 0; i < count; ++i)
                            binSums[i] += piece.y0;
                    else if (fusedQuotientSafe (piece.x0, dx, piece.y0, dy))
                        addLine (binSums, xc, count, piece.x0, dx, piece.y0, dy);
                    else
                        addLinePlain (binSums, xc, count, piece.x0, dx, piece.y0, dy);
                    continue;
                }
                // A piece that may miss is evaluated bin by bin. Only bins with a value are
                // summed, and each is counted as its own one-bin step.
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
    // Whole-piece counts: a piece with first 3 and last 5 adds 1 at slot 3 and takes 1 at slot 6.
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
    // Running sums of the steps give the per-bin counts; the example above yields 1 at bins 3..5
    // and 0 from bin 6 on.
    for (std::size_t c = 0; c < static_cast<std::size_t> (fitGridSize); ++c)
    {
        risingOpen += risingStep[c];
        fallingOpen += fallingStep[c];
        risingCount[c] = risingOpen;
        fallingCount[c] = fallingOpen;
    }

    // segmentCount carries the number of runs.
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
    if (!sweepSpreads (pieces, estimate.spread, stop))
        return std::nullopt;
    return estimate;
}
