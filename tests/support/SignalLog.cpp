#include "SignalLog.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include <sys/syscall.h>
#include <unistd.h>

namespace
{
std::mutex signalLogLock;
std::vector<std::pair<pid_t, int>> signalLog;
} // namespace

// Every signal this test program sends passes through here on its way to the system (a definition in the program
// takes the place of the C library's).
extern "C" int kill (pid_t pid, int signal) noexcept
{
    {
        const std::scoped_lock lock (signalLogLock);
        signalLog.emplace_back (pid, signal);
    }
    return static_cast<int> (::syscall (SYS_kill, pid, signal));
}

namespace tz_test
{
std::vector<int> signalsSentTo (pid_t pid)
{
    const std::scoped_lock lock (signalLogLock);
    std::vector<int> signals;
    for (const auto& [target, signal] : signalLog)
        if (target == pid)
            signals.push_back (signal);
    return signals;
}

std::size_t signalsSentSoFar()
{
    const std::scoped_lock lock (signalLogLock);
    return signalLog.size();
}

std::vector<std::pair<pid_t, int>> signalsSentSince (std::size_t count)
{
    const std::scoped_lock lock (signalLogLock);
    return {signalLog.begin() + static_cast<std::ptrdiff_t> (std::min (count, signalLog.size())), signalLog.end()};
}
} // namespace tz_test
