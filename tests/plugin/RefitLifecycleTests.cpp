#include "engine/capture/CaptureAlignment.h"
#include "plugin/PluginAudioProcessor.h"
#include "engine/fit/TransferFunctionFit.h"
#include "plugin/ParameterIds.h"

#include "MessagePump.h"
#include "SanitizedBuild.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <new>
#include <vector>

namespace
{
// Fits run far slower under the sanitizers; the pump gives up only after this long.
constexpr int fitTimeoutMs = 120000;

// How long closing may take while a fit runs: a fit stops within tens of milliseconds, but the sanitizers slow its
// stretches between two looks at the stop request (copying and sorting the capture) more than tenfold.
#ifdef TZ_TEST_SANITIZED
constexpr double closingBoundMs = 3000.0;
#else
constexpr double closingBoundMs = 500.0;
#endif

// The recorded sides of a capture: X sent into the device, Y what came back.
struct Signal
{
    std::vector<double> x, y;
};

// A triangle sweep through an offset soft clipper; the offset makes zero padding visible in a fit.
Signal makeSignal (size_t n)
{
    Signal s;
    s.x.resize (n);
    s.y.resize (n);
    for (size_t i = 0; i < n; ++i)
    {
        const auto phase = static_cast<double> (i % 2000) / 2000.0;
        const auto x = 0.9 * (phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase);
        s.x[i] = x;
        s.y[i] = 0.3 + 0.6 * std::tanh (1.5 * x);
    }
    return s;
}

void setParameter (PluginAudioProcessor& p, const char* id, float plainValue)
{
    auto* parameter = p.parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

std::vector<double> tableValues (const PluginAudioProcessor& p)
{
    std::vector<double> values (static_cast<size_t> (p.transferFunctionTable.size));
    for (int i = 0; i < p.transferFunctionTable.size; ++i)
        values[static_cast<size_t> (i)] = p.transferFunctionTable.getValue (i);
    return values;
}

// What the processor should hand to the estimator: the count newest pairs of what was recorded, aligned.
FitResult expectedFit (const Signal& recorded, size_t count, double latencyX, double latencyY)
{
    AlignedCapture aligned;
    EXPECT_TRUE (alignCapture (recorded.x, recorded.y, recorded.x.size() - count, count, latencyX, latencyY, aligned));
    return fitTransferFunction (aligned.x, aligned.y, 50, FitAlgorithm::mean);
}

class RefitLifecycle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* base = std::getenv ("TZ_TEST_TMP");
        const auto root = base != nullptr ? std::filesystem::path (base) : std::filesystem::temp_directory_path();
        home = root / ("refit-home-" + std::to_string (::getpid()));
        std::filesystem::remove_all (home);
        std::filesystem::create_directories (home);
        if (const auto* previous = std::getenv ("HOME"))
            previousHome = previous;
        ::setenv ("HOME", home.c_str(), 1);

        processor = std::make_unique<PluginAudioProcessor>();
        processor->prepareToPlay (48000.0, blockSize);
        processor->onTransferFunctionChanged = [this] { ++notifications; };
    }

    void TearDown() override
    {
        processor.reset();
        // Results posted after the processor went away must find nothing to do.
        tz_test::pumpFor (20);
        ::setenv ("HOME", previousHome.c_str(), 1);
        std::filesystem::remove_all (home);
    }

    // Plays the signal through the processor: Y on the main input, X on the sidechain.
    void play (const Signal& s)
    {
        juce::AudioBuffer<double> buffer (4, blockSize);
        juce::MidiBuffer midi;
        for (size_t offset = 0; offset < s.x.size(); offset += static_cast<size_t> (blockSize))
        {
            const auto n = static_cast<int> (std::min (static_cast<size_t> (blockSize), s.x.size() - offset));
            buffer.setSize (4, n, false, false, true);
            for (int i = 0; i < n; ++i)
            {
                const auto k = offset + static_cast<size_t> (i);
                buffer.setSample (0, i, s.y[k]);
                buffer.setSample (1, i, s.y[k]);
                buffer.setSample (2, i, s.x[k]);
                buffer.setSample (3, i, s.x[k]);
            }
            processor->processBlock (buffer, midi);
        }
    }

    bool waitUntilIdleWith (int expectedNotifications)
    {
        return tz_test::pumpUntil (
            [&] { return notifications >= expectedNotifications && !processor->isFitInProgress(); }, fitTimeoutMs);
    }

    static constexpr int blockSize = 512;
    std::filesystem::path home;
    std::string previousHome;
    std::unique_ptr<PluginAudioProcessor> processor;
    int notifications = 0;
};

TEST_F (RefitLifecycle, RequestsDuringOneFitMergeIntoOneFollowUpWithTheParametersOfThatMoment)
{
    const auto recorded = makeSignal (70000);
    play (recorded);
    ASSERT_TRUE (processor->isCaptureComplete());

    processor->captureAndRefit();
    ASSERT_TRUE (processor->isFitInProgress());

    // The first result can only be handed over by the message loop, so all three requests land during the fit.
    setParameter (*processor, param_ids::latencyY, 3.0f);
    for (int i = 0; i < 3; ++i)
        processor->refitTransferFunction();

    ASSERT_TRUE (waitUntilIdleWith (2));
    tz_test::pumpFor (200);
    EXPECT_EQ (notifications, 2);
    EXPECT_FALSE (processor->isFitInProgress());

    const auto expected = expectedFit (recorded, 65536, 0.0, 3.0);
    ASSERT_TRUE (expected.ok);
    EXPECT_TRUE (processor->hasFit);
    EXPECT_EQ (processor->rawFitBins, expected.rawBins);
    EXPECT_EQ (tableValues (*processor), expected.smoothedBins);
}

TEST_F (RefitLifecycle, AFailedFitKeepsTheTableAndTheRawBins)
{
    play (makeSignal (70000));
    processor->captureAndRefit();
    ASSERT_TRUE (waitUntilIdleWith (1));
    const auto tableBefore = tableValues (*processor);
    const auto rawBefore = processor->rawFitBins;
    ASSERT_TRUE (processor->hasFit);

    // Silence cannot be fitted.
    processor->prepareToPlay (48000.0, blockSize);
    Signal silence;
    silence.x.assign (70000, 0.0);
    silence.y.assign (70000, 0.0);
    play (silence);
    processor->captureAndRefit();
    ASSERT_TRUE (processor->isFitInProgress());
    ASSERT_TRUE (waitUntilIdleWith (1));
    tz_test::pumpFor (50);

    EXPECT_EQ (notifications, 1);
    EXPECT_TRUE (processor->hasFit);
    EXPECT_EQ (processor->rawFitBins, rawBefore);
    EXPECT_EQ (tableValues (*processor), tableBefore);
}

TEST_F (RefitLifecycle, RaisingTheCaptureLengthWhileFrozenFitsOnlyRecordedPairs)
{
    setParameter (*processor, param_ids::captureLength, 0.0f); // "16k"
    const auto recorded = makeSignal (20000);
    play (recorded);
    ASSERT_TRUE (processor->isCaptureComplete());
    processor->captureAndRefit();
    ASSERT_TRUE (waitUntilIdleWith (1));
    EXPECT_EQ (tableValues (*processor), expectedFit (recorded, 16384, 0.0, 0.0).smoothedBins);

    setParameter (*processor, param_ids::captureLength, 3.0f); // "128k", more than was ever recorded
    processor->refitTransferFunction();
    ASSERT_TRUE (waitUntilIdleWith (2));

    const auto expected = expectedFit (recorded, 20000, 0.0, 0.0);
    ASSERT_TRUE (expected.ok);
    EXPECT_EQ (tableValues (*processor), expected.smoothedBins);

    // The zero-padded snapshot would have given a different curve.
    Signal padded;
    padded.x.assign (131072 - recorded.x.size(), 0.0);
    padded.y.assign (131072 - recorded.y.size(), 0.0);
    padded.x.insert (padded.x.end(), recorded.x.begin(), recorded.x.end());
    padded.y.insert (padded.y.end(), recorded.y.begin(), recorded.y.end());
    ASSERT_NE (expectedFit (padded, 131072, 0.0, 0.0).smoothedBins, expected.smoothedBins);
}

TEST_F (RefitLifecycle, DestroyingTheProcessorDuringAFitWaitsAndNeverWritesAfterwards)
{
    setParameter (*processor, param_ids::captureLength, 3.0f);
    play (makeSignal (140000));
    processor->captureAndRefit();
    ASSERT_TRUE (processor->isFitInProgress());

    // The destructor joins the worker, so its result is already queued when the processor is gone.
    processor.reset();
    bool markerRan = false;
    juce::MessageManager::callAsync ([&markerRan] { markerRan = true; });
    ASSERT_TRUE (tz_test::pumpUntil ([&] { return markerRan; }, fitTimeoutMs));
    tz_test::pumpFor (50);
    EXPECT_EQ (notifications, 0);
}

TEST_F (RefitLifecycle, ClosingDuringALongFitReturnsPromptlyAndNeverWritesAfterwards)
{
    // X = Y alternating +-0.5, a tone at half the sample rate: 131072 runs that each cross every bin, the Mean
    // estimator's costliest capture (seconds of work).
    Signal alternating;
    for (size_t i = 0; i < 140000; ++i)
    {
        alternating.x.push_back (i % 2 == 0 ? 0.5 : -0.5);
        alternating.y.push_back (alternating.x.back());
    }

    struct Case
    {
        const char* name;
        float algorithmIndex;
        int runningMs; // how long the fit runs before the host closes (an ODR fit of it ends within 0.2 s)
    };
    for (const Case& c : {Case{"Mean", 1.0f, 100}, Case{"ODR", 0.0f, 20}})
    {
        SCOPED_TRACE (c.name);
        processor = std::make_unique<PluginAudioProcessor>();
        processor->prepareToPlay (48000.0, blockSize);
        processor->onTransferFunctionChanged = [this] { ++notifications; };
        setParameter (*processor, param_ids::captureLength, 3.0f); // "128k"
        setParameter (*processor, param_ids::captureAlgorithm, c.algorithmIndex);
        play (alternating);
        ASSERT_TRUE (processor->captureAndRefit());
        tz_test::pumpFor (c.runningMs);
        ASSERT_TRUE (processor->isFitInProgress());

        // A host deletes the processor on its message thread.
        const auto start = std::chrono::steady_clock::now();
        processor.reset();
        const auto elapsed = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start);
        std::cout << "destructor during the fit: " << elapsed.count() << " ms" << std::endl;
        EXPECT_LT (elapsed.count(), closingBoundMs);

        bool markerRan = false;
        juce::MessageManager::callAsync ([&markerRan] { markerRan = true; });
        ASSERT_TRUE (tz_test::pumpUntil ([&] { return markerRan; }, fitTimeoutMs));
        tz_test::pumpFor (20);
        EXPECT_EQ (notifications, 0);
    }
}

TEST_F (RefitLifecycle, AWorkerThatCannotStartLeavesTheProcessorIdle)
{
    play (makeSignal (70000));

    // Every new thread now asks for more stack than the address space holds, so starting one fails.
    pthread_attr_t defaults;
    ASSERT_EQ (pthread_getattr_default_np (&defaults), 0);
    pthread_attr_t huge;
    ASSERT_EQ (pthread_attr_init (&huge), 0);
    ASSERT_EQ (pthread_attr_setstacksize (&huge, static_cast<size_t> (1) << 50), 0);
    ASSERT_EQ (pthread_setattr_default_np (&huge), 0);
    processor->captureAndRefit();
    const auto stuck = processor->isFitInProgress();
    pthread_setattr_default_np (&defaults);
    pthread_attr_destroy (&huge);
    pthread_attr_destroy (&defaults);

    if (stuck)
    {
        // This runtime started the thread anyway; wait for it so the fixture can finish cleanly.
        waitUntilIdleWith (1);
        GTEST_SKIP() << "thread creation did not fail here";
    }

    tz_test::pumpFor (20);
    EXPECT_EQ (notifications, 0);

    // The next request starts a fit as usual.
    processor->refitTransferFunction();
    ASSERT_TRUE (processor->isFitInProgress());
    ASSERT_TRUE (waitUntilIdleWith (1));
    EXPECT_TRUE (processor->hasFit);
}

TEST_F (RefitLifecycle, TableWritesNotifyLaterAndShortBinsWriteNothing)
{
    const auto identity = tableValues (*processor);

    processor->writeSmoothedBinsToTransferFunction (std::vector<double> (16383, 0.25));
    tz_test::pumpFor (20);
    EXPECT_EQ (tableValues (*processor), identity);
    EXPECT_EQ (notifications, 0);

    std::vector<double> bins (16400);
    for (size_t i = 0; i < bins.size(); ++i)
        bins[i] = 0.001 * static_cast<double> (i);
    processor->writeSmoothedBinsToTransferFunction (bins);
    EXPECT_EQ (notifications, 0); // posted, not called inside the write
    EXPECT_EQ (tableValues (*processor), std::vector<double> (bins.begin(), bins.begin() + 16384));
    ASSERT_TRUE (tz_test::pumpUntil ([&] { return notifications == 1; }));
}

TEST_F (RefitLifecycle, RefitWithoutACaptureDoesNothing)
{
    processor->refitTransferFunction();
    EXPECT_FALSE (processor->isFitInProgress());
    EXPECT_FALSE (processor->hasFit);
}

TEST_F (RefitLifecycle, AFreezeWhoseCopyIsOverrunFitsTheSnapshotOnlyWhenItHoldsTheWholeCaptureLength)
{
    const auto recorded = makeSignal (20000);
    play (recorded);
    // The live view copies the whole ring; that copy becomes the ring's snapshot.
    std::vector<double> x (131072), y (131072);
    processor->captureRing.readLatest (x.data(), y.data(), 131072);
    play (makeSignal (60000));

    // A push in progress that reaches over the whole storage overruns every copy, so the answer is the snapshot,
    // which holds only the first 20000 pairs: enough for "16k" (its newest 16384), not for "64k".
    processor->captureRing.writeEnd.fetch_add (CaptureRingBuffer::storageSize);
    setParameter (*processor, param_ids::captureLength, 2.0f); // "64k"
    EXPECT_FALSE (processor->captureAndRefit());
    EXPECT_FALSE (processor->isFitInProgress());

    setParameter (*processor, param_ids::captureLength, 0.0f); // "16k"
    EXPECT_TRUE (processor->captureAndRefit());
    processor->captureRing.writeEnd.fetch_sub (CaptureRingBuffer::storageSize);
    ASSERT_TRUE (waitUntilIdleWith (1));

    const auto expected = expectedFit (recorded, 16384, 0.0, 0.0);
    ASSERT_TRUE (expected.ok);
    EXPECT_EQ (tableValues (*processor), expected.smoothedBins);
}

TEST_F (RefitLifecycle, AFitThatThrowsCountsAsFailedAndKeepsTheTable)
{
    play (makeSignal (70000));
    processor->captureAndRefit();
    ASSERT_TRUE (waitUntilIdleWith (1));
    const auto tableBefore = tableValues (*processor);
    const auto rawBefore = processor->rawFitBins;

    processor->setFitFunctionForTesting ([] (const std::vector<double>&, const std::vector<double>&, std::int32_t,
                                             FitAlgorithm, const FitStop&) -> FitResult { throw std::bad_alloc(); });
    setParameter (*processor, "latencyY", 2.0f);
    processor->refitTransferFunction();
    ASSERT_TRUE (tz_test::pumpUntil ([&] { return !processor->isFitInProgress(); }, fitTimeoutMs));
    tz_test::pumpFor (50);
    EXPECT_EQ (notifications, 1);
    EXPECT_TRUE (processor->hasFit);
    EXPECT_EQ (processor->rawFitBins, rawBefore);
    EXPECT_EQ (tableValues (*processor), tableBefore);

    // The next request fits as usual.
    processor->setFitFunctionForTesting (fitTransferFunction);
    processor->refitTransferFunction();
    ASSERT_TRUE (waitUntilIdleWith (2));
    EXPECT_EQ (tableValues (*processor), expectedFit (makeSignal (70000), 65536, 0.0, 2.0).smoothedBins);
}
} // namespace
