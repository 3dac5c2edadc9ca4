#include "EditorFixture.h"
#include "plugin/ParameterIds.h"

#include "MessagePump.h"
#include "NeverPausingWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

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
                tz_test::setPlainParameter (*processor, param_ids::visualizationMode, static_cast<float> (i % 2));
        });
    automation.join();
    ASSERT_EQ (raw (param_ids::visualizationMode), 1.0f);

    // Nothing was posted for the editor: everything queued so far leaves the box as it was...
    std::atomic<bool> drained{false};
    juce::MessageManager::callAsync ([&drained] { drained = true; });
    ASSERT_TRUE (tz_test::pumpUntil ([&] { return drained.load(); }));
    EXPECT_FALSE (Access::timeWindowCombo (e).isEnabled());

    // ...and the next tick applies the latest mode.
    e.timerCallback();
    EXPECT_TRUE (Access::timeWindowCombo (e).isEnabled());

    // Algorithm changes ask for a refit only while frozen; the frozen tick takes the request.
    set (param_ids::captureAlgorithm, 1.0f);
    EXPECT_FALSE (Access::isRefitRequested (e));
    Access::freezeWithoutFit (e);
    set (param_ids::captureAlgorithm, 0.0f);
    EXPECT_TRUE (Access::isRefitRequested (e));
    e.timerCallback();
    EXPECT_FALSE (Access::isRefitRequested (e));
}

TEST_F (EditorTest, AFreezeWhileTheWriterNeverPausesFitsAWholeCaptureOfTheNewestPairs)
{
    // The estimator's stand-in keeps what it was given.
    auto fitted = std::make_shared<std::pair<std::vector<double>, std::vector<double>>>();
    auto fitLock = std::make_shared<std::mutex>();
    processor->setFitFunctionForTesting (
        [fitted, fitLock] (const std::vector<double>& x, const std::vector<double>& y, std::int32_t, FitAlgorithm,
                           const FitStop&)
        {
            const std::scoped_lock guard (*fitLock);
            *fitted = {x, y};
            FitResult result;
            result.rawBins = tz_test::deviceCurveBins();
            result.smoothedBins = result.rawBins;
            result.ok = true;
            return result;
        });

    // An offline render into the ring, pair k being (k, -k).
    auto& ring = processor->captureRing;
    tz_test::NeverPausingWriter render (ring);
    ASSERT_TRUE (tz_test::pumpUntil ([&] { return ring.totalWritten.load() >= 2 * ring.capacity; }));

    // The render pushes back to back through every read, up to as many pairs as the ring can take during one. (A
    // reader stalled for longer, on a busy machine, is the next test's case: the freeze waits and says why.)
    auto& e = openEditor();
    e.stopTimer();
    for (int tick = 0; tick < 8; ++tick)
    {
        const tz_test::NeverPausingWriter::Hold hold (render); // live ticks read the ring while it is written
        e.timerCallback();
    }
    const auto pushedBefore = ring.totalWritten.load();
    {
        const tz_test::NeverPausingWriter::Hold hold (render);
        Access::freeze (e);
    }
    EXPECT_FALSE (Access::isFreezePending (e));
    const auto fitDone = tz_test::pumpUntil ([&] { return Access::saveButton (e).isEnabled(); });
    render.stop();
    ASSERT_TRUE (fitDone);

    // "64k": the newest 65536 pairs of one moment, whole.
    const std::scoped_lock guard (*fitLock);
    const auto& [x, y] = *fitted;
    ASSERT_EQ (x.size(), 65536u);
    ASSERT_EQ (y.size(), x.size());
    EXPECT_GE (x.back(), static_cast<double> (pushedBefore));
    for (size_t i = 0; i < x.size(); ++i)
    {
        ASSERT_EQ (y[i], -x[i]) << i;
        if (i > 0)
        {
            ASSERT_EQ (x[i], x[i - 1] + 1.0) << i;
        }
    }
}

TEST_F (EditorTest, AFreezeWhoseCopyIsOverrunWaitsAndSaysWhyUntilACopyIsWhole)
{
    processor->setFitFunctionForTesting (
        [] (const std::vector<double>&, const std::vector<double>&, std::int32_t, FitAlgorithm, const FitStop&)
        {
            FitResult result;
            result.rawBins = tz_test::deviceCurveBins();
            result.smoothedBins = result.rawBins;
            result.ok = true;
            return result;
        });
    feed (70000);
    auto& e = openEditor();
    e.stopTimer();

    // A push in progress that reaches over the whole storage overruns every copy; the last good copy (none since the
    // host started) cannot stand in for it.
    auto& ring = processor->captureRing;
    ring.writeEnd.fetch_add (CaptureRingBuffer::storageSize);
    Access::freeze (e);
    EXPECT_TRUE (Access::isFreezePending (e));
    EXPECT_FALSE (Access::saveButton (e).isEnabled());
    const auto status = juce::String ("Waiting for a steady capture: the audio arrives faster than it can be copied.");
    ASSERT_TRUE (tz_test::pumpUntil ([&] { return Access::tooltipPanel (e).getCurrentText() == status; }));

    // Each tick tries again; the first whole copy starts the fit and the status goes.
    e.timerCallback();
    EXPECT_TRUE (Access::isFreezePending (e));
    EXPECT_FALSE (processor->isFitInProgress());
    ring.writeEnd.fetch_sub (CaptureRingBuffer::storageSize);
    e.timerCallback();
    EXPECT_FALSE (Access::isFreezePending (e));
    ASSERT_TRUE (tz_test::pumpUntil ([&] { return Access::saveButton (e).isEnabled(); }));
    ASSERT_TRUE (tz_test::pumpUntil ([&] { return Access::tooltipPanel (e).getCurrentText() != status; }));
}
