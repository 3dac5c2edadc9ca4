#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tz_test
{
/** Makes a FIFO (named pipe) at the path; false when the system refuses. */
inline bool makeFifo (const juce::File& file)
{
    return ::mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0;
}

/** Runs work on this thread while a watchdog keeps an eye on a FIFO. When work has not returned within the bound,
    the watchdog opens and closes the FIFO's write end over and over, so that a reader stuck in open() or read() gets
    an end of file and work returns instead of hanging the test. Returns false when the watchdog had to step in. */
inline bool finishesWithoutBlockingOn (const juce::File& fifo, const std::function<void()>& work,
                                       std::chrono::milliseconds bound = std::chrono::milliseconds (5000))
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::atomic<bool> steppedIn{false};

    std::thread watchdog (
        [&]
        {
            std::unique_lock lock (mutex);
            if (finished.wait_for (lock, bound, [&] { return done; }))
                return;

            steppedIn = true;
            while (!finished.wait_for (lock, std::chrono::milliseconds (10), [&] { return done; }))
            {
                const auto fd = ::open (fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0)
                    ::close (fd);
            }
        });

    work();

    {
        const std::scoped_lock lock (mutex);
        done = true;
    }
    finished.notify_all();
    watchdog.join();
    return !steppedIn;
}
} // namespace tz_test
