#pragma once

#include <mutex>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace framework
{
/** Reaps child processes that nobody waits for, each once, as soon as it ends, on a thread of its own that runs
    while there is one to wait for, so that no finished child stays a zombie and no caller waits.

    A child handed over here belongs to the reaper: nobody else waits for it or signals it. When the reaper is
    destroyed (the library's unloading, for the shared one) its thread ends: it first waits for the children that
    were killed, which end at once, and leaves the others (a program the user still runs) to the host. */
class ChildReaper
{
public:
    ChildReaper();
    ~ChildReaper();

    /** The reaper of the whole library. */
    static ChildReaper& shared();

    /** Reaps a child that was sent SIGKILL; destroying the reaper waits for it. */
    void reapKilled (pid_t pid);

    /** Reaps a child left to run until it ends by itself. */
    void reapWhenEnded (pid_t pid);

private:
    struct Child
    {
        pid_t pid;
        int pidfd; // readable once the child ended; -1 where the system has none
        bool killed;
    };

    void adopt (pid_t pid, bool killed);
    void wake();
    void run();
    bool reapEnded(); // false once the thread should end

    std::mutex mutex;
    std::vector<Child> children;
    bool running = false;
    bool stopping = false;
    std::thread worker;
    int wakeRead = -1, wakeWrite = -1;

    ChildReaper (const ChildReaper&) = delete;
    ChildReaper& operator= (const ChildReaper&) = delete;
};
} // namespace framework
