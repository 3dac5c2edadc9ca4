#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace tz_test
{
/** Runs work on this thread while a watchdog thread waits for it. When work has not returned within the bound, the
    watchdog calls stepIn (once, or again every repeatEvery until work returns) to free what work waits for, so that
    the test ends instead of hanging. Returns false when the watchdog had to step in. */
inline bool finishesWithin (std::chrono::milliseconds bound, const std::function<void()>& work,
                            const std::function<void()>& stepIn,
                            std::optional<std::chrono::milliseconds> repeatEvery = std::nullopt)
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool steppedIn = false;

    std::thread watchdog (
        [&]
        {
            std::unique_lock lock (mutex);
            for (auto wait = bound; !finished.wait_for (lock, wait, [&] { return done; }); wait = *repeatEvery)
            {
                steppedIn = true;
                stepIn();
                if (!repeatEvery)
                    return;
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
