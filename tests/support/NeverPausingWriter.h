#pragma once

#include "engine/capture/CaptureRingBuffer.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

namespace tz_test
{
/** A writer that never pauses: a thread pushing blocks of 512 counting pairs back to back into a ring, as a fast
    offline render delivers them. Pair k (from 1) is (k, -k), so a copy shows whether it is whole and how new it is.
    The thread runs from construction until stop() or destruction. */
class NeverPausingWriter
{
public:
    /** Starts pushing into the ring. */
    explicit NeverPausingWriter (CaptureRingBuffer& target)
        : ring (target),
          thread (
              [this]
              {
                  std::vector<double> x (blockSize), y (blockSize);
                  double next = 1.0;
                  while (running.load (std::memory_order_relaxed))
                  {
                      // This thread is the only writer, so the ring's count is its own to read.
                      const auto written = ring.totalWritten.load (std::memory_order_relaxed);
                      if (written + static_cast<std::int64_t> (blockSize) > limit.load (std::memory_order_acquire))
                      {
                          std::this_thread::yield();
                          continue;
                      }
                      for (size_t i = 0; i < blockSize; ++i)
                      {
                          x[i] = next;
                          y[i] = -next;
                          next += 1.0;
                      }
                      ring.push (x.data(), y.data(), static_cast<int> (blockSize));
                  }
              })
    {
    }

    /** Stops the thread and waits for it. */
    ~NeverPausingWriter() { stop(); }

    /** Stops the thread and waits for it; later calls do nothing. */
    void stop()
    {
        running.store (false, std::memory_order_relaxed);
        if (thread.joinable())
            thread.join();
    }

    /** Holds the writer, while it lives, to no more pairs than the ring's spare half beyond those pushed when it began.

        The ring promises a whole copy of the newest pairs to a read during which no more pairs arrive than its spare
        half holds. On a busy machine the scheduler may stall a reader for any time, and a writer that never pauses
        would then overrun it however large the spare half is. Around a read, this keeps the writer pushing back to
        back right up to the edge of that promise and no further. (A block checked against the limit just before the
        hold began ends within two blocks of the count the hold starts from, well inside the budget.) */
    class Hold
    {
    public:
        /** Starts holding the writer. */
        explicit Hold (NeverPausingWriter& w) : writer (w)
        {
            writer.limit.store (writer.ring.totalWritten.load (std::memory_order_acquire) + spareHalf,
                                std::memory_order_release);
        }

        /** Lets the writer run freely again. */
        ~Hold() { writer.limit.store (unlimited, std::memory_order_release); }

        Hold (const Hold&) = delete;
        Hold& operator= (const Hold&) = delete;

    private:
        NeverPausingWriter& writer;
    };

    /** Pairs per push. */
    static constexpr size_t blockSize = 512;

private:
    static constexpr std::int64_t unlimited = std::numeric_limits<std::int64_t>::max();
    static constexpr std::int64_t spareHalf = CaptureRingBuffer::storageSize - CaptureRingBuffer::defaultCapacity;

    CaptureRingBuffer& ring;
    std::atomic<std::int64_t> limit{unlimited};
    std::atomic<bool> running{true};
    std::thread thread;
};
} // namespace tz_test
