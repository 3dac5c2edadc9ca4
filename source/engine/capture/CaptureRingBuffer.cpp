#include "engine/capture/CaptureRingBuffer.h"

#include <algorithm>

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;
// A copy is overrun only when the reader is held up (descheduled, say) while the writer runs on; the next attempt
// starts afresh, so a few attempts nearly always find one that is not held up.
constexpr int readAttempts = 8;
constexpr std::int64_t storageMask = CaptureRingBuffer::storageSize - 1;
static_assert ((CaptureRingBuffer::storageSize & storageMask) == 0, "the storage size must be a power of two");

std::int32_t storagePosition (std::int64_t pair) noexcept
{
    // Pairs are counted from the last reset; those before it (negative) are the zeros the reset left.
    return static_cast<std::int32_t> (pair & storageMask);
}
} // namespace

CaptureRingBuffer::CaptureRingBuffer()
    : ringX (static_cast<size_t> (storageSize)), ringY (static_cast<size_t> (storageSize)),
      snapshotX (static_cast<size_t> (capacity)), snapshotY (static_cast<size_t> (capacity))
{
    fillZero (ringX);
    fillZero (ringY);
    fillZero (snapshotX);
    fillZero (snapshotY);
}

void CaptureRingBuffer::fillZero (Samples& samples) noexcept
{
    for (auto& s : samples)
        s.store (0.0, relaxed);
}

template <typename Sample>
void CaptureRingBuffer::storeWrapped (std::atomic<double>* ring, std::int32_t size, std::int32_t start,
                                      const Sample* in, int n) noexcept
{
    // Whole wraps first (only when one push is longer than the ring), then at most two contiguous pieces.
    if (n > size)
    {
        in += n - size;
        start = static_cast<std::int32_t> ((static_cast<std::int64_t> (start) + n - size) % size);
        n = size;
    }
    const auto first = std::min (n, size - start);
    auto* out = ring + start;
#pragma GCC unroll 8
    for (int i = 0; i < first; ++i)
        out[i].store (static_cast<double> (in[i]), relaxed);
#pragma GCC unroll 8
    for (int i = first; i < n; ++i)
        ring[i - first].store (static_cast<double> (in[i]), relaxed);
}

void CaptureRingBuffer::push (const double* x, const double* y, int n) noexcept
{
    pushSamples (x, y, n);
}

void CaptureRingBuffer::push (const float* x, const float* y, int n) noexcept
{
    pushSamples (x, y, n);
}

template <typename Sample> void CaptureRingBuffer::pushSamples (const Sample* x, const Sample* y, int n) noexcept
{
    if (n < 0)
        return;

    const auto s = sequence.load (relaxed);
    sequence.store (s + 1, relaxed);
    // Only this thread changes the count, so it is its own to read. The block's end is announced before any of
    // its pairs is stored.
    const auto written = totalWritten.load (relaxed);
    writeEnd.store (written + n, std::memory_order_release);
    std::atomic_thread_fence (std::memory_order_release);

    const auto start = storagePosition (written);
    storeWrapped (ringX.data(), storageSize, start, x, n);
    storeWrapped (ringY.data(), storageSize, start, y, n);

    writeIndex.store (static_cast<std::int32_t> ((written + n) % capacity), relaxed);
    totalWritten.fetch_add (n, std::memory_order_release);
    sequence.store (s + 2, std::memory_order_release);
}

void CaptureRingBuffer::copyOut (const Samples& source, std::int32_t start, double* out, std::int32_t n) noexcept
{
    const auto* ring = source.data();
    const auto size = static_cast<std::int32_t> (source.size());
    const auto first = std::min (n, size - start);
#pragma GCC unroll 8
    for (std::int32_t i = 0; i < first; ++i)
        out[i] = ring[start + i].load (relaxed);
#pragma GCC unroll 8
    for (std::int32_t i = first; i < n; ++i)
        out[i] = ring[i - first].load (relaxed);
}

std::int32_t CaptureRingBuffer::recordedInSnapshotFront (std::int32_t n) const noexcept
{
    // The snapshot's recorded pairs are its newest; its first n pairs hold those that reach into them.
    return std::clamp<std::int32_t> (snapshotRecorded - (mirrorValid - n), 0, n);
}

bool CaptureRingBuffer::tryWholeCopy (double* outX, double* outY, std::int32_t n, std::int32_t& recorded) noexcept
{
    const auto generation = resetGeneration.load (std::memory_order_acquire);
    if ((generation & 1) != 0)
        return false;

    // Every pair up to `written` is stored and visible; the copy is the n pairs before it.
    const auto written = totalWritten.load (std::memory_order_acquire);
    const auto oldest = written - n;
    const auto start = storagePosition (oldest);
    copyOut (ringX, start, outX, n);
    copyOut (ringY, start, outY, n);

    // A block the writer stored over a copied pair was announced before its pairs, so the announcement seen now
    // reaches at least as far. A block ending at e overwrites the pairs before e - storageSize.
    std::atomic_thread_fence (std::memory_order_acquire);
    if (n > 0 && writeEnd.load (std::memory_order_acquire) - storageSize > oldest)
        return false;

    if (resetGeneration.load (relaxed) != generation)
        return false;

    recorded = static_cast<std::int32_t> (std::clamp<std::int64_t> (written, 0, n));
    updateSnapshot (outX, outY, n, static_cast<std::int32_t> (written % capacity), written, generation);
    snapshotRecorded = recorded;
    return true;
}

void CaptureRingBuffer::updateSnapshot (const double* outX, const double* outY, std::int32_t n, std::int32_t end,
                                        std::int64_t written, std::uint64_t generation) noexcept
{
    // The copy ends at the same circular position as the ring did. Of its n positions, only those pushed since the
    // last copy can differ from what the snapshot already holds there, provided that copy reached back far enough
    // and no reset came in between; otherwise the whole copy is stored.
    const auto pushedSince = written - mirrorWritten;
    const auto reusable =
        generation == mirrorGeneration && pushedSince >= 0 && pushedSince < n && n - pushedSince <= mirrorValid;
    const auto firstToStore = reusable ? static_cast<std::int32_t> (n - pushedSince) : 0;
    const auto storeStart = static_cast<std::int32_t> (
        (static_cast<std::int64_t> (end) - n + firstToStore + 2 * static_cast<std::int64_t> (capacity)) % capacity);

    storeWrapped (snapshotX.data(), capacity, storeStart, outX + firstToStore, n - firstToStore);
    storeWrapped (snapshotY.data(), capacity, storeStart, outY + firstToStore, n - firstToStore);

    snapshotEnd = end;
    mirrorValid = n;
    mirrorWritten = written;
    mirrorGeneration = generation;

    // A reset that began since the copy clears the published length, and this store must not undo that. The reset
    // steps the generation before it clears the length, this side stores the length before it loads the generation,
    // all sequentially consistent: if the load misses the step, the clearing comes after this store.
    snapshotLength.store (n);
    if (resetGeneration.load() != generation)
        snapshotLength.store (0, relaxed);
}

void CaptureRingBuffer::copySnapshot (double* outX, double* outY, std::int32_t n) noexcept
{
    // The first n pairs of the snapshot, which starts mirrorValid positions before its end.
    const auto start = (snapshotEnd - mirrorValid + capacity) % capacity;
    copyOut (snapshotX, start, outX, n);
    copyOut (snapshotY, start, outY, n);
}

std::int32_t CaptureRingBuffer::readLatest (double* outX, double* outY, int n) noexcept
{
    const auto count = std::clamp<std::int32_t> (n, 0, capacity);

    std::int32_t recorded = 0;
    for (int attempt = 0; attempt < readAttempts; ++attempt)
        if (tryWholeCopy (outX, outY, count, recorded))
            return recorded;

    // The snapshot holds pairs of the reset generation it was copied in, so it answers only while that generation
    // lasts; after a reset (or during one) the answer is all zeros.
    const auto current = resetGeneration.load (std::memory_order_acquire) == mirrorGeneration;
    const auto m = current ? std::min (mirrorValid, count) : 0;
    copySnapshot (outX, outY, m);
    std::fill (outX + m, outX + count, 0.0);
    std::fill (outY + m, outY + count, 0.0);
    // Zeros follow a short snapshot, so then nothing at the end of the copy was recorded.
    return m < count ? 0 : recordedInSnapshotFront (count);
}

void CaptureRingBuffer::reset() noexcept
{
    const auto s = sequence.load (relaxed);
    sequence.store (s + 1, relaxed);
    // Sequentially consistent, like the clearing of snapshotLength below (see updateSnapshot).
    resetGeneration.fetch_add (1);
    std::atomic_thread_fence (std::memory_order_release);

    fillZero (ringX);
    fillZero (ringY);
    writeIndex.store (0, relaxed);
    totalWritten.store (0, std::memory_order_release);
    writeEnd.store (0, std::memory_order_release);

    // The snapshot's pairs belong to the reader, which may be copying them right now; the new generation alone
    // retires them.
    snapshotLength.store (0);

    resetGeneration.fetch_add (1, std::memory_order_release);
    sequence.store (s + 2, std::memory_order_release);
}
