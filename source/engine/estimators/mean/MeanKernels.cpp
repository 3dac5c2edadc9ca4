#include "engine/estimators/mean/MeanKernels.h"

namespace mean_internal
{
namespace
{
// Division-free forms of lineValue for processors with fused multiply-add. With r = 1 / dx rounded, one Newton
// step gives a quotient within one unit in the last place and the remainder step after it (Markstein) rounds
// exactly as the division. The product uses a fused multiply-add with a -0 addend, which rounds as the plain
// product (signed zeros included) and leaves the compiler no product to contract into the sums.
#if defined(__GNUC__) && defined(__x86_64__)
#define TZ_MEAN_FUSED_KERNELS 1

__attribute__ ((always_inline)) inline double fusedLineValue (double x0, double inverse, double negativeDx, double y0,
                                                              double dy, double g)
{
    const double t = g - x0;
    const double q0 = t * inverse;
    const double q1 = std::fma (std::fma (negativeDx, q0, t), inverse, q0);
    const double q = std::fma (std::fma (negativeDx, q1, t), inverse, q1);
    return y0 + std::fma (q, dy, -0.0);
}

// The same values for one piece at many abscissae: with the reciprocal's rounding error carried as well, the
// first quotient is already within one unit in the last place, so the remainder step alone rounds it exactly.
__attribute__ ((always_inline)) inline void fusedAddLine (double* sums, const double* xc, std::size_t count, double x0,
                                                          double dx, double y0, double dy)
{
    const double inverse = 1.0 / dx;
    const double inverseError = std::fma (-dx, inverse, 1.0) / dx;
    const double negativeDx = -dx;
    for (std::size_t i = 0; i < count; ++i)
    {
        const double t = xc[i] - x0;
        const double q0 = std::fma (t, inverse, t * inverseError);
        const double q = std::fma (std::fma (negativeDx, q0, t), inverse, q0);
        sums[i] += y0 + std::fma (q, dy, -0.0);
    }
}

__attribute__ ((always_inline)) inline void fusedEvaluate (double* out, std::size_t n, const double* x0,
                                                           const double* dx, const double* inverse, const double* y0,
                                                           const double* dy, double g)
{
    for (std::size_t i = 0; i < n; ++i)
        out[i] = fusedLineValue (x0[i], inverse[i], -dx[i], y0[i], dy[i], g);
}

__attribute__ ((target ("avx512f,fma"))) void addLineAvx512 (double* sums, const double* xc, std::size_t count,
                                                             double x0, double dx, double y0, double dy)
{
    fusedAddLine (sums, xc, count, x0, dx, y0, dy);
}

__attribute__ ((target ("avx512f,fma"))) void evaluateAvx512 (double* out, std::size_t n, const double* x0,
                                                              const double* dx, const double* inverse, const double* y0,
                                                              const double* dy, double g)
{
    fusedEvaluate (out, n, x0, dx, inverse, y0, dy, g);
}

__attribute__ ((target ("avx2,fma"))) void evaluateAvx2 (double* out, std::size_t n, const double* x0, const double* dx,
                                                         const double* inverse, const double* y0, const double* dy,
                                                         double g)
{
    fusedEvaluate (out, n, x0, dx, inverse, y0, dy, g);
}

__attribute__ ((target ("avx2,fma"))) void addLineAvx2 (double* sums, const double* xc, std::size_t count, double x0,
                                                        double dx, double y0, double dy)
{
    fusedAddLine (sums, xc, count, x0, dx, y0, dy);
}
#endif
} // namespace

// The fastest exact kernel this processor runs for evaluating many pieces at one abscissa.
EvaluateKernel fusedEvaluateKernel()
{
#ifdef TZ_MEAN_FUSED_KERNELS
    __builtin_cpu_init();
    if (__builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("fma"))
        return evaluateAvx512;
    if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"))
        return evaluateAvx2;
#endif
    return evaluateDividing;
}

// The fastest exact kernel this processor runs for adding a piece's values to per-bin sums.
AddLineKernel fusedAddLineKernel()
{
#ifdef TZ_MEAN_FUSED_KERNELS
    __builtin_cpu_init();
    if (__builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("fma"))
        return addLineAvx512;
    if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"))
        return addLineAvx2;
#endif
    return addLinePlain;
}
} // namespace mean_internal
