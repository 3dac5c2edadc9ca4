#include "engine/capture/CaptureRingBuffer.h"

#include "NeverPausingWriter.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <thread>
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

namespace
{
/** A full read while a writer that never pauses pushes blocks of 512 pairs back to back (a fast offline render), on
    a core of its own: the time per read, the share of reads that fell back to the last good copy instead of taking
    the newest pairs ("fallbacks"), and how many pairs the writer pushed during one read. */
void readLatestFullWithWriter (benchmark::State& state)
{
    constexpr int cap = CaptureRingBuffer::defaultCapacity;
    auto ring = std::make_unique<CaptureRingBuffer>();
    tz_test::NeverPausingWriter writer (*ring);
    while (ring->totalWritten.load() < 2 * cap)
        std::this_thread::yield();

    std::vector<double> outX (static_cast<size_t> (cap)), outY (static_cast<size_t> (cap));
    std::int64_t fallbacks = 0, pushedDuringReads = 0;
    for (auto _ : state)
    {
        const auto before = ring->totalWritten.load();
        ring->readLatest (outX.data(), outY.data(), cap);
        pushedDuringReads += ring->totalWritten.load() - before;
        // Pair k holds x = k: a copy of the newest pairs ends at or after the last pair pushed before the read.
        if (outX.back() < static_cast<double> (before))
            ++fallbacks;
        benchmark::DoNotOptimize (outX.data());
        benchmark::ClobberMemory();
    }
    writer.stop();

    const auto reads = static_cast<double> (state.iterations());
    state.counters["fallbacks"] = static_cast<double> (fallbacks) / reads;
    state.counters["pairsPushedPerRead"] = static_cast<double> (pushedDuringReads) / reads;
}

BENCHMARK (readLatestFullWithWriter)
    ->Name ("readLatest/131072/neverPausingWriter:512")
    ->UseRealTime()
    ->Unit (benchmark::kMicrosecond);
} // namespace
