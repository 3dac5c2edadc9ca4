/*
 * Drives parameterChanged and host parameter writes from a second thread and checks that the
 * readouts merge them into single message-thread updates while their values stay well formed.
 * Counting wraps either readout type to count handleAsyncUpdate calls, and each test pumps once
 * before zeroing the count so updates from construction are left out.
 */
#include "ControlTestSupport.h"
#include "MessagePump.h"

#include "ui_core/controls/ScaleDisplay.h"
#include "ui_core/controls/SmoothingDisplay.h"
#include "plugin/ParameterIds.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// Counts the message-thread updates, each of which repaints the readout once.
template <typename Readout> struct Counting : Readout
{
    using Readout::Readout;
    void handleAsyncUpdate() override
    {
        ++updates;
        Readout::handleAsyncUpdate();
    }
    int updates = 0;
};

TEST (ParameterReadoutThreads, ManyChangesFromAnotherThreadGiveOneRepaint)
{
    PluginAudioProcessor processor;
    Counting<ui_core::ScaleDisplay> scale (processor.parameters, param_ids::scaleX, param_ids::scaleY);
    Counting<ui_core::SmoothingDisplay> smoothing (processor.parameters, param_ids::smoothing);
    tz_test::pumpFor (20);
    scale.updates = 0;
    smoothing.updates = 0;

    // Automation arriving on an audio thread while the message thread is busy.
    std::thread automation (
        [&]
        {
            // The last pass, i = 1000, leaves X at 10, Y at -10 and smoothing at 1000 % 100 + 0.9
            // = 0.9, which truncates to 0.
            for (int i = 1; i <= 1000; ++i)
            {
                scale.parameterChanged (param_ids::scaleX, static_cast<float> (i) * 0.01f);
                scale.parameterChanged (param_ids::scaleY, static_cast<float> (-i) * 0.01f);
                smoothing.parameterChanged (param_ids::smoothing, static_cast<float> (i % 100) + 0.9f);
            }
        });
    // All 3000 changes arrive before the message thread pumps again, so one pending update per
    // readout must cover them.
    automation.join();

    EXPECT_TRUE (tz_test::pumpUntil ([&] { return scale.updates > 0 && smoothing.updates > 0; }));
    tz_test::pumpFor (30);
    // Thirty more ms of pumping confirm no second update followed.
    EXPECT_EQ (scale.updates, 1);
    EXPECT_EQ (smoothing.updates, 1);
    EXPECT_FLOAT_EQ (scale.getValueX(), 10.0f);
    EXPECT_FLOAT_EQ (scale.getValueY(), -10.0f);
    EXPECT_EQ (smoothing.getValue(), 0);
}

TEST (ParameterReadoutThreads, HostAutomationOnAnotherThreadUpdatesTheText)
{
    PluginAudioProcessor processor;
    Counting<ui_core::ScaleDisplay> scale (processor.parameters, param_ids::scaleX, param_ids::scaleY);
    tz_test::pumpFor (20);
    scale.updates = 0;

    // The message thread keeps delivering updates and reading the shown value while automation writes it.
    std::atomic<bool> finished{false};
    std::thread automation (
        [&]
        {
            for (int i = 0; i < 200; ++i)
                tz_test::setParameterFromHost (processor, param_ids::scaleY, i % 2 == 0 ? 6.0f : -6.0f);
            tz_test::setParameterFromHost (processor, param_ids::scaleY, -3.27f);
            finished = true;
        });
    // Each pass delivers messages for 1 ms and formats the current Y value while the other thread
    // may be writing it.
    while (!finished)
    {
        tz_test::pumpFor (1);
        EXPECT_TRUE (ui_core::ScaleDisplay::formatDecibels (scale.getValueY()).endsWith (" dB"));
    }
    automation.join();

    // Waiting until no update is pending lets the final -3.27 be delivered before the text is
    // checked.
    EXPECT_TRUE (tz_test::pumpUntil ([&] { return !scale.isUpdatePending(); }));
    EXPECT_GE (scale.updates, 1);
    EXPECT_EQ (ui_core::ScaleDisplay::formatDecibels (scale.getValueY()), "-3.3 dB");
}
} // namespace
