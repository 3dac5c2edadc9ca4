#include "EditorFixture.h"

#include "MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using Access = PluginProcessorEditorTestAccess;
using tz_test::EditorTest;

TEST_F (EditorTest, ParameterListenerOnlySetsFlagsThatTheTimerReads)
{
    auto& e = openEditor();
    e.stopTimer();
    ASSERT_FALSE (Access::timeWindowCombo (e).isEnabled());

    // Automation at audio rate from another thread, ending in "time".
    std::thread automation (
        [this]
        {
            for (int i = 0; i < 20000; ++i)
                tz_test::setPlainParameter (*processor, "visualizationMode", static_cast<float> (i % 2));
        });
    automation.join();
    ASSERT_EQ (raw ("visualizationMode"), 1.0f);

    // Nothing was posted for the editor: everything queued so far leaves the box as it was...
    std::atomic<bool> drained{false};
    juce::MessageManager::callAsync ([&drained] { drained = true; });
    ASSERT_TRUE (tz_test::pumpUntil ([&] { return drained.load(); }));
    EXPECT_FALSE (Access::timeWindowCombo (e).isEnabled());

    // ...and the next tick applies the latest mode.
    e.timerCallback();
    EXPECT_TRUE (Access::timeWindowCombo (e).isEnabled());

    // Algorithm changes ask for a refit only while frozen; the frozen tick takes the request.
    set ("captureAlgorithm", 1.0f);
    EXPECT_FALSE (Access::isRefitRequested (e));
    Access::freezeWithoutFit (e);
    set ("captureAlgorithm", 0.0f);
    EXPECT_TRUE (Access::isRefitRequested (e));
    e.timerCallback();
    EXPECT_FALSE (Access::isRefitRequested (e));
}
