#pragma once

#include "Watchdog.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <functional>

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
    return finishesWithin (
        bound, work,
        [&]
        {
            const auto fd = ::open (fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close (fd);
        },
        std::chrono::milliseconds (10));
}
} // namespace tz_test
