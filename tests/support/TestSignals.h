#pragma once

// Small synthetic captures shared by the estimator tests and benchmarks.

#include "engine/fit/FitGrid.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace test_signals
{
// The test device's output for every x: y = tanh(2x).
inline std::vector<double> tanhOf (const std::vector<double>& x)
{
    std::vector<double> y (x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        y[i] = std::tanh (2.0 * x[i]);
    return y;
}

// x uniform in [-range, range], y = tanh(2x) plus Gaussian noise of the given deviation.
inline std::vector<SamplePair> noisyTanhPairs (int count, double range, double noise, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> uniform (-range, range);
    std::normal_distribution<double> gauss (0.0, noise > 0.0 ? noise : 1.0);
    std::vector<SamplePair> pairs;
    for (int k = 0; k < count; ++k)
    {
        const double x = uniform (rng);
        pairs.push_back ({x, std::tanh (2.0 * x) + (noise > 0.0 ? gauss (rng) : 0.0)});
    }
    return pairs;
}

// x on a few discrete levels (many samples share each x), y = x^3 with a little noise.
inline std::vector<SamplePair> quantisedPairs (int count, int levels)
{
    std::mt19937 rng (11);
    std::uniform_int_distribution<int> level (0, levels);
    std::normal_distribution<double> gauss (0.0, 0.01);
    std::vector<SamplePair> pairs;
    for (int k = 0; k < count; ++k)
    {
        const double x = -1.0 + 2.0 * level (rng) / levels;
        pairs.push_back ({x, x * x * x + gauss (rng)});
    }
    return pairs;
}

// A hard clip with slope 25 in the middle: slopes far beyond the ODR slope limit.
inline std::vector<SamplePair> steepClipPairs (int count)
{
    std::mt19937 rng (12);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);
    std::vector<SamplePair> pairs;
    for (int k = 0; k < count; ++k)
    {
        const double x = uniform (rng);
        pairs.push_back ({x, std::clamp (25.0 * x, -1.0, 1.0)});
    }
    return pairs;
}

// Samples exactly h away from grid points (gridCount 16384: the ODR grid i * g - 1, else the LOESS grid
// 2i / (gridCount - 1) - 1) next to a few ordinary samples.
inline std::vector<SamplePair> windowEdgePairs (int gridCount, double h)
{
    std::vector<SamplePair> pairs;
    for (int i = 0; i < gridCount; i += std::max (1, gridCount / 40))
    {
        const double x0 = gridCount == fitGridSize ? i * (2.0 / 16383.0) - 1.0 : (2.0 * i) / (gridCount - 1) - 1.0;
        pairs.push_back ({x0 - h, 0.1 * i});
        pairs.push_back ({x0 + h, -0.05 * i});
        pairs.push_back ({x0 + 0.3 * h, 0.5});
        pairs.push_back ({x0 - 0.6 * h, 0.7});
        pairs.push_back ({x0 + 0.9 * h, 0.2});
    }
    return pairs;
}
} // namespace test_signals
