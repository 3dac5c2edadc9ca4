#include "engine/capture/CaptureRingBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <random>
#include <vector>

namespace
{
constexpr int cap = CaptureRingBuffer::defaultCapacity;

// Pushes pairs (k, -k) for k = first .. first + count - 1, in blocks of at most blockSize.
void pushCounting (CaptureRingBuffer& ring, int first, int count, int blockSize = 512)
{
    std::vector<double> x (static_cast<size_t> (blockSize)), y (static_cast<size_t> (blockSize));
    for (int done = 0; done < count;)
    {
        const int n = std::min (blockSize, count - done);
        for (int i = 0; i < n; ++i)
        {
            x[static_cast<size_t> (i)] = first + done + i;
            y[static_cast<size_t> (i)] = -(first + done + i);
        }
        ring.push (x.data(), y.data(), n);
        done += n;
    }
}

struct Copy
{
    std::vector<double> x, y;
    std::int32_t recorded = -1; // what readLatest reported as really recorded
};

Copy read (CaptureRingBuffer& ring, int n)
{
    Copy c{std::vector<double> (static_cast<size_t> (std::max (n, 0)), 99.0),
           std::vector<double> (static_cast<size_t> (std::max (n, 0)), 99.0)};
    c.recorded = ring.readLatest (c.x.data(), c.y.data(), n);
    return c;
}

// Stands for a push in progress that reaches over the whole storage, which overruns every copy until the next push.
void overrunEveryCopy (CaptureRingBuffer& ring)
{
    ring.sequence.fetch_add (1);
    ring.writeEnd.fetch_add (CaptureRingBuffer::storageSize);
}

// Expected copy: `zeros` zero pairs, then counting pairs starting at `firstValue`.
void expectCopy (const Copy& c, int zeros, int firstValue)
{
    for (size_t i = 0; i < c.x.size(); ++i)
    {
        const double expected = static_cast<int> (i) < zeros ? 0.0 : firstValue + static_cast<int> (i) - zeros;
        ASSERT_EQ (c.x[i], expected) << "index " << i;
        ASSERT_EQ (c.y[i], expected == 0.0 ? 0.0 : -expected) << "index " << i;
    }
}

struct RingCase
{
    const char* name;
    std::function<void (CaptureRingBuffer&)> setup;
    int readCount;
    int expectedZeros;
    int expectedFirst;
    std::int32_t expectedSnapshotLength;
    std::int32_t expectedRecorded;
};

void PrintTo (const RingCase& c, std::ostream* os)
{
    *os << c.name;
}

class RingCases : public ::testing::TestWithParam<RingCase>
{
};

TEST_P (RingCases, CopyMatchesExpectedPairs)
{
    const auto& p = GetParam();
    auto ring = std::make_unique<CaptureRingBuffer>();
    p.setup (*ring);
    const auto copy = read (*ring, p.readCount);
    expectCopy (copy, p.expectedZeros, p.expectedFirst);
    EXPECT_EQ (ring->snapshotLength.load(), p.expectedSnapshotLength);
    EXPECT_EQ (copy.recorded, p.expectedRecorded);
}

INSTANTIATE_TEST_SUITE_P (
    CaptureRingBuffer, RingCases,
    ::testing::Values (RingCase{"FreshRingGivesZeros", [] (CaptureRingBuffer&) {}, cap, cap, 0, cap, 0},
                       RingCase{"TenPairsAfterResetArePaddedInFront",
                                [] (CaptureRingBuffer& r)
                                {
                                    pushCounting (r, 1, 500);
                                    r.reset();
                                    pushCounting (r, 1, 10);
                                },
                                cap, cap - 10, 1, cap, 10},
                       RingCase{"WrappedRingStartsWithSixthPair",
                                [] (CaptureRingBuffer& r) { pushCounting (r, 1, cap + 5, 1000); }, cap, 0, 6, cap, cap},
                       RingCase{"ShortReadTakesNewest", [] (CaptureRingBuffer& r) { pushCounting (r, 1, 3000); }, 100,
                                0, 2901, 100, 100},
                       RingCase{"ZeroLengthReadCopiesNothing", [] (CaptureRingBuffer& r) { pushCounting (r, 1, 10); },
                                0, 0, 0, 0, 0},
                       RingCase{"SnapshotServesWhenEveryCopyIsOverrun",
                                [] (CaptureRingBuffer& r)
                                {
                                    pushCounting (r, 1, 5000);
                                    read (r, 2000);
                                    pushCounting (r, 5001, 100);
                                    overrunEveryCopy (r);
                                },
                                1000, 0, 3001, 2000, 1000},
                       RingCase{"SnapshotOfAPartlyFilledRingCountsOnlyItsRecordedPairs",
                                [] (CaptureRingBuffer& r)
                                {
                                    pushCounting (r, 1, 1000);
                                    read (r, cap);
                                    pushCounting (r, 1001, 5000);
                                    overrunEveryCopy (r);
                                },
                                cap, cap - 1000, 1, cap, 1000},
                       RingCase{"SnapshotAfterAResetHoldsOnlyTheNewPairs",
                                [] (CaptureRingBuffer& r)
                                {
                                    pushCounting (r, 1, 1000);
                                    read (r, cap);
                                    r.reset();
                                    pushCounting (r, 1, 1500);
                                    read (r, cap);
                                    pushCounting (r, 1501, 100);
                                    overrunEveryCopy (r);
                                },
                                cap, cap - 1500, 1, cap, 1500},
                       RingCase{"SnapshotTakenBeforeAResetIsNotServedAfterIt",
                                [] (CaptureRingBuffer& r)
                                {
                                    pushCounting (r, 1, 1000);
                                    read (r, cap);
                                    r.reset();
                                    pushCounting (r, 1, 1500);
                                    overrunEveryCopy (r);
                                },
                                cap, cap, 0, 0, 0},
                       RingCase{"TornReadsWithEmptySnapshotGiveZeros",
                                [] (CaptureRingBuffer& r) { overrunEveryCopy (r); }, 4096, 4096, 0, 0, 0}),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (CaptureRingBuffer, TornReadWithShortSnapshotPadsWithZerosAtTheEnd)
{
    // The padded fallback keeps the snapshot at the front: 1000 pairs, then zeros.
    auto ring = std::make_unique<CaptureRingBuffer>();
    pushCounting (*ring, 1, 1000);
    read (*ring, 1000);
    overrunEveryCopy (*ring);
    const auto copy = read (*ring, 4096);
    for (int i = 0; i < 4096; ++i)
    {
        const double expected = i < 1000 ? i + 1 : 0.0;
        ASSERT_EQ (copy.x[static_cast<size_t> (i)], expected) << i;
    }
    EXPECT_EQ (ring->snapshotLength.load(), 1000);
    EXPECT_EQ (copy.recorded, 0); // the end of the copy is padding
}

TEST (CaptureRingBuffer, CountersFollowPushesAndReset)
{
    auto ring = std::make_unique<CaptureRingBuffer>();
    ring->push (static_cast<const double*> (nullptr), nullptr, 0);
    EXPECT_EQ (ring->sequence.load(), 2);
    EXPECT_EQ (ring->totalWritten.load(), 0);
    EXPECT_EQ (ring->writeIndex.load(), 0);

    pushCounting (*ring, 1, cap + 5, 4096);
    EXPECT_EQ (ring->totalWritten.load(), cap + 5);
    EXPECT_EQ (ring->writeIndex.load(), 5);
    EXPECT_EQ (ring->sequence.load() % 2, 0);

    const auto before = ring->sequence.load();
    ring->reset();
    EXPECT_EQ (ring->sequence.load(), before + 2);
    EXPECT_EQ (ring->totalWritten.load(), 0);
    EXPECT_EQ (ring->writeIndex.load(), 0);
    EXPECT_EQ (ring->snapshotLength.load(), 0);
}

TEST (CaptureRingBuffer, CallsOutsideTheContractStayInsideTheVectors)
{
    auto ring = std::make_unique<CaptureRingBuffer>();
    pushCounting (*ring, 1, 10);
    const auto sequence = ring->sequence.load();
    ring->push (static_cast<const double*> (nullptr), nullptr, -5);
    EXPECT_EQ (ring->sequence.load(), sequence);
    EXPECT_EQ (ring->totalWritten.load(), 10);

    double dummy = 42.0;
    ring->readLatest (&dummy, &dummy, -3);
    EXPECT_EQ (dummy, 42.0);

    // Larger than the ring: only `capacity` pairs are written, the caller's extra room is untouched.
    std::vector<double> x (static_cast<size_t> (cap + 8), 7.0), y (static_cast<size_t> (cap + 8), 7.0);
    ring->readLatest (x.data(), y.data(), cap + 8);
    EXPECT_EQ (x[static_cast<size_t> (cap - 1)], 10.0);
    EXPECT_EQ (x[static_cast<size_t> (cap)], 7.0);
    EXPECT_EQ (ring->snapshotLength.load(), cap);
}
} // namespace

namespace
{
/** The ring as plainly as it can be written: a linear snapshot holding a full copy of the last consistent read. */
struct ReferenceRing
{
    std::vector<double> x = std::vector<double> (static_cast<size_t> (cap)), y = x;
    std::vector<double> snapX = x, snapY = x;
    int writeIndex = 0;
    long long written = 0;
    int snapLength = 0, snapRecorded = 0;

    void push (const std::vector<double>& px, const std::vector<double>& py)
    {
        for (size_t i = 0; i < px.size(); ++i)
        {
            x[static_cast<size_t> (writeIndex)] = px[i];
            y[static_cast<size_t> (writeIndex)] = py[i];
            writeIndex = (writeIndex + 1) % cap;
        }
        written += static_cast<long long> (px.size());
    }

    void reset() { *this = ReferenceRing{}; }

    // What readLatest answers while a push of `inFlight` pairs is in progress: the newest pairs as long as that push
    // stays clear of them in the storage, else the snapshot.
    Copy read (int n, long long inFlight)
    {
        Copy c{std::vector<double> (static_cast<size_t> (n)), std::vector<double> (static_cast<size_t> (n))};
        const auto recordedInFront = [&] (int m) { return std::clamp (snapRecorded - (snapLength - m), 0, m); };
        if (n == 0 || inFlight <= CaptureRingBuffer::storageSize - n)
        {
            for (int i = 0; i < n; ++i)
            {
                const auto p = static_cast<size_t> ((writeIndex - n + i + cap) % cap);
                c.x[static_cast<size_t> (i)] = snapX[static_cast<size_t> (i)] = x[p];
                c.y[static_cast<size_t> (i)] = snapY[static_cast<size_t> (i)] = y[p];
            }
            snapLength = n;
            snapRecorded = c.recorded = static_cast<int> (std::min<long long> (written, n));
            return c;
        }
        const auto m = std::min (n, snapLength);
        std::copy_n (snapX.begin(), m, c.x.begin());
        std::copy_n (snapY.begin(), m, c.y.begin());
        c.recorded = m < n ? 0 : recordedInFront (n);
        return c;
    }
};
} // namespace

TEST (CaptureRingBuffer, AnswersLikeAFullCopySnapshotThroughAnyMixOfPushesReadsAndResets)
{
    // The snapshot is kept up to date by rewriting only what changed since the last read; the answers must be
    // those of a snapshot copied whole every time, in particular when a push overruns the copy and it is the
    // answer. A push in progress that stays within the spare storage must not stop the copy.
    auto ring = std::make_unique<CaptureRingBuffer>();
    ReferenceRing reference;
    std::mt19937 random (77);
    double next = 1.0;
    const std::vector<int> readSizes{0, 1, 100, 2048, 2560, 50000, cap - 1, cap};
    constexpr long long storage = CaptureRingBuffer::storageSize;

    for (int step = 0; step < 600; ++step)
    {
        const auto action = random() % 10;
        if (action < 5)
        {
            // Mostly host-sized blocks, now and then one longer than the ring or than its whole storage.
            const auto longer = random() % 2 == 0 ? cap : static_cast<int> (storage);
            const auto n =
                random() % 20 == 0 ? longer + static_cast<int> (random() % 3000) : static_cast<int> (random() % 6000);
            std::vector<double> px (static_cast<size_t> (n)), py (px.size());
            for (auto& v : px)
                v = next++;
            std::transform (px.begin(), px.end(), py.begin(), [] (double v) { return -v; });
            ring->push (px.data(), py.data(), n);
            reference.push (px, py);
        }
        else if (action == 5)
        {
            ring->reset();
            reference.reset();
        }
        else
        {
            const auto n = readSizes[random() % readSizes.size()];
            // Half of the reads overlap a push that has announced its pairs but not stored them yet: one within the
            // spare storage (up to its very end) or one that reaches into the pairs being copied.
            const std::vector<long long> pushes{1, 512, storage - n, storage - n + 1, storage - n + 512, 2 * storage};
            const auto inFlight = action < 8 ? 0 : pushes[random() % pushes.size()];
            ring->sequence.fetch_add (inFlight > 0 ? 1 : 0);
            ring->writeEnd.fetch_add (inFlight);
            const auto got = read (*ring, n);
            ring->writeEnd.fetch_sub (inFlight);
            ring->sequence.fetch_add (inFlight > 0 ? 1 : 0);
            const auto expected = reference.read (n, inFlight);
            ASSERT_EQ (got.x, expected.x) << "step " << step << ", n = " << n << ", push in progress " << inFlight;
            ASSERT_EQ (got.y, expected.y) << "step " << step;
            ASSERT_EQ (got.recorded, expected.recorded) << "step " << step;
            ASSERT_EQ (ring->snapshotLength.load(), reference.snapLength) << "step " << step;
        }
    }
}
