/*
 * Turns raw (x, y) samples into a transfer-function curve on the fit grid. fitTransferFunction
 * drops non-finite samples, scales each axis by its peak magnitude, pairs the samples and hands
 * them to runEstimatorChain, which tries the estimators chosen by the algorithm code and falls
 * back to the bin mean. completeCurve then fills the estimate, interpolating inner gaps linearly
 * and extending straight lines past both ends, and smoothTransferCurve smooths it. The stop is
 * checked between stages, and once it is requested, or the input gives nothing to fit, the
 * default-constructed result is returned.
 */
#include "engine/fit/TransferFunctionFit.h"

#include "engine/estimators/AlternativeEstimators.h"
#include "engine/estimators/BinMeanEstimator.h"
#include "engine/fit/CurveSmoothing.h"
#include "engine/estimators/MeanEstimator.h"
#include "engine/estimators/OdrEstimator.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>

namespace
{
// Runs the estimator chain of one algorithm code; the last link always yields, unless stop is requested.
std::optional<CurveEstimate> runEstimatorChain (FitAlgorithm algorithm, const std::vector<SamplePair>& pairs,
                                                const std::vector<double>& x, const std::vector<double>& y,
                                                const FitStop& stop)
{
    std::optional<CurveEstimate> estimate;
    switch (algorithm)
    {
        // No preferred estimator here: the bin mean below is the only link.
        case FitAlgorithm::binMean:
            break;
        case FitAlgorithm::odr:
            estimate = fitOdr (pairs, stop);
            break;
        case FitAlgorithm::loessNarrow:
            estimate = fitLoess (pairs, 0.02);
            break;
        case FitAlgorithm::loessWide:
            estimate = fitLoess (pairs, 0.08);
            break;
        case FitAlgorithm::directionalLoess:
            estimate = fitDirectionalLoess (pairs, x);
            // A stopped estimator has no estimate either; the next link must not run in its place.
            if (!estimate.has_value() && !stop.requested())
                estimate = fitLoess (pairs, 0.08);
            break;
        case FitAlgorithm::directionalBinMean:
            estimate = fitDirectionalBinMean (x, y);
            break;
        case FitAlgorithm::principalCurve:
            estimate = fitPrincipalCurve (pairs, 0.1, 0.0001);
            break;
        case FitAlgorithm::mean:
        default:
            // mean falls back to ODR, then to the bin mean below.
            estimate = fitMean (x, y, stop);
            if (!estimate.has_value() && !stop.requested())
                estimate = fitOdr (pairs, stop);
            break;
    }

    // A stop requested during the chain discards any estimate, including a completed one.
    if (stop.requested())
        return std::nullopt;
    if (estimate.has_value())
        return estimate;
    // Every code whose links gave nothing ends with the bin mean.
    return fitBinMean (x, y);
}
} // namespace

FitResult fitTransferFunction (const std::vector<double>& x, const std::vector<double>& y, std::int32_t smoothing,
                               FitAlgorithm algorithm, const FitStop& stop)
{
    FitResult result;
    // Empty or mismatched inputs return the default result untouched.
    if (x.empty() || y.empty() || x.size() != y.size())
        return result;

    // A sample that is not finite carries no information about the curve and would spoil the peak search.
    std::vector<double> finiteX, finiteY;
    finiteX.reserve (x.size());
    finiteY.reserve (y.size());
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        if (std::isfinite (x[i]) && std::isfinite (y[i]))
        {
            finiteX.push_back (x[i]);
            finiteY.push_back (y[i]);
        }
    }

    if (stop.requested())
        return result;
    // x and y are scaled separately by their own largest magnitude, so both lie in [-1, 1]. For
    // example, x = {-4, 2} becomes {-1, 0.5}.
    const std::vector<double> xn = normalisePeak (finiteX);
    const std::vector<double> yn = normalisePeak (finiteY);
    // No finite samples, or an axis that is all zero, leaves nothing to fit.
    if (xn.empty() || yn.empty() || xn.size() != yn.size())
        return result;

    std::vector<SamplePair> pairs;
    pairs.reserve (xn.size());
    for (std::size_t i = 0; i < xn.size(); ++i)
        pairs.push_back ({xn[i], yn[i]});

    if (stop.requested())
        return result;
    std::optional<CurveEstimate> chained = runEstimatorChain (algorithm, pairs, xn, yn, stop);
    if (!chained.has_value())
        return result;
    CurveEstimate& estimate = *chained;

    // rawBins is completed from the curve before spread is moved out of the same estimate.
    result.rawBins = completeCurve (estimate.curve);
    result.smoothedBins = smoothTransferCurve (result.rawBins, smoothing);
    result.ok = true;
    result.spread = std::move (estimate.spread);
    result.segmentCount = estimate.segmentCount;
    result.points = std::move (pairs);
    return result;
}

std::vector<double> normalisePeak (const std::vector<double>& values)
{
    double peak = 0.0;
    for (const double v : values)
        if (!std::isnan (v))
            peak = std::max (peak, std::abs (v));

    // A peak of 0 means every value is zero or NaN; the empty result tells the caller there is no
    // scale.
    if (values.empty() || peak == 0.0)
        return {};

    std::vector<double> out (values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        out[i] = values[i] / peak;
    return out;
}

std::vector<double> completeCurve (const std::vector<double>& curve)
{
    const auto [first, last] = findFiniteRange (curve);
    // A curve without any value becomes fitGridSize zeros, and one with a single value becomes
    // that value everywhere.
    if (first < 0)
        return std::vector<double> (fitGridSize, 0.0);
    if (first == last)
        return std::vector<double> (fitGridSize, curve[static_cast<std::size_t> (first)]);
    // Inner gaps are interpolated first, so extrapolateEdges finds values next to first and last.
    return extrapolateEdges (interpolateGaps (curve), first, last);
}

std::pair<std::int32_t, std::int32_t> findFiniteRange (const std::vector<double>& values)
{
    std::int32_t first = -1, last = -1;
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        // Only NaN is skipped, so infinities count as values. The pair is (-1, -1) when nothing
        // has a value.
        if (std::isnan (values[i]))
            continue;
        if (first < 0)
            first = static_cast<std::int32_t> (i);
        last = static_cast<std::int32_t> (i);
    }
    return {first, last};
}

std::vector<double> interpolateGaps (const std::vector<double>& values)
{
    std::vector<double> r (values);
    const auto [a, e] = findFiniteRange (values);
    if (a < 0 || a == e)
        return r;

    // Nearest index at or above each position that has a value in the input (bins above i are not yet filled).
    const auto first = static_cast<std::size_t> (a);
    const auto last = static_cast<std::size_t> (e);
    // Filled backwards from last, so each gap position gets the index of the next original value.
    std::vector<std::size_t> nextWithValue (last + 1, last);
    for (std::size_t i = last; i > first; --i)
        nextWithValue[i - 1] = std::isnan (values[i - 1]) ? nextWithValue[i] : i - 1;

    std::size_t lower = first;
    for (std::size_t i = first + 1; i < last; ++i)
    {
        if (!std::isnan (r[i]))
        {
            lower = i;
            continue;
        }
        const std::size_t upper = nextWithValue[i];
        // lower may be a bin that was just filled, but it lies on the same line, so the result
        // matches interpolating between the original neighbours. For example, 2, NaN, NaN, 8
        // becomes 2, 4, 6, 8.
        r[i] =
            (static_cast<double> (i - lower) / static_cast<double> (upper - lower)) * (r[upper] - r[lower]) + r[lower];
        lower = i;
    }
    return r;
}

std::vector<double> extrapolateEdges (const std::vector<double>& values, std::int32_t first, std::int32_t last)
{
    std::vector<double> r (values);
    const auto n = static_cast<std::int64_t> (r.size());
    if (r.empty() || first == -1)
        return r;
    // Indices outside the vector leave it unchanged.
    if (first < 0 || first >= n || last < 0 || last >= n)
        return r;

    const auto at = [&r] (std::int64_t i) -> double& { return r[static_cast<std::size_t> (i)]; };

    // The head slope is the step from first to the next bin, or 0 when that bin is absent or NaN.
    // With 5 at bin 3 and 7 at bin 4, bin 0 becomes (0 - 3) * 2 + 5 = -1.
    const double head = (first + 1 < n && !std::isnan (at (first + 1))) ? at (first + 1) - at (first) : 0.0;
    for (std::int64_t i = 0; i < first; ++i)
        at (i) = static_cast<double> (i - first) * head + at (first);

    // The tail slope likewise uses the step from last - 1 to last and continues that line to the
    // end.
    const double tail = (last >= 1 && !std::isnan (at (last - 1))) ? at (last) - at (last - 1) : 0.0;
    for (std::int64_t j = last + 1; j < n; ++j)
        at (j) = static_cast<double> (j - last) * tail + at (last);
    return r;
}
