#pragma once

// The Mean estimator's spreads: the interquartile spread of the run values in every bin.

#include "engine/estimators/mean/MeanPieces.h"

#include <cstddef>
#include <vector>

namespace mean_internal
{
// Interquartile spread of m values (order statistics floor(m/4) and floor(3m/4), 0-based ascending); max - min
// for 2 or 3 values, 0 for fewer. Reorders the values.
double plainSpread (double* values, std::size_t m);

// Spread of every bin (fitGridSize values into spread, ascending) over the values of the pieces covering it.
void sweepSpreads (const std::vector<Piece>& pieces, std::vector<double>& spread);
} // namespace mean_internal
