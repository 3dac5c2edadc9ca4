#include "framework/process/ChildReaper.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace framework
{
namespace
{
// How often the thread looks at the programs when it has no wake-up pipe to wait on as well.
constexpr int lookIntervalMs = 100;

// Reaps the program once it has ended, unless the host did (ECHILD); false while it runs.
bool reapIfEnded (int pidfd)
{
    siginfo_t info{};
    const auto result = ::waitid (P_PIDFD, static_cast<id_t> (pidfd), &info, WEXITED | WNOHANG);
    return (result == 0 && info.si_pid != 0) || (result < 0 && errno != EINTR);
}

// The shared reaper's storage, never destroyed, so that a fork at any time (during the process's exit too) finds it
// whole; and the reaper in it once made.
alignas (ChildReaper) unsigned char sharedStorage[sizeof (ChildReaper)];
ChildReaper* sharedReaper = nullptr;
} // namespace

ChildReaper::ChildReaper()
{
    int ends[2] = {-1, -1};
    if (::pipe2 (ends, O_CLOEXEC | O_NONBLOCK) == 0)
    {
        wakeRead = ends[0];
        wakeWrite = ends[1];
    }
}

ChildReaper::~ChildReaper()
{
    finish();
}

ChildReaper& ChildReaper::shared()
{
    static ChildReaper* const reaper = []
    {
        sharedReaper = new (sharedStorage) ChildReaper();
        // Registered by the library that holds this code, so the library's unloading takes the handlers with it.
        // Where they cannot be registered (no memory), a fork is as it would be without them.
        ::pthread_atfork (&ChildReaper::lockSharedBeforeFork, &ChildReaper::unlockSharedInParent,
                          &ChildReaper::resetSharedInChild);
        return sharedReaper;
    }();

    // Ends the reaper at the library's unloading or the process's exit, where a static reaper would be destroyed.
    static const struct Ending
    {
        ~Ending() { reaper->finish(); }
    } ending;

    return *reaper;
}

void ChildReaper::finish()
{
    auto joinThread = false;
    {
        const std::scoped_lock lock (mutex);
        stopping = true;
        joinThread = std::exchange (hasThread, false);
    }

    wake();

    if (joinThread)
        ::pthread_join (worker, nullptr);

    // Killed programs end at once: wait for them. The others may run for as long as the user keeps them.
    const std::scoped_lock lock (mutex);
    for (const auto& child : children)
    {
        siginfo_t info{};
        while (child.killed && ::waitid (P_PIDFD, static_cast<id_t> (child.pidfd), &info, WEXITED) < 0 &&
               errno == EINTR)
        {
        }
        ::close (child.pidfd);
    }
    std::vector<Child>().swap (children);
    std::vector<pollfd>().swap (watched);

    for (const auto fd : {std::exchange (wakeRead, -1), std::exchange (wakeWrite, -1)})
        if (fd >= 0)
            ::close (fd);
}

void ChildReaper::lockSharedBeforeFork()
{
    sharedReaper->mutex.lock();
}

void ChildReaper::unlockSharedInParent()
{
    sharedReaper->mutex.unlock();
}

void ChildReaper::resetSharedInChild()
{
    sharedReaper->resetInChild();
}

void ChildReaper::resetInChild()
{
    // Only the thread that forked is here, with the lock it took before the fork. The parent's programs are the
    // parent's to reap: their descriptors go, and nothing here waits for them or signals them.
    for (const auto& child : children)
        ::close (child.pidfd);
    children.clear();

    // The thread stayed with the parent; so does the wake-up pipe, which both would read from and write to.
    running = false;
    hasThread = false;
    worker = {};
    if (wakeRead >= 0)
    {
        ::close (std::exchange (wakeRead, -1));
        ::close (std::exchange (wakeWrite, -1));
        int ends[2] = {-1, -1};
        if (::pipe2 (ends, O_CLOEXEC | O_NONBLOCK) == 0)
        {
            wakeRead = ends[0];
            wakeWrite = ends[1];
        }
    }

    mutex.unlock();
}

void ChildReaper::reapKilled (int pidfd)
{
    adopt (pidfd, true);
}

void ChildReaper::reapWhenEnded (int pidfd)
{
    adopt (pidfd, false);
}

void ChildReaper::adopt (int pidfd, bool killed)
{
    if (pidfd < 0)
        return;

    const std::scoped_lock lock (mutex);
    children.push_back ({pidfd, killed});
    reapEnded();

    if (children.empty())
        return;

    if (running)
    {
        wake();
        return;
    }

    // The previous thread has taken nothing since it cleared `running`: it is ending, if not gone.
    if (hasThread)
        ::pthread_join (worker, nullptr);

    hasThread = !stopping && ::pthread_create (&worker, nullptr, &ChildReaper::runThread, this) == 0;
    running = hasThread;

    if (!hasThread)
        waitForKilled();
}

void ChildReaper::waitForKilled()
{
    // No thread: the killed programs are waited for here, a short while, and reaped. What is left waits for the
    // next thread.
    const auto deadline = std::chrono::steady_clock::now() + killedWaitBound;
    std::vector<pollfd> killed;

    for (;;)
    {
        reapEnded();
        killed.clear();
        for (const auto& child : children)
            if (child.killed)
                killed.push_back ({child.pidfd, POLLIN, 0});

        const auto left =
            std::chrono::ceil<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();
        if (killed.empty() || left <= 0)
            return;

        ::poll (killed.data(), killed.size(), static_cast<int> (left));
    }
}

void ChildReaper::wake()
{
    if (wakeWrite >= 0)
    {
        const char byte = 0;
        [[maybe_unused]] const auto written = ::write (wakeWrite, &byte, 1); // a full pipe wakes it as well
    }
}

void* ChildReaper::runThread (void* reaper)
{
    static_cast<ChildReaper*> (reaper)->run();
    return nullptr;
}

void ChildReaper::run()
{
    for (;;)
    {
        {
            const std::scoped_lock lock (mutex);
            reapEnded();

            if (stopping || children.empty())
            {
                running = false;
                return;
            }

            watched.clear();
            for (const auto& child : children)
                watched.push_back ({child.pidfd, POLLIN, 0});
            if (wakeRead >= 0)
                watched.push_back ({wakeRead, POLLIN, 0});
        }

        ::poll (watched.data(), watched.size(), wakeRead >= 0 ? -1 : lookIntervalMs);

        char drained[64];
        while (wakeRead >= 0 && ::read (wakeRead, drained, sizeof (drained)) > 0)
        {
        }
    }
}

void ChildReaper::reapEnded()
{
    children.erase (std::remove_if (children.begin(), children.end(),
                                    [] (const Child& child)
                                    {
                                        if (!reapIfEnded (child.pidfd))
                                            return false;
                                        ::close (child.pidfd);
                                        return true;
                                    }),
                    children.end());
}
} // namespace framework
