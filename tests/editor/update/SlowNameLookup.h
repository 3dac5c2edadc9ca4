#pragma once

#include <chrono>

namespace tz_test
{
/** A name server that does not answer: the test process's own getaddrinfo holds every lookup of `hostName` until
    the test lets it go, then answers with 127.0.0.1. Lookups of any other name go to the system's resolver.

    Linked into a test executable that exports getaddrinfo, so that libcurl's lookups reach it. While a
    SlowNameLookup exists, lookups of the name are held; `release` or its destruction lets them (and later ones)
    through, and its destruction waits until every held lookup has returned.
*/
class SlowNameLookup
{
public:
    /** The one name whose lookups are held. */
    static constexpr const char* hostName = "slow-lookup.test";

    /** Holds lookups of the name from now on. */
    SlowNameLookup();

    /** Lets held lookups return and waits until they have. */
    ~SlowNameLookup();

    /** Waits until `count` lookups of the name have started since construction; false when the time runs out. */
    bool waitForLookups (int count, std::chrono::milliseconds timeout = std::chrono::milliseconds (5000)) const;

    /** Lets every held lookup, and every later one, return. */
    void release();

    /** Lookups of the name started since construction, and those of them that have returned. */
    int started() const;
    int returned() const;

    SlowNameLookup (const SlowNameLookup&) = delete;
    SlowNameLookup& operator= (const SlowNameLookup&) = delete;
};

/** The number of threads of this process with the given name now. A thread that libcurl starts for a name lookup
    takes the name of the thread that started it. */
int threadsNamed (const char* name);
} // namespace tz_test
