/*
 * Smoothing helpers for fitted curves, chained by smoothTransferCurve: an optional Savitzky-Golay
 * filter, then a Catmull-Rom half-step pass, then scaling to a peak magnitude of 1.
 * savitzkyGolayFilter gets its weights from savitzkyGolayCoefficients, which solves the
 * least-squares normal equations by Gauss-Jordan inversion, and applies them with mirrored ends.
 * Each function returns a new vector and leaves its input untouched.
 */
#include "engine/fit/CurveSmoothing.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

std::vector<double> smoothTransferCurve (const std::vector<double>& rawBins, std::int32_t smoothing)
{
    if (rawBins.empty())
        return {};

    std::vector<double> curve;
    if (smoothing > 1)
    {
        // The amount becomes an odd window in 3..99: for example, 2 gives 3, 10 gives 11, and 150
        // gives 99.
        int window = smoothing < 3 ? 3 : (smoothing > 99 ? 99 : smoothing);
        if (window % 2 == 0)
            ++window;
        curve = catmullRomHalfStep (savitzkyGolayFilter (rawBins, window));
    }
    else
    {
        // An amount of 1 or less skips Savitzky-Golay but still takes the Catmull-Rom pass.
        curve = catmullRomHalfStep (rawBins);
    }

    double peak = 0.0;
    for (const double v : curve)
        if (!std::isnan (v))
            peak = std::max (peak, std::abs (v));

    // A peak of 0, when all values are zero or NaN, leaves the curve as it is; NaN values stay NaN
    // either way.
    if (peak > 0.0)
        for (double& v : curve)
            v /= peak;
    return curve;
}

std::vector<double> savitzkyGolayFilter (const std::vector<double>& data, std::int32_t window)
{
    const auto n = static_cast<std::int64_t> (data.size());
    std::int64_t w = window < 3 ? 3 : window;
    if (w % 2 == 0)
        ++w;
    // A window longer than the data shrinks to the largest odd length that fits. For example, 6
    // samples give 5, and 2 samples give 1, which the next test returns unchanged.
    if (w > n)
        w = (n % 2 == 1) ? n : n - 1;

    // Order 3 applies to windows above 3, and order 2 to a window of 3.
    const std::int64_t order = w > 3 ? 3 : std::max<std::int64_t> (w - 1, 1);
    if (w < 3 || n < 3)
        return data;

    const std::vector<double> h =
        savitzkyGolayCoefficients (static_cast<std::int32_t> (w), static_cast<std::int32_t> (order));
    if (h.empty())
        return data;

    const std::int64_t half = w / 2;
    std::vector<double> out (data.size(), 0.0);

    // Ends: indices outside the data are mirrored about the first and the last sample.
    const auto mirrored = [&] (std::int64_t j)
    {
        double sum = 0.0;
        for (std::int64_t k = -half; k <= half; ++k)
        {
            std::int64_t index = j + k;
            if (index < 0)
                index = -index;
            else if (index >= n)
                index = 2 * (n - 1) - index;
            sum += h[static_cast<std::size_t> (k + half)] * data[static_cast<std::size_t> (index)];
        }
        return sum;
    };
    for (std::int64_t j = 0; j < std::min (half, n); ++j)
        out[static_cast<std::size_t> (j)] = mirrored (j);
    // Starting at no less than half keeps the tail loop from rewriting head elements.
    for (std::int64_t j = std::max (n - half, half); j < n; ++j)
        out[static_cast<std::size_t> (j)] = mirrored (j);

    // Interior: every output element sums its products in increasing k, one k at a time across all elements.
    const std::int64_t interiorEnd = n - half;
    // out starts at zero, and interior j runs over [half, n-half), so head and tail values are
    // never added to. source[j] is data[j+k].
    for (std::int64_t k = -half; k <= half; ++k)
    {
        const double coefficient = h[static_cast<std::size_t> (k + half)];
        const double* source = data.data() + k;
        for (std::int64_t j = half; j < interiorEnd; ++j)
            out[static_cast<std::size_t> (j)] += coefficient * source[j];
    }
    return out;
}

std::vector<double> savitzkyGolayCoefficients (std::int32_t window, std::int32_t order)
{
    if (window < 3 || window % 2 == 0 || order < 0 || order >= window)
        return {};

    const auto w = static_cast<std::size_t> (window);
    const auto m = static_cast<std::size_t> (order) + 1;
    const auto centre = static_cast<std::int64_t> (window / 2);

    // Design matrix: row i holds the powers 0..order of t = i - centre.
    std::vector<std::vector<double>> a (w, std::vector<double> (m));
    for (std::size_t i = 0; i < w; ++i)
    {
        const auto t = static_cast<double> (static_cast<std::int64_t> (i) - centre);
        double power = 1.0;
        for (std::size_t j = 0; j < m; ++j)
        {
            a[i][j] = power;
            power *= t;
        }
    }

    // Augmented [N | I] with N = A^T A.
    std::vector<std::vector<double>> g (m, std::vector<double> (2 * m, 0.0));
    for (std::size_t i = 0; i < m; ++i)
    {
        for (std::size_t j = 0; j < m; ++j)
        {
            double sum = 0.0;
            for (std::size_t k = 0; k < w; ++k)
                sum += a[k][i] * a[k][j];
            g[i][j] = sum;
        }
        g[i][m + i] = 1.0;
    }

    for (std::size_t i = 0; i < m; ++i)
    {
        // Partial pivoting: the row with the largest magnitude in column i becomes the pivot row.
        std::size_t pivotRow = i;
        for (std::size_t r = i + 1; r < m; ++r)
            if (std::abs (g[r][i]) > std::abs (g[pivotRow][i]))
                pivotRow = r;
        std::swap (g[i], g[pivotRow]);

        const double pivot = g[i][i];
        // Written as a negated test so that a NaN pivot also fails.
        if (!(std::abs (pivot) >= 1e-12))
            return {};
        for (double& v : g[i])
            v /= pivot;

        // Gauss-Jordan elimination clears column i in every other row, leaving the inverse of N in
        // the right half.
        for (std::size_t l = 0; l < m; ++l)
        {
            if (l == i)
                continue;
            const double f = g[l][i];
            for (std::size_t c = 0; c < 2 * m; ++c)
                g[l][c] -= f * g[i][c];
        }
    }

    // Weight k is row 0 of N^-1 A^T applied to sample k, which is the constant term of the fit,
    // its value at the centre. Window 5 with order 3 gives (-3, 12, 17, 12, -3)/35; window 3 with
    // order 2 gives (0, 1, 0).
    std::vector<double> coefficients (w);
    for (std::size_t k = 0; k < w; ++k)
    {
        double sum = 0.0;
        for (std::size_t c = 0; c < m; ++c)
            sum += g[0][m + c] * a[k][c];
        coefficients[k] = sum;
    }
    return coefficients;
}

std::vector<double> catmullRomHalfStep (const std::vector<double>& values)
{
    std::vector<double> out (values);
    const std::size_t n = values.size();
    if (n < 4)
        return out;

    // Reads from values, not out, so each element depends only on original samples.
    for (std::size_t i = 2; i + 2 < n; ++i)
    {
        const double a = values[i - 2];
        const double b = values[i - 1];
        const double c = values[i];
        const double d = values[i + 1];
        // Catmull-Rom at t = 0.5 between b and c, which reduces to (-a + 9b + 9c - d)/16. For
        // example, the samples 0, 1, 2, 3 give 1.5.
        out[i] = 0.5 * (0.25 * (2.0 * a - 5.0 * b + 4.0 * c - d) + (0.5 * (c - a) + 2.0 * b) +
                        0.125 * (3.0 * b - a - 3.0 * c + d));
    }
    return out;
}
