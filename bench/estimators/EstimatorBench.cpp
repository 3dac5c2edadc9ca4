#include "engine/estimators/BinMeanEstimator.h"
#include "engine/fit/CurveSmoothing.h"
#include "engine/estimators/OdrEstimator.h"
#include "engine/fit/TransferFunctionFit.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace
{
// The longest capture: a full-scale sine whose period is not a whole number of samples, through tanh(2x).
constexpr int captureLength = 131072;
constexpr double period = 480.7;

struct Capture
{
    std::vector<double> x, y;
    std::vector<SamplePair> pairs;
};

const Capture& sineThroughTanh()
{
    static const Capture capture = []
    {
        Capture c;
        double peak = 0.0;
        for (int i = 0; i < captureLength; ++i)
            peak = std::max (peak, std::abs (std::sin (2.0 * std::numbers::pi * i / period)));
        for (int i = 0; i < captureLength; ++i)
        {
            const double x = std::sin (2.0 * std::numbers::pi * i / period);
            c.x.push_back (x / peak);
            c.y.push_back (std::tanh (2.0 * x) / std::tanh (2.0 * peak));
            c.pairs.push_back ({c.x.back(), c.y.back()});
        }
        return c;
    }();
    return capture;
}

void BM_FitOdr (benchmark::State& state)
{
    const auto& capture = sineThroughTanh();
    for (auto _ : state)
        benchmark::DoNotOptimize (fitOdr (capture.pairs));
}
BENCHMARK (BM_FitOdr)->Unit (benchmark::kMillisecond);

void BM_FitBinMean (benchmark::State& state)
{
    const auto& capture = sineThroughTanh();
    for (auto _ : state)
        benchmark::DoNotOptimize (fitBinMean (capture.x, capture.y));
}
BENCHMARK (BM_FitBinMean)->Unit (benchmark::kMillisecond);

void BM_SmoothTransferCurve (benchmark::State& state)
{
    std::vector<double> raw (fitGridSize);
    for (int c = 0; c < fitGridSize; ++c)
        raw[static_cast<std::size_t> (c)] = std::tanh (2.0 * fitGridX (c)) + 0.001 * std::sin (0.37 * c);
    for (auto _ : state)
        benchmark::DoNotOptimize (smoothTransferCurve (raw, static_cast<std::int32_t> (state.range (0))));
}
BENCHMARK (BM_SmoothTransferCurve)->Arg (1)->Arg (50)->Arg (100)->Unit (benchmark::kMillisecond);
void BM_FitTransferFunctionMean (benchmark::State& state)
{
    const auto& capture = sineThroughTanh();
    for (auto _ : state)
        benchmark::DoNotOptimize (fitTransferFunction (capture.x, capture.y, 50, FitAlgorithm::mean));
}
BENCHMARK (BM_FitTransferFunctionMean)->Unit (benchmark::kMillisecond);

// Captures that make the Mean estimator's sweep costly: its work is the number of monotonic runs of X times the
// bins each run crosses.
enum class Shape
{
    sevenPeriods, // a sine of 7 periods over the whole capture
    sine1kHz,     // a 1 kHz sine at 48 kHz
    sine10kHz,    // a 10 kHz sine at 48 kHz
    uniformNoise, // uniform white noise
    alternating   // X = Y alternating +-0.5 (a tone at half the sample rate), not through tanh
};

// X of the given shape, and Y = tanh (2x) (Y = X for the alternating capture).
Capture captureOf (Shape shape, int length)
{
    Capture c;
    std::mt19937 rng (7);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);
    const auto sine = [] (int i, double samplesPerPeriod)
    { return std::sin (2.0 * std::numbers::pi * i / samplesPerPeriod); };
    for (int i = 0; i < length; ++i)
    {
        double x = 0.0;
        switch (shape)
        {
            case Shape::sevenPeriods:
                x = sine (i, length / 7.0);
                break;
            case Shape::sine1kHz:
                x = sine (i, 48.0);
                break;
            case Shape::sine10kHz:
                x = sine (i, 4.8);
                break;
            case Shape::uniformNoise:
                x = uniform (rng);
                break;
            case Shape::alternating:
                x = (i % 2 == 0) ? 0.5 : -0.5;
                break;
        }
        c.x.push_back (x);
        c.y.push_back (shape == Shape::alternating ? x : std::tanh (2.0 * x));
    }
    return c;
}

// The whole fit of one of the processor's choices ("Mean" 0, "ODR" 7) at smoothing 50; arguments: algorithm code,
// shape, capture length.
void BM_FitTransferFunctionByShape (benchmark::State& state)
{
    const auto algorithm = fitAlgorithmFromCode (static_cast<int> (state.range (0)));
    const Capture capture = captureOf (static_cast<Shape> (state.range (1)), static_cast<int> (state.range (2)));
    for (auto _ : state)
        benchmark::DoNotOptimize (fitTransferFunction (capture.x, capture.y, 50, algorithm));
}
BENCHMARK (BM_FitTransferFunctionByShape)
    ->ArgNames ({"algorithm", "shape", "pairs"})
    ->ArgsProduct ({{0, 7},
                    {static_cast<int> (Shape::sevenPeriods), static_cast<int> (Shape::sine1kHz),
                     static_cast<int> (Shape::sine10kHz), static_cast<int> (Shape::uniformNoise),
                     static_cast<int> (Shape::alternating)},
                    {65536, 131072}})
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();
} // namespace

BENCHMARK_MAIN();
