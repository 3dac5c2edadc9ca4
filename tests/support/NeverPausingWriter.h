#pragma once

#include "engine/capture/CaptureRingBuffer.h"

#include <atomic>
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
    explicit NeverPausingWriter (CaptureRingBuffer& ring)
        : thread (
              [this, &ring]
              {
                  std::vector<double> x (blockSize), y (blockSize);
                  double next = 1.0;
                  while (running.load (std::memory_order_relaxed))
                  {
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

    /** Pairs per push. */
    static constexpr size_t blockSize = 512;

private:
    std::atomic<bool> running{true};
    std::thread thread;
};
} // namespace tz_test
