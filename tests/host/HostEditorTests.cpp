#include "HostFixture.h"
#include "MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
using namespace tz_test;

/** Points HOME at a fresh folder for one test, so the plug-in's settings files stay out of the user's own. */
class HostEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("tz-host-editor-" + juce::String (::getpid()));
        home.deleteRecursively();
        ASSERT_TRUE (home.createDirectory().wasOk());
        if (const auto* previous = std::getenv ("HOME"))
            previousHome = previous;
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        ::setenv ("HOME", previousHome.c_str(), 1);
        home.deleteRecursively();
    }

    juce::File home;
    std::string previousHome;
};

// The audio thread of a host: X = a sine on the sidechain, Y = tanh (2X) on the main input, block after block.
class SineThroughDevice
{
public:
    explicit SineThroughDevice (juce::AudioPluginInstance& pluginToFeed) : plugin (pluginToFeed)
    {
        thread = std::thread ([this] { run(); });
    }

    ~SineThroughDevice()
    {
        stop = true;
        thread.join();
    }

    long long blocks() const { return blocksDone.load(); }

private:
    void run()
    {
        const auto channels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (channels, 512);
        juce::MidiBuffer midi;
        long long t = 0;

        while (!stop.load())
        {
            for (int i = 0; i < 512; ++i, ++t)
            {
                const auto x = 0.8 * std::sin (2.0 * juce::MathConstants<double>::pi * static_cast<double> (t) / 441.0);
                const auto y = std::tanh (2.0 * x);
                for (int c = 0; c < channels; ++c)
                    buffer.setSample (c, i, static_cast<float> (c < 2 ? y : x));
            }
            plugin.processBlock (buffer, midi);
            ++blocksDone;
            std::this_thread::yield();
        }
    }

    juce::AudioPluginInstance& plugin;
    std::atomic<bool> stop{false};
    std::atomic<long long> blocksDone{0};
    std::thread thread;
};

TEST_F (HostEditor, TheRealEditorOpensInAWindowWhileAudioRunsAndCloses)
{
    juce::String error;
    auto plugin = createBuiltPlugin (44100.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;
    ASSERT_TRUE (plugin->hasEditor());
    plugin->prepareToPlay (44100.0, 512);

    {
        SineThroughDevice audio (*plugin);

        for (int cycle = 0; cycle < 3; ++cycle)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);
            editor->addToDesktop (0);
            editor->setVisible (true);

            // The plug-in's own editor starts at 700 x 550 (the stand-in window was 700 x 560).
            EXPECT_TRUE (pumpUntil ([&] { return editor->getWidth() == 700 && editor->getHeight() == 550; }))
                << editor->getWidth() << " x " << editor->getHeight();
            pumpFor (300);

            editor->removeFromDesktop();
            editor.reset();
            pumpFor (50);
        }

        EXPECT_GT (audio.blocks(), 0);
    }

    plugin->releaseResources();
}
} // namespace
