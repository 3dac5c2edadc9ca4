#pragma once

#include <chrono>
#include <mutex>
#include <vector>

#include <pthread.h>

namespace framework
{
/** Reaps the programs that ChildProgram lets go of, each once, as soon as it ends, through its process descriptor, on
    a thread of its own that runs while there is one to wait for, so that no finished program stays a zombie and no
    caller waits.

    A program handed over here belongs to the reaper, with its descriptor: nobody else waits for it or signals it.
    Nothing here throws. When no thread can be started (the user's process limit), a killed program is waited for
    where it is handed over, at most `killedWaitBound` (it ends at once); whatever is still left is reaped when a thread
    can start again, which is tried with every program handed over. When the reaper is destroyed (the library's
    unloading, for the shared one) its thread ends: it first waits for the programs that were killed, and leaves the
    others (a program the user still runs) to the host. */
class ChildReaper
{
public:
    ChildReaper();
    ~ChildReaper();

    /** The reaper of the whole library. */
    static ChildReaper& shared();

    /** Reaps a program that was sent SIGKILL; takes over its process descriptor. Destroying the reaper waits for it. */
    void reapKilled (int pidfd);

    /** Reaps a program left to run until it ends by itself; takes over its process descriptor. */
    void reapWhenEnded (int pidfd);

    /** The longest a killed program is waited for where it is handed over, when no thread can be had. */
    static constexpr std::chrono::milliseconds killedWaitBound{100};

private:
    struct Child
    {
        int pidfd; // polls readable once the program has ended
        bool killed;
    };

    void adopt (int pidfd, bool killed);
    void waitForKilled();
    void wake();
    static void* runThread (void* reaper);
    void run();
    void reapEnded(); // under the lock

    std::mutex mutex;
    std::vector<Child> children;
    bool running = false;   // the thread runs, and will look at the children again
    bool hasThread = false; // a thread was started and not yet joined
    bool stopping = false;
    pthread_t worker{};
    int wakeRead = -1, wakeWrite = -1;

    ChildReaper (const ChildReaper&) = delete;
    ChildReaper& operator= (const ChildReaper&) = delete;
};
} // namespace framework
