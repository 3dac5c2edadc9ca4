/*
 * Keeps the newest x/y sample pairs in two rings: push writes them while readLatest copies the
 * newest n pairs. A sequence counter is odd during push or reset, and a copy counts only if the
 * counter was even and unchanged around it. Each good copy is saved as a snapshot, which stands in
 * while a write is under way or after three failed attempts.
 */
#include "engine/CaptureRingBuffer.h"

#include <algorithm>

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;
constexpr int readAttempts = 3;
} // namespace

CaptureRingBuffer::CaptureRingBuffer()
    : ringX (static_cast<size_t> (capacity)), ringY (static_cast<size_t> (capacity)),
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

void CaptureRingBuffer::push (const double* x, const double* y, int n) noexcept
{
    if (n < 0)
        return;

    // The counter is raised by a plain load and store, so push and reset must not overlap each
    // other. The release fence keeps the odd value ahead of the sample stores, so a reader that
    // sees any new sample also sees the counter changed.
    const auto s = sequence.load (relaxed);
    sequence.store (s + 1, relaxed);
    std::atomic_thread_fence (std::memory_order_release);

    auto w = writeIndex.load (relaxed);
    for (int i = 0; i < n; ++i)
    {
        ringX[static_cast<size_t> (w)].store (x[i], relaxed);
        ringY[static_cast<size_t> (w)].store (y[i], relaxed);
        if (++w == capacity)
            w = 0;
    }

    writeIndex.store (w, relaxed);
    totalWritten.fetch_add (n, relaxed);
    // The counter is even again, and this release store publishes the samples, writeIndex and
    // totalWritten.
    sequence.store (s + 2, std::memory_order_release);
}

void CaptureRingBuffer::copyOut (const Samples& source, std::int32_t start, double* out, std::int32_t n) noexcept
{
    const auto cap = static_cast<std::int32_t> (source.size());
    // Reading wraps at the end: with capacity 8, start 6 and n 4, indices 6, 7, 0 and 1 are read.
    const auto first = std::min (n, cap - start);
    for (std::int32_t i = 0; i < first; ++i)
        out[i] = source[static_cast<size_t> (start + i)].load (relaxed);
    for (std::int32_t i = first; i < n; ++i)
        out[i] = source[static_cast<size_t> (i - first)].load (relaxed);
}

bool CaptureRingBuffer::tryConsistentCopy (double* outX, double* outY, std::int32_t n) noexcept
{
    const auto s1 = sequence.load (std::memory_order_acquire);

    // A write is under way, so the last snapshot serves if it holds at least n pairs.
    if ((s1 & 1) != 0)
    {
        if (snapshotLength.load (relaxed) < n)
            return false;
        copySnapshot (outX, outY, n);
        return true;
    }

    const auto w = writeIndex.load (relaxed);
    // These are the n pairs ending just before w: capacity 8, w 2 and n 4 give start 6.
    const auto start = (capacity - n + w) % capacity;
    copyOut (ringX, start, outX, n);
    copyOut (ringY, start, outY, n);

    std::atomic_thread_fence (std::memory_order_acquire);
    // A changed counter means a push or reset overlapped the copy, so the copy is dropped.
    if (sequence.load (relaxed) != s1)
        return false;

    for (std::int32_t i = 0; i < n; ++i)
    {
        snapshotX[static_cast<size_t> (i)].store (outX[i], relaxed);
        snapshotY[static_cast<size_t> (i)].store (outY[i], relaxed);
    }
    snapshotLength.store (n, relaxed);
    return true;
}

void CaptureRingBuffer::copySnapshot (double* outX, double* outY, std::int32_t n) noexcept
{
    for (std::int32_t i = 0; i < n; ++i)
    {
        outX[i] = snapshotX[static_cast<size_t> (i)].load (relaxed);
        outY[i] = snapshotY[static_cast<size_t> (i)].load (relaxed);
    }
}

void CaptureRingBuffer::readLatest (double* outX, double* outY, int n) noexcept
{
    const auto count = std::clamp<std::int32_t> (n, 0, capacity);

    for (int attempt = 0; attempt < readAttempts; ++attempt)
        if (tryConsistentCopy (outX, outY, count))
            return;

    // After three failed tries, the older snapshot fills what it can and the rest is zero: a
    // snapshot of 100 pairs read with n 256 leaves 156 zeros.
    const auto m = std::clamp<std::int32_t> (snapshotLength.load (relaxed), 0, count);
    copySnapshot (outX, outY, m);
    std::fill (outX + m, outX + count, 0.0);
    std::fill (outY + m, outY + count, 0.0);
}

void CaptureRingBuffer::reset() noexcept
{
    const auto s = sequence.load (relaxed);
    sequence.store (s + 1, relaxed);
    std::atomic_thread_fence (std::memory_order_release);

    fillZero (ringX);
    fillZero (ringY);
    writeIndex.store (0, relaxed);
    totalWritten.store (0, relaxed);

    fillZero (snapshotX);
    fillZero (snapshotY);
    snapshotLength.store (0, relaxed);

    sequence.store (s + 2, std::memory_order_release);
}
