#include "SlowNameLookup.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

namespace
{
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

long long msSince (Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - start).count();
}

/** Runs `work`; if it has not returned within `bound`, lets the held lookups return so that it can. False when it
    had to. */
bool finishesWhileTheLookupIsHeld (tz_test::SlowNameLookup& lookup, const std::function<void()>& work,
                                   std::chrono::milliseconds bound)
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool released = false;

    std::thread watchdog (
        [&]
        {
            std::unique_lock lock (mutex);
            if (!finished.wait_for (lock, bound, [&] { return done; }))
            {
                released = true;
                lookup.release();
            }
        });

    work();
    {
        const std::scoped_lock lock (mutex);
        done = true;
    }
    finished.notify_all();
    watchdog.join();
    return !released;
}

// A host closes the editor while the update check still waits for its name lookup, unloads the plug-in and goes
// on; the lookup returns later, into libcurl's code on the lookup's own thread. Neither the closing nor the
// unloading may wait for the lookup, and the code it returns to must still be there.
TEST (UpdateCheckUnload, AModuleUnloadedDuringANameLookupNeitherWaitsForItNorBreaksWhenItReturns)
{
    tz_test::SlowNameLookup lookup;

    auto* module = dlopen (TZ_UPDATE_CHECK_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (module, nullptr) << dlerror();
    auto* start = reinterpret_cast<void* (*) (const char*)> (dlsym (module, "tzStartUpdateCheck"));
    auto* abandon = reinterpret_cast<void (*) (void*)> (dlsym (module, "tzAbandonUpdateCheck"));
    ASSERT_NE (start, nullptr);
    ASSERT_NE (abandon, nullptr);

    auto* check = start (("https://" + std::string (tz_test::SlowNameLookup::hostName) + ":1").c_str());
    ASSERT_TRUE (lookup.waitForLookups (1));

    const auto closing = Clock::now();
    long long unloadedAfterMs = 0;
    const auto heldThroughout = finishesWhileTheLookupIsHeld (
        lookup,
        [&]
        {
            abandon (check);
            dlclose (module);
            unloadedAfterMs = msSince (closing);
        },
        3000ms);
    std::cout << "closing the check and unloading the module took " << unloadedAfterMs << " ms\n";

    EXPECT_TRUE (heldThroughout) << "closing the check or unloading the module waited for the name lookup";
    EXPECT_EQ (dlopen (TZ_UPDATE_CHECK_MODULE, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the module was not unloaded";

    // The lookup returns now, with the module gone: its thread must end without harm.
    lookup.release();
    const auto released = Clock::now();
    while (tz_test::threadsNamed ("UpdateCheck") > 0 && msSince (released) < 5000)
        std::this_thread::sleep_for (2ms); // a thread's end announces itself nowhere else
    EXPECT_EQ (lookup.returned(), 1);
    EXPECT_EQ (tz_test::threadsNamed ("UpdateCheck"), 0) << "the lookup's thread did not end";
}
} // namespace
