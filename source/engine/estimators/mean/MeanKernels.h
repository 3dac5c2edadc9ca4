#pragma once

// The Mean estimator's line kernels: values of a piece at grid abscissae, exact to the division, with fused forms
// chosen at run time where the processor has fused multiply-add.

#include <cmath>
#include <cstddef>

namespace mean_internal
{
// The value a non-vertical piece gives at abscissa g: y0 + (g - x0) / dx * dy, rounded step by step.
inline double lineValue (double x0, double dx, double y0, double dy, double g)
{
    return y0 + (g - x0) / dx * dy;
}

// Whether the fused quotient of the kernels chosen below rounds exactly as the division for every grid abscissa: finite operands in
// ranges where no step of it can overflow or leave the normal numbers.
inline bool fusedQuotientSafe (double x0, double dx, double y0, double dy)
{
    return std::abs (x0) <= 4.0 && std::abs (dx) >= 1e-12 && std::abs (dx) <= 8.0 && std::isfinite (y0) &&
           std::isfinite (dy);
}

// Adds the values of a piece at count abscissae to per-bin sums, dividing.
inline void addLinePlain (double* sums, const double* xc, std::size_t count, double x0, double dx, double y0, double dy)
{
    for (std::size_t i = 0; i < count; ++i)
        sums[i] += lineValue (x0, dx, y0, dy, xc[i]);
}

// Values of n pieces at abscissa g, dividing.
inline void evaluatePlain (double* out, std::size_t n, const double* x0, const double* dx, const double* y0,
                           const double* dy, double g)
{
    for (std::size_t i = 0; i < n; ++i)
        out[i] = lineValue (x0[i], dx[i], y0[i], dy[i], g);
}

// Evaluates n pieces at abscissa g, given their reciprocal widths as well.
using EvaluateKernel = void (*) (double*, std::size_t, const double*, const double*, const double*, const double*,
                                 const double*, double);

// The dividing kernel in the form of the fused ones (the reciprocal widths go unused).
inline void evaluateDividing (double* out, std::size_t n, const double* x0, const double* dx, const double*,
                              const double* y0, const double* dy, double g)
{
    evaluatePlain (out, n, x0, dx, y0, dy, g);
}

// The fastest exact kernel this processor runs for evaluating many pieces at one abscissa.
EvaluateKernel fusedEvaluateKernel();

using AddLineKernel = void (*) (double*, const double*, std::size_t, double, double, double, double);

// The fastest exact kernel this processor runs for adding a piece's values to per-bin sums.
AddLineKernel fusedAddLineKernel();
} // namespace mean_internal
