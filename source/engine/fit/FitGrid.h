#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

// Number of bins of the fit grid; the same count as the transfer-function table.
inline constexpr int fitGridSize = 16384;

// Index of the last fit-grid bin.
inline constexpr int fitGridLastBin = fitGridSize - 1;

// The value of a bin, a curve point or a sample that has none (NaN).
inline constexpr double noValue = std::numeric_limits<double>::quiet_NaN();

// Abscissa of fit-grid bin c: x = -1 + 2c/16383.
inline double fitGridX (int c) noexcept
{
    return (2.0 * static_cast<double> (c)) / static_cast<double> (fitGridLastBin) - 1.0;
}

// Fit-grid bin of a sample at x: x limited to [-1, 1], then ((x + 1) / 2) * 16383 truncated toward zero, so x = 1
// falls into the last bin. A NaN x goes to bin 0; no NaN ever reaches the integer conversion.
inline int fitGridBin (double x) noexcept
{
    if (std::isnan (x))
        return 0;
    const double limited = x < -1.0 ? -1.0 : (x > 1.0 ? 1.0 : x);
    const int bin = static_cast<int> (((limited + 1.0) * 0.5) * static_cast<double> (fitGridLastBin));
    return bin < 0 ? 0 : (bin > fitGridLastBin ? fitGridLastBin : bin);
}

// True when at least one element has a value (is not NaN; infinities count as values).
inline bool curveHasValue (const std::vector<double>& curve) noexcept
{
    for (const double v : curve)
        if (!std::isnan (v))
            return true;
    return false;
}

// One normalised (x, y) sample pair of a capture.
struct SamplePair
{
    double x = 0.0;
    double y = 0.0;
};

// What an estimator hands to the front end. An estimator that has nothing to offer returns std::nullopt
// ("no estimate"), after which the front end tries the next estimator of its chain.
struct CurveEstimate
{
    std::vector<double> curve;     // fitGridSize values, NaN where the estimator has no value
    std::vector<double> spread;    // fitGridSize values, a per-bin scatter measure defined by the estimator
    std::int32_t segmentCount = 0; // monotonic runs of x the estimator worked on, 0 when it uses none
};

// Estimator code of the front end; only the low 8 bits of a code count, and every code outside 1..7 acts as mean.
enum class FitAlgorithm : std::uint8_t
{
    mean = 0,
    loessNarrow = 1,
    binMean = 2,
    loessWide = 3,
    directionalLoess = 4,
    directionalBinMean = 5,
    principalCurve = 6,
    odr = 7
};

// Converts an integer code to a FitAlgorithm by keeping its low 8 bits.
inline FitAlgorithm fitAlgorithmFromCode (int code) noexcept
{
    return static_cast<FitAlgorithm> (static_cast<std::uint8_t> (static_cast<unsigned> (code) & 0xffu));
}
