#include "framework/process/ChildReaper.h"

#include "framework/process/ProgramSpawn.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace framework
{
namespace
{
// How often the thread looks at children it cannot wait on through a process descriptor.
constexpr int lookIntervalMs = 100;

// Reaps the child when it has ended (or is no longer this process's to reap); false while it runs.
bool reapIfEnded (pid_t pid)
{
    int status = 0;
    const auto result = ::waitpid (pid, &status, WNOHANG);
    return result != 0 && !(result < 0 && errno == EINTR);
}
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
    std::unique_lock lock (mutex);
    stopping = true;
    auto last = std::move (worker);
    lock.unlock();

    wake();

    if (last.joinable())
        last.join();

    for (const auto fd : {wakeRead, wakeWrite})
        if (fd >= 0)
            ::close (fd);
}

ChildReaper& ChildReaper::shared()
{
    static ChildReaper reaper;
    return reaper;
}

void ChildReaper::reapKilled (pid_t pid)
{
    adopt (pid, true);
}

void ChildReaper::reapWhenEnded (pid_t pid)
{
    adopt (pid, false);
}

void ChildReaper::adopt (pid_t pid, bool killed)
{
    if (pid <= 0)
        return;

    const auto pidfd = openProcessDescriptor (pid);
    const std::scoped_lock lock (mutex);
    children.push_back ({pid, pidfd, killed});

    if (running)
    {
        wake();
        return;
    }

    // The previous thread has taken nothing since it cleared `running`: it is ending, if not gone.
    if (worker.joinable())
        worker.join();

    running = true;
    worker = std::thread ([this] { run(); });
}

void ChildReaper::wake()
{
    if (wakeWrite >= 0)
    {
        const char byte = 0;
        [[maybe_unused]] const auto written = ::write (wakeWrite, &byte, 1); // a full pipe wakes it as well
    }
}

void ChildReaper::run()
{
    std::vector<pollfd> watched;

    for (;;)
    {
        auto lookAgain = wakeRead < 0;
        watched.clear();
        {
            const std::scoped_lock lock (mutex);
            if (!reapEnded())
                return;

            for (const auto& child : children)
            {
                if (child.pidfd >= 0)
                    watched.push_back ({child.pidfd, POLLIN, 0});
                else
                    lookAgain = true;
            }
        }

        if (wakeRead >= 0)
            watched.push_back ({wakeRead, POLLIN, 0});

        ::poll (watched.data(), watched.size(), lookAgain ? lookIntervalMs : -1);

        char drained[64];
        while (wakeRead >= 0 && ::read (wakeRead, drained, sizeof (drained)) > 0)
        {
        }
    }
}

bool ChildReaper::reapEnded()
{
    const auto forget = [] (const Child& child)
    {
        if (child.pidfd >= 0)
            ::close (child.pidfd);
    };

    children.erase (std::remove_if (children.begin(), children.end(),
                                    [&] (const Child& child)
                                    {
                                        if (!reapIfEnded (child.pid))
                                            return false;
                                        forget (child);
                                        return true;
                                    }),
                    children.end());

    if (stopping)
    {
        // Killed children end at once: wait for them. The others may run for as long as the user keeps them.
        for (const auto& child : children)
        {
            if (child.killed)
                while (::waitpid (child.pid, nullptr, 0) < 0 && errno == EINTR)
                {
                }
            forget (child);
        }
        children.clear();
    }

    if (!children.empty())
        return true;

    running = false;
    return false;
}
} // namespace framework
