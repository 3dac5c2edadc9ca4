#pragma once

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>

namespace tz_test
{
/** True once the child is gone and nothing of it is left to reap (no zombie); looks without reaping. */
inline bool isReaped (pid_t pid)
{
    siginfo_t info{};
    return ::waitid (P_PID, static_cast<id_t> (pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 && errno == ECHILD;
}

/** True while the process runs: it exists and has not ended (a zombie has), whoever's child it is. */
inline bool isRunning (pid_t pid)
{
    std::ifstream stat ("/proc/" + std::to_string (pid) + "/stat");
    std::string line;
    if (!std::getline (stat, line))
        return false;
    const auto nameEnd = line.rfind (')');
    return nameEnd != std::string::npos && nameEnd + 2 < line.size() && line[nameEnd + 2] != 'Z' &&
           line[nameEnd + 2] != 'X';
}

/** Looks until the condition holds or the time limit passes, for work another thread does without a message loop;
    returns the condition's last value. */
inline bool waitUntil (const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds (5))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done())
    {
        if (std::chrono::steady_clock::now() >= end)
            return done();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}
} // namespace tz_test
