#include "engine/capture/CaptureRingBuffer.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
/** A full read of a full ring, with `newPairs` pairs pushed before each read (outside the timing): 0 for a ring at
    rest, 2205 for the editor's case of one read each 50 ms while 44.1 kHz audio arrives. */
void readLatestFull (benchmark::State& state)
{
    const auto newPairs = static_cast<int> (state.range (0));
    auto ring = std::make_unique<CaptureRingBuffer>();
    std::vector<double> x (4096, 0.25), y (4096, -0.25);
    for (int i = 0; i < 40; ++i)
        ring->push (x.data(), y.data(), 4096);

    std::vector<double> outX (CaptureRingBuffer::defaultCapacity), outY (CaptureRingBuffer::defaultCapacity);
    for (auto _ : state)
    {
        if (newPairs > 0)
        {
            state.PauseTiming();
            ring->push (x.data(), y.data(), newPairs);
            state.ResumeTiming();
        }
        ring->readLatest (outX.data(), outY.data(), CaptureRingBuffer::defaultCapacity);
        benchmark::DoNotOptimize (outX.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK (readLatestFull)
    ->Name ("readLatest/131072")
    ->ArgName ("newPairs")
    ->Arg (0)
    ->Arg (2205)
    ->Unit (benchmark::kMillisecond);
} // namespace

namespace
{
void pushBlock (benchmark::State& state)
{
    auto ring = std::make_unique<CaptureRingBuffer>();
    std::vector<double> x (512, 0.25), y (512, -0.25);
    for (auto _ : state)
    {
        ring->push (x.data(), y.data(), 512);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * 512);
}

BENCHMARK (pushBlock)->Name ("push/double/512");
} // namespace
