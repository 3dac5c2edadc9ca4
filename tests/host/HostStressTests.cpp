/*
 * Stresses the built plug-in as a validator would and checks that its audio stays untouched. One
 * test cycles sample rates, block sizes and prepare/release while a second thread moves parameters
 * and bypass is toggled. The other test saves and restores state a hundred times. Fixed seeds make
 * every run use the same sizes and values.
 */
#include "HostFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace
{
using namespace tz_test;

// In the spirit of a plug-in validator: odd block sizes, several rates, prepare/release cycles,
// parameters moved from another thread, bypass toggled; the audio must always come back untouched.
TEST (HostStress, RandomBlocksRatesAndParameterChangesKeepThePassThrough)
{
    juce::String error;
    auto plugin = createBuiltPlugin (44100.0, 1024, error);
    ASSERT_NE (plugin, nullptr) << error;
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);

    juce::Random random (42);
    std::atomic<bool> stop{false};
    std::thread automation (
        [&]
        {
            juce::Random r (99);
            auto params = plugin->getParameters();
            while (!stop.load())
            {
                // nextInt (9) picks among the first nine parameters only, which leaves bypass to
                // the main thread.
                auto* p = params[r.nextInt (9)];
                p->setValue (r.nextFloat());
                std::this_thread::yield();
            }
        });

    const double rates[] = {44100.0, 48000.0, 96000.0, 192000.0};
    const int preparedSizes[] = {64, 512, 1024, 4096};
    for (int cycle = 0; cycle < 8; ++cycle)
    {
        const auto rate = rates[cycle % 4];
        // (cycle * 3) % 4 walks 0, 3, 2, 1, so the eight cycles pair 44100 with 64, 48000 with
        // 4096, 96000 with 1024 and 192000 with 512, then repeat.
        const auto maxBlock = preparedSizes[(cycle * 3) % 4];
        plugin->setRateAndBufferSizeDetails (rate, maxBlock);
        plugin->prepareToPlay (rate, maxBlock);
        const auto channels = juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());

        for (int block = 0; block < 60; ++block)
        {
            // Blocks come in turn as 0, 1 and 17 samples, the full prepared size, and a random
            // size from 0 up to it.
            const int sizes[] = {0, 1, 17, maxBlock, random.nextInt (maxBlock + 1)};
            const auto n = sizes[block % 5];
            // Blocks 0, 13, 26, 39 and 52 flip bypass, giving five toggles per cycle.
            if (block % 13 == 0)
                bypass->setValueNotifyingHost (bypass->getValue() < 0.5f ? 1.0f : 0.0f);

            juce::AudioBuffer<float> buffer (channels, n);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (c, i, random.nextFloat() - 0.5f);
            juce::AudioBuffer<float> original;
            original.makeCopyOf (buffer);

            juce::MidiBuffer midi;
            plugin->processBlock (buffer, midi);
            // The n > 0 condition skips empty blocks, which have nothing to compare.
            for (int c = 0; c < plugin->getTotalNumOutputChannels() && n > 0; ++c)
                ASSERT_EQ (std::memcmp (buffer.getReadPointer (c), original.getReadPointer (c),
                                        static_cast<size_t> (n) * sizeof (float)),
                           0)
                    << "cycle " << cycle << " block " << block << " size " << n << " channel " << c;
        }
        plugin->releaseResources();
    }

    // The automation thread stops only once this flag is set, so the store must come before join.
    stop.store (true);
    automation.join();
}

TEST (HostStress, HundredStateSaveRestoreCycles)
{
    juce::String error;
    auto plugin = createBuiltPlugin (48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;
    auto* smoothing = findParameter (*plugin, "Smoothing");
    ASSERT_NE (smoothing, nullptr);

    juce::Random random (5);
    for (int cycle = 0; cycle < 100; ++cycle)
    {
        // 1 + nextInt (100) gives a Smoothing text from 1 to 100.
        const auto value = smoothing->getValueForText (juce::String (1 + random.nextInt (100)));
        smoothing->setValueNotifyingHost (value);
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        // Resetting to 0 means the restore has to bring the value back, rather than pass by
        // leaving it untouched.
        smoothing->setValueNotifyingHost (0.0f);
        plugin->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        ASSERT_NEAR (smoothing->getValue(), value, 1.0e-6) << "cycle " << cycle;
    }
}
} // namespace
