#include "engine/estimators/BinMeanEstimator.h"
#include "engine/fit/CurveSmoothing.h"
#include "engine/estimators/OdrEstimator.h"
#include "engine/fit/TransferFunctionFit.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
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
} // namespace

BENCHMARK_MAIN();
