#include "SignalLog.h"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <string>
#include <utility>

#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
std::mutex signalLogLock;
std::vector<std::pair<pid_t, int>> signalLog;

void record (pid_t pid, int signal)
{
    const std::scoped_lock lock (signalLogLock);
    signalLog.emplace_back (pid, signal);
}

// The process a process descriptor names, as the kernel reports it (-1 once it has been reaped).
pid_t processOf (int pidfd)
{
    std::ifstream info ("/proc/self/fdinfo/" + std::to_string (pidfd));
    for (std::string line; std::getline (info, line);)
        if (line.rfind ("Pid:", 0) == 0)
            return static_cast<pid_t> (std::stoi (line.substr (4)));
    return 0;
}
} // namespace

// Every signal this test program sends passes through here on its way to the system (a definition in the program
// takes the place of the C library's), whether to a process ID or through a process descriptor.
extern "C" int kill (pid_t pid, int signal) noexcept
{
    record (pid, signal);
    return static_cast<int> (::syscall (SYS_kill, pid, signal));
}

extern "C" int pidfd_send_signal (int pidfd, int signal, siginfo_t* info, unsigned int flags) noexcept
{
    record (processOf (pidfd), signal);
    return static_cast<int> (::syscall (SYS_pidfd_send_signal, pidfd, signal, info, flags));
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
