#include "engine/capture/CaptureRingBuffer.h"

#include "NeverPausingWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace
{
// A copy is acceptable when it is zeros, then a run of consecutive counting pairs (x = k, y = -k),
// then zeros: leading zeros come from a ring not yet full, trailing zeros from the padded fallback.
::testing::AssertionResult isConsistentCopy (const std::vector<double>& x, const std::vector<double>& y)
{
    size_t i = 0;
    while (i < x.size() && x[i] == 0.0 && y[i] == 0.0)
        ++i;
    if (i < x.size())
    {
        double previous = x[i] - 1.0;
        for (; i < x.size() && x[i] != 0.0; ++i)
        {
            if (x[i] != previous + 1.0 || y[i] != -x[i])
                return ::testing::AssertionFailure()
                       << "pair " << i << " is (" << x[i] << ", " << y[i] << ") after x = " << previous;
            previous = x[i];
        }
    }
    for (; i < x.size(); ++i)
        if (x[i] != 0.0 || y[i] != 0.0)
            return ::testing::AssertionFailure() << "non-zero pair " << i << " after the padding";
    return ::testing::AssertionSuccess();
}

TEST (CaptureRingBufferStress, ReaderOnlyEverSeesConsistentCopies)
{
    auto ring = std::make_unique<CaptureRingBuffer>();
    std::atomic<bool> stop{false};

    std::thread writer (
        [&]
        {
            std::mt19937 random (1234);
            std::uniform_int_distribution<int> blockSizes (0, 700);
            std::vector<double> x (700), y (700);
            double next = 1.0;
            while (!stop.load())
            {
                const int n = blockSizes (random);
                for (int i = 0; i < n; ++i)
                {
                    x[static_cast<size_t> (i)] = next;
                    y[static_cast<size_t> (i)] = -next;
                    next += 1.0;
                }
                ring->push (x.data(), y.data(), n);
            }
        });

    const std::vector<int> sizes{1, 100, 4096, 50000, CaptureRingBuffer::defaultCapacity};
    std::vector<double> outX (static_cast<size_t> (CaptureRingBuffer::defaultCapacity));
    std::vector<double> outY (outX.size());
    for (int round = 0; round < 300; ++round)
    {
        const auto n = sizes[static_cast<size_t> (round) % sizes.size()];
        ring->readLatest (outX.data(), outY.data(), n);
        const std::vector<double> x (outX.begin(), outX.begin() + n), y (outY.begin(), outY.begin() + n);
        ASSERT_TRUE (isConsistentCopy (x, y)) << "round " << round << ", n = " << n;
    }

    stop.store (true);
    writer.join();
    EXPECT_GT (ring->totalWritten.load(), 0);
}

TEST (CaptureRingBufferStress, AWriterThatNeverPausesStillLetsEveryFullReadTakeTheNewestPairs)
{
    // A push lands far more often than a full copy takes. Every full read must still be a whole copy of the newest
    // pairs, not the fallback, as long as no more pairs arrive during it than the spare half holds: the writer pushes
    // back to back up to that limit while each read runs, and freely between reads.
    constexpr int cap = CaptureRingBuffer::defaultCapacity;
    auto ring = std::make_unique<CaptureRingBuffer>();
    tz_test::NeverPausingWriter writer (*ring);
    while (ring->totalWritten.load() < 2 * cap)
        std::this_thread::yield();

    std::vector<double> x (static_cast<size_t> (cap)), y (x.size());
    for (int round = 0; round < 100; ++round)
    {
        const auto pushedBefore = ring->totalWritten.load();
        const tz_test::NeverPausingWriter::Hold hold (writer);
        const auto recorded = ring->readLatest (x.data(), y.data(), cap);
        ASSERT_EQ (recorded, cap) << "round " << round;
        ASSERT_TRUE (isConsistentCopy (x, y)) << "round " << round;
        // Pair k holds x = k: the newest pair copied is at least the last one pushed before the read began.
        ASSERT_GE (x.back(), static_cast<double> (pushedBefore)) << "round " << round;
    }
}
} // namespace
