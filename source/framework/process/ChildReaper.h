#pragma once

#include <chrono>
#include <mutex>
#include <vector>

#include <poll.h>
#include <pthread.h>

namespace framework
{
/** Reaps the programs that ChildProgram lets go of, each once, as soon as it ends, through its process descriptor, on
    a thread of its own that runs while there is one to wait for, so that no finished program stays a zombie and no
    caller waits.

    A program handed over here belongs to the reaper, with its descriptor: nobody else waits for it or signals it.
    Nothing here throws. When no thread can be started (the user's process limit), a killed program is waited for
    where it is handed over, at most `killedWaitBound` (it ends at once); whatever is still left is reaped when a thread
    can start again, which is tried with every program handed over. When the reaper ends (destroyed; for the shared one,
    the library's unloading or the process's exit) its thread ends: it first waits for the programs that were killed,
    and leaves the others (a program the user still runs) to the host; a program handed over after that is only waited
    for where it is handed over, as without a thread.

    The shared reaper lives in static storage that is never destroyed, and is kept whole across fork(): a fork waits
    until no other thread is changing it, and a process forked without exec (a plug-in scanner) keeps none of the
    parent's programs (their descriptors are closed in it; it never waits for them or signals them), nor its thread or
    its wake-up pipe: it ends at once at its exit and reaps the programs it hands over itself, with a thread and a
    pipe of its own. Other reapers are for one process only. */
class ChildReaper
{
public:
    /** A reaper with no program yet: its thread starts with the first. */
    ChildReaper();

    /** Ends the reaper (see above). */
    ~ChildReaper();

    /** The reaper of the whole library. */
    static ChildReaper& shared();

    /** Reaps a program that was sent SIGKILL; takes over its process descriptor. Ending the reaper waits for it. */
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
    void finish();
    void resetInChild();
    static void lockSharedBeforeFork();
    static void unlockSharedInParent();
    static void resetSharedInChild();
    void waitForKilled();
    void wake();
    static void* runThread (void* reaper);
    void run();
    void reapEnded(); // under the lock

    std::mutex mutex;
    std::vector<Child> children;
    // What the thread polls, kept here rather than on its stack: a process forked meanwhile keeps nothing that only a
    // thread it does not have refers to.
    std::vector<pollfd> watched;
    bool running = false;   // the thread runs, and will look at the children again
    bool hasThread = false; // a thread was started and not yet joined
    bool stopping = false;  // the reaper has ended, or is ending
    pthread_t worker{};
    int wakeRead = -1, wakeWrite = -1;

    ChildReaper (const ChildReaper&) = delete;
    ChildReaper& operator= (const ChildReaper&) = delete;
};
} // namespace framework
