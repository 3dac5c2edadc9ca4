/*
 * Averages y per fit-grid bin of x. fitBinMean accumulates sums and counts in one pass, while
 * binByX followed by binMeans builds the per-bin lists first; both add the values of a bin in
 * capture order, so they give the same means.
 */
#include "engine/estimators/BinMeanEstimator.h"

#include <algorithm>
#include <cstddef>
#include <limits>

CurveEstimate fitBinMean (const std::vector<double>& x, const std::vector<double>& y)
{
    // The same sums as binMeans (binByX (x, y)), accumulated in capture order without building the lists.
    std::vector<double> sums (fitGridSize, 0.0);
    std::vector<std::int32_t> counts (fitGridSize, 0);
    // Samples past the end of the shorter input are ignored.
    const std::size_t n = std::min (x.size(), y.size());
    for (std::size_t i = 0; i < n; ++i)
    {
        const auto bin = static_cast<std::size_t> (fitGridBin (x[i]));
        sums[bin] += y[i];
        ++counts[bin];
    }

    CurveEstimate estimate;
    estimate.curve.resize (fitGridSize);
    for (std::size_t b = 0; b < sums.size(); ++b)
        estimate.curve[b] =
            counts[b] > 0 ? sums[b] / static_cast<double> (counts[b]) : std::numeric_limits<double>::quiet_NaN();
    // This estimator measures no spread and no segments, so both are zero.
    estimate.spread.assign (fitGridSize, 0.0);
    estimate.segmentCount = 0;
    return estimate;
}

std::vector<std::vector<double>> binByX (const std::vector<double>& x, const std::vector<double>& y)
{
    std::vector<std::vector<double>> lists (fitGridSize);
    const std::size_t n = std::min (x.size(), y.size());
    for (std::size_t i = 0; i < n; ++i)
        lists[static_cast<std::size_t> (fitGridBin (x[i]))].push_back (y[i]);
    return lists;
}

std::vector<double> binMeans (const std::vector<std::vector<double>>& lists)
{
    // The output has one entry per list, and an empty list keeps NaN.
    std::vector<double> means (lists.size(), std::numeric_limits<double>::quiet_NaN());
    for (std::size_t b = 0; b < lists.size(); ++b)
    {
        if (lists[b].empty())
            continue;
        double sum = 0.0;
        for (const double v : lists[b])
            sum += v;
        means[b] = sum / static_cast<double> (lists[b].size());
    }
    return means;
}
