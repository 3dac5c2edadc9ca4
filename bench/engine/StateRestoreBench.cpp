#include "plugin/PluginAudioProcessor.h"
#include "engine/files/SafeValueTreeReader.h"
#include "engine/files/TransferFunctionPreset.h"

#include "CraftedValueTrees.h"
#include "PeakMemory.h"

#include <benchmark/benchmark.h>

// One restore of a host state, and one read of a "tfunc" file, crafted in each shape that made the framework's reader
// or the parameter tree work more than linearly, and in the costliest shapes still accepted. Between runs the
// framework's pool of names is emptied, so that every run pays for pooling its names as the first restore does.
namespace
{
constexpr std::size_t kiB = 1024;
const tz_test::ValueTreeBounds bounds{maxValueTreeValues, maxValueTreeProperties, maxValueTreeDistinctNames,
                                      maxValueTreeNestingDepth};

void releaseNames()
{
    juce::StringPool::getGlobalPool().garbageCollect();
}

void restoreState (benchmark::State& state, std::size_t caseIndex)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto size = static_cast<std::size_t> (state.range (0)) * kiB;
    const auto crafted = tz_test::craftedValueTrees ("PARAMETERS", size, bounds)[caseIndex];
    PluginAudioProcessor processor;
    juce::MemoryBlock defaults;
    processor.getStateInformation (defaults);

    // What the restored state holds on the heap, reserved room included, per byte of the stream.
    const auto heapBefore = tz_test::heapBytesInUse();
    processor.setStateInformation (crafted.bytes.data(), static_cast<int> (crafted.bytes.size()));
    const auto held = static_cast<double> (tz_test::heapBytesInUse()) - static_cast<double> (heapBefore);
    processor.setStateInformation (defaults.getData(), static_cast<int> (defaults.getSize()));
    state.counters["heldMiB"] = held / (1024.0 * 1024.0);
    state.counters["heldPerByte"] = held / static_cast<double> (crafted.bytes.size());

    // The restore, and the release of what it restored when the next state arrives.
    for (auto _ : state)
    {
        processor.setStateInformation (crafted.bytes.data(), static_cast<int> (crafted.bytes.size()));
        processor.setStateInformation (defaults.getData(), static_cast<int> (defaults.getSize()));
        state.PauseTiming();
        releaseNames();
        state.ResumeTiming();
    }
    state.SetLabel (crafted.what);
    state.SetBytesProcessed (state.iterations() * static_cast<std::int64_t> (crafted.bytes.size()));
}

void readTransferFunctionFile (benchmark::State& state, std::size_t caseIndex)
{
    const auto size = static_cast<std::size_t> (state.range (0)) * kiB;
    const auto crafted = tz_test::craftedValueTrees ("Preset", size, bounds)[caseIndex];

    for (auto _ : state)
    {
        {
            const auto result = decodeTransferFunctionFile (crafted.bytes.data(), crafted.bytes.size());
            benchmark::DoNotOptimize (result.ok);
        }
        state.PauseTiming();
        releaseNames();
        state.ResumeTiming();
    }
    state.SetLabel (crafted.what);
    state.SetBytesProcessed (state.iterations() * static_cast<std::int64_t> (crafted.bytes.size()));
}

const auto registered = []
{
    const auto count = tz_test::craftedValueTrees ("PARAMETERS", 64 * kiB, bounds).size();
    for (std::size_t i = 0; i < count; ++i)
    {
        // The host state from 45 KiB (the declared-children stream at its smallest) to 4 MiB; "tfunc" files up to the
        // library's size cap.
        benchmark::RegisterBenchmark (("setStateInformation/" + std::to_string (i)).c_str(), restoreState, i)
            ->Arg (45)
            ->Arg (256)
            ->Arg (1024)
            ->Arg (4096)
            ->Unit (benchmark::kMillisecond);
        benchmark::RegisterBenchmark (("decodeTransferFunctionFile/" + std::to_string (i)).c_str(),
                                      readTransferFunctionFile, i)
            ->Arg (1024)
            ->Arg (static_cast<std::int64_t> (maxTransferFunctionFileSize / kiB))
            ->Unit (benchmark::kMillisecond);
    }
    return true;
}();
} // namespace

BENCHMARK_MAIN();
