#include "SlowNameLookup.h"

#include <dirent.h>
#include <dlfcn.h>
#include <netdb.h>

#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

namespace
{
// started and returned count intercepted lookups since the last construction; changed is notified
// whenever held or either count moves.
struct LookupState
{
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    int started = 0;
    int returned = 0;
};

// Never destroyed: a lookup may still be waiting on it while the process exits.
LookupState& state()
{
    static auto* const s = new LookupState;
    return *s;
}

using LookupFunction = int (*) (const char*, const char*, const addrinfo*, addrinfo**);

LookupFunction systemLookup()
{
    // Resolved once. RTLD_NEXT skips this executable's own getaddrinfo, so calling the result
    // never re-enters the function below.
    static const auto lookup = reinterpret_cast<LookupFunction> (dlsym (RTLD_NEXT, "getaddrinfo"));
    return lookup;
}
} // namespace

// Takes the place of the C library's getaddrinfo in the whole process (the executable exports it).
extern "C" int getaddrinfo (const char* node, const char* service, const addrinfo* hints, addrinfo** result)
{
    if (node == nullptr || std::strcmp (node, tz_test::SlowNameLookup::hostName) != 0)
        return systemLookup() (node, service, hints, result);

    auto& s = state();
    {
        std::unique_lock lock (s.mutex);
        ++s.started;
        s.changed.notify_all();
        // Notifies before waiting, so waitForLookups sees the new count while this lookup is still
        // held.
        s.changed.wait (lock, [&] { return !s.held; });
    }

    addrinfo numeric{};
    if (hints != nullptr)
        numeric = *hints;
    // Keeps the caller's other hints, but makes the real resolver parse the literal address
    // without asking any name server.
    numeric.ai_flags |= AI_NUMERICHOST;
    const auto answer = systemLookup() ("127.0.0.1", service, &numeric, result);

    {
        const std::scoped_lock lock (s.mutex);
        ++s.returned;
    }
    s.changed.notify_all();
    return answer;
}

namespace tz_test
{
SlowNameLookup::SlowNameLookup()
{
    // Found now: a lookup must not take the dynamic loader's lock, which a module being unloaded may hold.
    systemLookup();

    auto& s = state();
    const std::scoped_lock lock (s.mutex);
    s.held = true;
    s.started = 0;
    s.returned = 0;
}

SlowNameLookup::~SlowNameLookup()
{
    release();
    auto& s = state();
    std::unique_lock lock (s.mutex);
    // Waits with no time limit until every started lookup has returned.
    s.changed.wait (lock, [&] { return s.returned == s.started; });
}

bool SlowNameLookup::waitForLookups (int count, std::chrono::milliseconds timeout) const
{
    auto& s = state();
    std::unique_lock lock (s.mutex);
    return s.changed.wait_for (lock, timeout, [&] { return s.started >= count; });
}

void SlowNameLookup::release()
{
    auto& s = state();
    {
        const std::scoped_lock lock (s.mutex);
        s.held = false;
    }
    s.changed.notify_all();
}

int SlowNameLookup::started() const
{
    auto& s = state();
    const std::scoped_lock lock (s.mutex);
    return s.started;
}

int SlowNameLookup::returned() const
{
    auto& s = state();
    const std::scoped_lock lock (s.mutex);
    return s.returned;
}

int threadsNamed (const char* name)
{
    auto* tasks = opendir ("/proc/self/task");
    if (tasks == nullptr)
        return -1;

    int count = 0;
    while (const auto* task = readdir (tasks))
    {
        // Skips the "." and ".." entries, which are not threads.
        if (task->d_name[0] == '.')
            continue;

        std::ifstream comm (std::string ("/proc/self/task/") + task->d_name + "/comm");
        std::string taskName;
        if (std::getline (comm, taskName) && taskName == name)
            ++count;
    }

    closedir (tasks);
    return count;
}
} // namespace tz_test
