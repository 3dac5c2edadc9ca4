#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

/** Lock-free hand-off of X/Y sample pairs from the audio thread (single writer) to one reader at a time.

    The storage holds twice as many pairs as a reader asks for at most, so the writer can go on pushing while a
    reader copies the newest `capacity` pairs: before it stores a block the writer announces where the block ends
    (`writeEnd`), and a copy is whole as long as no announced block reached the pairs it copied. A reader thus needs
    no pause of the writer, only that it copies faster than the writer fills the spare half. Every shared sample is
    a relaxed atomic, so this is well defined in the language's model. A copy that is overrun all the same (the
    reader was held up for long) falls back to the last consistent copy a reader took, as long as no reset has come
    since: a reset leaves that snapshot to the reader, which may be copying it, and retires it by its generation.

    The snapshot keeps each pair at the same circular position as in a ring of `capacity` pairs, so a reader that
    comes back after a few blocks rewrites only the pairs pushed since its last copy instead of the whole copy.
*/
class CaptureRingBuffer
{
public:
    /** Number of pairs the ring holds. */
    static constexpr int defaultCapacity = 131072;

    /** Pairs the storage holds: the newest `capacity` pairs and as many again, which the writer may push while a
        reader copies before the copy is overrun. */
    static constexpr int storageSize = 2 * defaultCapacity;

    /** Creates an empty ring: all samples 0, all counters 0. */
    CaptureRingBuffer();

    /** Appends n pairs (audio thread only). Negative n is ignored. */
    void push (const double* x, const double* y, int n) noexcept;

    /** Appends n single-precision pairs, each sample widened to double on the way in. */
    void push (const float* x, const float* y, int n) noexcept;

    /** Copies the newest n pairs, oldest first (one reader at a time). n outside 0..capacity is clamped. Returns how
        many pairs at the end of the copy were really recorded: the rest is the zeros of a ring not yet full, or the
        padding of an answer taken from an older snapshot because the writer overran every attempt. */
    std::int32_t readLatest (double* outX, double* outY, int n) noexcept;

    /** Empties the ring and retires the reader's snapshot; never runs together with push, may run during a read. */
    void reset() noexcept;

    /** Write counter: even at rest, odd while a push or reset is in progress; each advances it by 2. */
    std::atomic<std::int64_t> sequence{0};

    /** Position of the next sample in a ring of `capacity` pairs, 0 .. capacity - 1 (totalWritten modulo capacity). */
    std::atomic<std::int32_t> writeIndex{0};

    /** Number of pairs pushed since construction or the last reset. */
    std::atomic<std::int64_t> totalWritten{0};

    /** Where the push in progress ends, counted like totalWritten: totalWritten + n during a push of n pairs,
        totalWritten at rest. */
    std::atomic<std::int64_t> writeEnd{0};

    /** Fixed number of pairs the ring holds. */
    const std::int32_t capacity = defaultCapacity;

    /** Number of valid pairs at the front of the reader's last consistent copy; 0 from a reset until the next copy. */
    std::atomic<std::int32_t> snapshotLength{0};

private:
    using Samples = std::vector<std::atomic<double>>;

    template <typename Sample> void pushSamples (const Sample* x, const Sample* y, int n) noexcept;
    template <typename Sample>
    static void storeWrapped (std::atomic<double>* ring, std::int32_t size, std::int32_t start, const Sample* in,
                              int n) noexcept;
    static void copyOut (const Samples& source, std::int32_t start, double* out, std::int32_t n) noexcept;
    static void fillZero (Samples& samples) noexcept;
    bool tryWholeCopy (double* outX, double* outY, std::int32_t n, std::int32_t& recorded) noexcept;
    void updateSnapshot (const double* outX, const double* outY, std::int32_t n, std::int32_t end, std::int64_t written,
                         std::uint64_t generation) noexcept;
    std::int32_t recordedInSnapshotFront (std::int32_t n) const noexcept;
    void copySnapshot (double* outX, double* outY, std::int32_t n) noexcept;

    Samples ringX, ringY, snapshotX, snapshotY;
    // Advanced by 2 by every reset, odd while the reset runs: a reader can tell that the ring was emptied during or
    // since its copy.
    std::atomic<std::uint64_t> resetGeneration{0};

    // The reader's own bookkeeping of its snapshot (never touched by the writer, nor are the snapshot's pairs). The
    // snapshot's pairs end just before the circular position snapshotEnd; the mirrorValid positions before it hold the
    // ring's values as of the moment mirrorWritten pairs had been pushed in reset generation mirrorGeneration, the
    // last snapshotRecorded of them recorded pairs (the rest zeros of a ring not yet full).
    std::int32_t snapshotEnd = 0;
    std::int32_t mirrorValid = 0;
    std::int64_t mirrorWritten = 0;
    std::uint64_t mirrorGeneration = 0;
    std::int32_t snapshotRecorded = 0;
};
