#pragma once

// The Mean estimator's runs as pieces: for every bin a run reaches, the pair of samples that gives it its value.

#include "engine/estimators/MeanEstimator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace mean_internal
{
// Abscissae of the fit grid, computed once with the same expression as fitGridX.
inline const std::array<double, fitGridSize>& gridAbscissae()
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
inline bool isVertical (double dx)
{
    return std::abs (dx) < 1e-12;
}

// Values of a piece at count consecutive abscissae.
inline void pieceValues (const Piece& piece, const double* xc, std::size_t count, double* out)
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
                      std::vector<Piece>& pieces);
} // namespace mean_internal
