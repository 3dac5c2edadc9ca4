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
                                      maxValueTreeNestingDepth, minValueTreeItemBytes};

void releaseNames()
{
    juce::StringPool::getGlobalPool().garbageCollect();
}

// One restore of `bytes`, then of the defaults, as in a host that loads one project after another.
void restoreState (benchmark::State& state, const char* what, const std::vector<std::uint8_t>& bytes,
                   PluginAudioProcessor& processor, const juce::MemoryBlock& defaults)
{
    // What the tree read from the stream (the tree the processor takes as its state) holds on the heap, reserved
    // room included, per byte of the stream.
    {
        const auto heapBefore = tz_test::heapBytesInUse();
        const auto tree = readValueTreeSafely (bytes.data(), bytes.size());
        const auto held = static_cast<double> (tz_test::heapBytesInUse()) - static_cast<double> (heapBefore);
        state.counters["heldMiB"] = held / (1024.0 * 1024.0);
        state.counters["heldPerByte"] = held / static_cast<double> (bytes.size());
    }
    releaseNames();

    // The restore, and the release of what it restored when the next state arrives.
    for (auto _ : state)
    {
        processor.setStateInformation (bytes.data(), static_cast<int> (bytes.size()));
        processor.setStateInformation (defaults.getData(), static_cast<int> (defaults.getSize()));
        state.PauseTiming();
        releaseNames();
        state.ResumeTiming();
    }
    state.SetLabel (what);
    state.SetBytesProcessed (state.iterations() * static_cast<std::int64_t> (bytes.size()));
}

void restoreCraftedState (benchmark::State& state, std::size_t caseIndex)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto size = static_cast<std::size_t> (state.range (0)) * kiB;
    const auto crafted = tz_test::craftedValueTrees ("PARAMETERS", size, bounds)[caseIndex];
    PluginAudioProcessor processor;
    juce::MemoryBlock defaults;
    processor.getStateInformation (defaults);
    restoreState (state, crafted.what, crafted.bytes, processor, defaults);
}

// The plug-in's own state, with every parameter away from its default: the cost of an ordinary restore.
void restoreOwnState (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    PluginAudioProcessor processor;
    juce::MemoryBlock defaults;
    processor.getStateInformation (defaults);
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (0.3f);
    juce::MemoryBlock own;
    processor.getStateInformation (own);
    processor.setStateInformation (defaults.getData(), static_cast<int> (defaults.getSize()));
    const auto* bytes = static_cast<const std::uint8_t*> (own.getData());
    restoreState (state, "the plug-in's own state", {bytes, bytes + own.getSize()}, processor, defaults);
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
    benchmark::RegisterBenchmark ("setStateInformation/own", restoreOwnState)->Unit (benchmark::kMillisecond);
    const auto count = tz_test::craftedValueTrees ("PARAMETERS", 64 * kiB, bounds).size();
    for (std::size_t i = 0; i < count; ++i)
    {
        // The host state from 1 KiB (a few times the plug-in's own) through 45 KiB (the declared-children stream at
        // its smallest) to 4 MiB; "tfunc" files up to the library's size cap.
        benchmark::RegisterBenchmark (("setStateInformation/" + std::to_string (i)).c_str(), restoreCraftedState, i)
            ->Arg (1)
            ->Arg (4)
            ->Arg (16)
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
