#include "engine/capture/CaptureRingBuffer.h"

#include "NeverPausingWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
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

// Pair k (from 1) pushed in reset generation g is (v, -v) with v = g * pairsPerGeneration + k: values grow with time
// and tell the generation they were pushed in.
constexpr std::int64_t pairsPerGeneration = std::int64_t{1} << 26;

// The pairs a copy counts as recorded (its last `recorded` pairs) must be consecutive pairs of one generation, pushed
// no earlier than generation `firstGeneration` and no later than the pair with value `newest`.
::testing::AssertionResult recordedPairsAreSound (const std::vector<double>& x, const std::vector<double>& y, int n,
                                                  std::int32_t recorded, std::int64_t firstGeneration, double newest)
{
    if (recorded < 0 || recorded > n)
        return ::testing::AssertionFailure() << recorded << " of " << n << " pairs recorded";
    for (auto i = static_cast<size_t> (n - recorded); i < static_cast<size_t> (n); ++i)
    {
        const auto value = static_cast<std::int64_t> (x[i]);
        const auto generation = value / pairsPerGeneration;
        const auto failure = [&]
        {
            return ::testing::AssertionFailure() << "recorded pair " << i << " of " << n << " (" << recorded
                                                 << " recorded) is (" << x[i] << ", " << y[i] << ")";
        };
        if (static_cast<double> (value) != x[i] || y[i] != -x[i] || value % pairsPerGeneration == 0)
            return failure() << ", not a pushed pair";
        if (generation < firstGeneration)
            return failure() << ", pushed before reset " << firstGeneration << ", which finished before the read";
        if (i > static_cast<size_t> (n - recorded) && x[i] != x[i - 1] + 1.0)
            return failure() << " after x = " << x[i - 1];
        if (x[i] > newest)
            return failure() << ", newer than the newest pair pushed, " << newest;
    }
    return ::testing::AssertionSuccess();
}

TEST (CaptureRingBufferStress, RecordedPairsComeAfterTheLastResetWhateverItsTiming)
{
    // A host may prepare the processor, which resets the ring, on any thread while the editor reads. A reset may thus
    // land anywhere in a read, also while the read falls back to its last good copy, as it often must while blocks
    // longer than the whole storage arrive. What a copy counts as recorded must still be pairs pushed since the last
    // reset that finished before the read.
    constexpr int cap = CaptureRingBuffer::defaultCapacity;
    constexpr int longestBlock = 300000;
    static_assert (longestBlock > CaptureRingBuffer::storageSize);
    auto ring = std::make_unique<CaptureRingBuffer>();
    std::atomic<bool> stop{false};
    // Resets finished so far, stored after each; and the value of the newest pair, stored before its push.
    std::atomic<std::int64_t> resetsDone{0};
    std::atomic<double> newest{0.0};

    std::thread writer (
        [&]
        {
            std::mt19937 random (97);
            // Block lengths spread evenly over their logarithm: as many short blocks as long ones.
            std::uniform_real_distribution<double> logLength (0.0, std::log (static_cast<double> (longestBlock)));
            std::vector<double> x (static_cast<size_t> (longestBlock)), y (x.size());
            std::int64_t generation = 0, k = 0;
            for (int pushes = 1; !stop.load (std::memory_order_relaxed); ++pushes)
            {
                const auto n = static_cast<size_t> (std::lround (std::exp (logLength (random))));
                for (size_t i = 0; i < n; ++i)
                {
                    x[i] = static_cast<double> (generation * pairsPerGeneration + ++k);
                    y[i] = -x[i];
                }
                newest.store (x[n - 1], std::memory_order_release);
                ring->push (x.data(), y.data(), static_cast<int> (n));
                if (pushes % 97 == 0)
                {
                    ring->reset();
                    k = 0;
                    resetsDone.store (++generation, std::memory_order_release);
                }
            }
        });

    const std::vector<int> sizes{0, 1, 1000, cap, 4097};
    std::vector<double> x (static_cast<size_t> (cap)), y (x.size());
    // Enough reads to see several resets land, however fast either side runs.
    for (int round = 0; round < 1000 || resetsDone.load (std::memory_order_relaxed) < 20; ++round)
    {
        const auto n = sizes[static_cast<size_t> (round) % sizes.size()];
        const auto resetsBefore = resetsDone.load (std::memory_order_acquire);
        const auto recorded = ring->readLatest (x.data(), y.data(), n);
        const auto newestAfter = newest.load (std::memory_order_acquire);
        const auto sound = recordedPairsAreSound (x, y, n, recorded, resetsBefore, newestAfter);
        if (!sound)
        {
            stop.store (true);
            writer.join();
            FAIL() << sound.message() << " (round " << round << ")";
        }
    }

    stop.store (true);
    writer.join();
}
} // namespace
