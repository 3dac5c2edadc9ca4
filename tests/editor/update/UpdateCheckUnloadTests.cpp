#include "SlowNameLookup.h"
#include "Watchdog.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <iostream>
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
    const auto heldThroughout = tz_test::finishesWithin (
        3000ms,
        [&]
        {
            abandon (check);
            dlclose (module);
            unloadedAfterMs = msSince (closing);
        },
        [&] { lookup.release(); });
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
