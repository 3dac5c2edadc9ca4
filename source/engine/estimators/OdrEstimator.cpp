/*
 * Wraps the slope-weighted iterated LOESS into a curve estimate, keeping its curve and spread and
 * reporting no segments.
 */
#include "engine/estimators/OdrEstimator.h"

#include "engine/estimators/Loess.h"

std::optional<CurveEstimate> fitOdr (const std::vector<SamplePair>& pairs, const FitStop& stop)
{
    LoessResult fit = computeOdrLoess (pairs, 0.05, 0.0001, stop);
    // Checked again here, so a stop requested near the end still yields no estimate.
    if (stop.requested() || !curveHasValue (fit.curve))
        return std::nullopt;

    CurveEstimate estimate;
    estimate.curve = std::move (fit.curve);
    estimate.spread = std::move (fit.spread);
    estimate.segmentCount = 0;
    return estimate;
}
