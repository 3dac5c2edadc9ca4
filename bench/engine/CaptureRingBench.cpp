#include "engine/capture/CaptureRingBuffer.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
void readLatestFull (benchmark::State& state)
{
    auto ring = std::make_unique<CaptureRingBuffer>();
    std::vector<double> x (4096, 0.25), y (4096, -0.25);
    for (int i = 0; i < 40; ++i)
        ring->push (x.data(), y.data(), 4096);

    std::vector<double> outX (CaptureRingBuffer::defaultCapacity), outY (CaptureRingBuffer::defaultCapacity);
    for (auto _ : state)
    {
        ring->readLatest (outX.data(), outY.data(), CaptureRingBuffer::defaultCapacity);
        benchmark::DoNotOptimize (outX.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK (readLatestFull)->Name ("readLatest/131072")->Unit (benchmark::kMillisecond);

/** The editor's case: a full read each 50 ms, with 2205 new pairs (50 ms at 44.1 kHz) pushed in between. */
void readLatestAfterNewAudio (benchmark::State& state)
{
    auto ring = std::make_unique<CaptureRingBuffer>();
    std::vector<double> x (2205, 0.25), y (2205, -0.25);
    for (int i = 0; i < 60; ++i)
        ring->push (x.data(), y.data(), 2205);

    std::vector<double> outX (CaptureRingBuffer::defaultCapacity), outY (CaptureRingBuffer::defaultCapacity);
    for (auto _ : state)
    {
        state.PauseTiming();
        ring->push (x.data(), y.data(), 2205);
        state.ResumeTiming();
        ring->readLatest (outX.data(), outY.data(), CaptureRingBuffer::defaultCapacity);
        benchmark::DoNotOptimize (outX.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK (readLatestAfterNewAudio)->Name ("readLatest/131072/after2205")->Unit (benchmark::kMillisecond);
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
