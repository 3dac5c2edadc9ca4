#pragma once

// The Mean estimator's spreads: the interquartile spread of the run values in every bin.

#include "engine/estimators/mean/MeanPieces.h"
#include "engine/fit/FitStop.h"

#include <cstddef>
#include <vector>

namespace mean_internal
{
// Interquartile spread of m values (order statistics floor(m/4) and floor(3m/4), 0-based ascending); max - min
// for 2 or 3 values, 0 for fewer. Reorders the values.
double plainSpread (double* values, std::size_t m);

// Spread of every bin (fitGridSize values into spread, ascending) over the values of the pieces covering it; false,
// with spread partly written, when stop is requested before the last bin.
bool sweepSpreads (const std::vector<Piece>& pieces, std::vector<double>& spread, const FitStop& stop);
} // namespace mean_internal
