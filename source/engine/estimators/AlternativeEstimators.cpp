/*
 * Estimates a curve of y over the fit grid by the direction in which x moves, plus a plain LOESS
 * fit over all pairs. Two routes split the samples into rising and falling ones:
 * fitDirectionalLoess labels them by the monotonic runs of x and fits each direction by LOESS,
 * while fitDirectionalBinMean labels each sample from the slope of x around it and takes bin
 * means. Both routes end in combineDirectionalCurves, whose per-bin distance between the two
 * directions becomes the spread.
 */
#include "engine/estimators/AlternativeEstimators.h"

#include "engine/estimators/Loess.h"
#include "engine/estimators/MeanEstimator.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double directionalHalfWidth = 0.05;
constexpr std::uint64_t directionalMinRunLength = 4;
constexpr double directionDeadBand = 0.0001;
constexpr std::size_t directionalMinPairs = 50;
constexpr std::size_t directionReach = 4;
} // namespace

std::optional<CurveEstimate> fitLoess (const std::vector<SamplePair>& pairs, double halfWidth)
{
    LoessResult fit = computeLoess (pairs, fitGridSize, halfWidth);
    if (!curveHasValue (fit.curve))
        return std::nullopt;
    return CurveEstimate{std::move (fit.curve), std::move (fit.spread), 0};
}

DirectionalCurve combineDirectionalCurves (const std::vector<double>& rising, const std::vector<double>& falling)
{
    const std::size_t n = std::min (rising.size(), falling.size());
    // The result is as long as the shorter input; a bin that neither input fills keeps noValue
    // with spread 0.
    DirectionalCurve merged{std::vector<double> (n, noValue), std::vector<double> (n, 0.0)};
    for (std::size_t i = 0; i < n; ++i)
    {
        const bool hasRising = !std::isnan (rising[i]);
        const bool hasFalling = !std::isnan (falling[i]);
        if (hasRising && hasFalling)
        {
            merged.curve[i] = (rising[i] + falling[i]) * 0.5;
            // Example: rising 2.0 and falling 1.0 give a curve value of 1.5 and a spread of 1.0.
            merged.spread[i] = std::abs (rising[i] - falling[i]);
        }
        else if (hasRising)
        {
            merged.curve[i] = rising[i];
        }
        else if (hasFalling)
        {
            merged.curve[i] = falling[i];
        }
    }
    return merged;
}

std::optional<CurveEstimate> fitDirectionalLoess (const std::vector<SamplePair>& pairs, const std::vector<double>& x)
{
    // Runs shorter than 4 samples, or moving less than the dead band, are not reported, so their
    // samples keep label 0.
    const std::vector<RunSegment> runs = findMonotonicRuns (x, directionalMinRunLength, directionDeadBand);
    if (runs.size() < 2)
        return std::nullopt;

    // Later runs overwrite the turning sample they share with the run before them.
    std::vector<std::int8_t> labels (x.size(), 0);
    // run.end is inclusive, hence the + 1; samples outside every run stay 0 and join neither
    // direction.
    for (const RunSegment& run : runs)
        std::fill (labels.begin() + run.start, labels.begin() + run.end + 1,
                   static_cast<std::int8_t> (run.rising ? 1 : -1));

    std::vector<SamplePair> rising, falling;
    // pairs[i] is taken to belong to x[i]; when the lengths differ, only the common prefix is
    // split.
    const std::size_t n = std::min (pairs.size(), labels.size());
    for (std::size_t i = 0; i < n; ++i)
    {
        if (labels[i] > 0)
            rising.push_back (pairs[i]);
        else if (labels[i] < 0)
            falling.push_back (pairs[i]);
    }
    // Each direction needs at least 50 pairs before its LOESS fit is attempted.
    if (rising.size() < directionalMinPairs || falling.size() < directionalMinPairs)
        return std::nullopt;

    const LoessResult risingFit = computeLoess (rising, fitGridSize, directionalHalfWidth);
    const LoessResult fallingFit = computeLoess (falling, fitGridSize, directionalHalfWidth);
    DirectionalCurve merged = combineDirectionalCurves (risingFit.curve, fallingFit.curve);
    // segmentCount reports how many runs were found, which is at least 2 here.
    return CurveEstimate{std::move (merged.curve), std::move (merged.spread), static_cast<std::int32_t> (runs.size())};
}

std::vector<std::int32_t> classifyDirections (const std::vector<double>& x)
{
    const std::size_t n = x.size();
    std::vector<std::int32_t> labels (n, 0);
    for (std::size_t i = 0; i < n; ++i)
    {
        // The window is clipped at the ends: with n = 10 and i = 1, the step is x[5] - x[0]. An
        // empty x never enters the loop, so n - 1 is not evaluated.
        const double step = x[std::min (i + directionReach, n - 1)] - x[i >= directionReach ? i - directionReach : 0];
        // Example: a step of 0.00005 lies inside the 0.0001 dead band, so the sample gets label 0.
        labels[i] = step > directionDeadBand ? 1 : (step < -directionDeadBand ? -1 : 0);
    }
    return labels;
}

DirectionalBinMeans directionalBinMeans (const std::vector<double>& x, const std::vector<double>& y,
                                         const std::vector<std::int32_t>& labels)
{
    // Sums in sample order equal the sums of the per-bin lists in insertion order.
    std::vector<double> risingSum (fitGridSize, 0.0), fallingSum (fitGridSize, 0.0);
    std::vector<std::int32_t> risingCount (fitGridSize, 0), fallingCount (fitGridSize, 0);
    const std::size_t n = std::min ({x.size(), y.size(), labels.size()});
    for (std::size_t i = 0; i < n; ++i)
    {
        if (labels[i] == 0)
            continue;
        const auto bin = static_cast<std::size_t> (fitGridBin (x[i]));
        if (labels[i] > 0)
        {
            risingSum[bin] += y[i];
            ++risingCount[bin];
        }
        else
        {
            fallingSum[bin] += y[i];
            ++fallingCount[bin];
        }
    }

    // A bin that no labelled sample reached keeps noValue in that direction.
    DirectionalBinMeans means{std::vector<double> (fitGridSize, noValue), std::vector<double> (fitGridSize, noValue)};
    for (std::size_t b = 0; b < static_cast<std::size_t> (fitGridSize); ++b)
    {
        if (risingCount[b] > 0)
            means.rising[b] = risingSum[b] / risingCount[b];
        if (fallingCount[b] > 0)
            means.falling[b] = fallingSum[b] / fallingCount[b];
    }
    return means;
}

std::optional<CurveEstimate> fitDirectionalBinMean (const std::vector<double>& x, const std::vector<double>& y)
{
    const DirectionalBinMeans means = directionalBinMeans (x, y, classifyDirections (x));
    DirectionalCurve merged = combineDirectionalCurves (means.rising, means.falling);
    // The merged curve has no value only when every bin is empty in both directions.
    if (!curveHasValue (merged.curve))
        return std::nullopt;
    return CurveEstimate{std::move (merged.curve), std::move (merged.spread), 0};
}
