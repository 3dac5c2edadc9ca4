/*
 * Times the plug-in's processBlock on one 512-sample block of four channels, prepared at 48 kHz,
 * for float and for double samples. A plain memcpy of the same channels runs beside it as a floor
 * for the cost of one pass over the block.
 */
#include "plugin/PluginAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace
{
constexpr int blockSize = 512;
constexpr int channels = 4; // stereo main + stereo sidechain

template <typename T> void processBlock (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    PluginAudioProcessor processor;
    processor.prepareToPlay (48000.0, blockSize);
    juce::AudioBuffer<T> buffer (channels, blockSize);
    // The fixed seed gives every run the same samples, each in [0, 1).
    juce::Random random (1);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (c, i, static_cast<T> (random.nextFloat()));
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        // The buffer is not refilled, so each iteration after the first processes what the
        // previous one left in it.
        processor.processBlock (buffer, midi);
        benchmark::ClobberMemory();
    }
    // Items count samples per channel, so a block counts as 512, not 2048.
    state.SetItemsProcessed (state.iterations() * blockSize);
}

// Reference: copying the same channels of the same block once.
template <typename T> void memcpyChannels (benchmark::State& state)
{
    std::vector<T> source (channels * blockSize, static_cast<T> (0.5)), destination (channels * blockSize);
    for (auto _ : state)
    {
        for (int c = 0; c < channels; ++c)
            std::memcpy (destination.data() + c * blockSize, source.data() + c * blockSize, blockSize * sizeof (T));
        benchmark::DoNotOptimize (destination.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}

BENCHMARK (processBlock<float>)->Name ("processBlock/float/512/stereo+sidechain");
BENCHMARK (processBlock<double>)->Name ("processBlock/double/512/stereo+sidechain");
BENCHMARK (memcpyChannels<float>)->Name ("memcpy/float/512x4");
BENCHMARK (memcpyChannels<double>)->Name ("memcpy/double/512x4");
} // namespace

BENCHMARK_MAIN();
