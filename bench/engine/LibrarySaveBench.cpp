#include "engine/files/TransferFunctionLibrary.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace
{
/** One save into a user folder that links to a folder of `state.range (0)` entries, as the message thread makes it
    when the user picks a file; the folder is built once, outside the timing. */
void saveBesideLinkedFolder (benchmark::State& state)
{
    const auto scratch = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile ("tz-library-save-bench-" + juce::String (juce::Time::currentTimeMillis()));
    const auto userDir = scratch.getChildFile ("Transfer Functions");
    const auto big = scratch.getChildFile ("big");
    big.createDirectory();
    for (int i = 0; i < state.range (0); ++i)
        big.getChildFile ("entry" + juce::String (i)).create();

    {
        TransferFunctionLibrary library ([] (juce::MemoryBlock& out, const juce::File&) { out.append ("curve", 5); },
                                         [] (const void*, int, const juce::File&) {}, [] { return juce::String(); },
                                         [] (const juce::String&) {}, "tfunc", juce::File(), userDir);
        big.createSymbolicLink (userDir.getChildFile ("Linked"), false);
        const auto target = userDir.getChildFile ("Saved.tfunc");
        for (auto _ : state)
            benchmark::DoNotOptimize (library.save (target));

        state.counters["savedFileListed"] =
            std::any_of (library.entries.begin(), library.entries.end(),
                         [&] (const LibraryEntry& entry) { return entry.file == target; })
                ? 1.0
                : 0.0;
    }
    scratch.deleteRecursively();
}

BENCHMARK (saveBesideLinkedFolder)->ArgName ("entries")->Arg (100000)->Unit (benchmark::kMillisecond);
} // namespace
