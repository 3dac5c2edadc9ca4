#pragma once

#include "OtherUser.h"

#include <juce_core/juce_core.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace tz_test
{
/** A child process, of this user or of the other user, that creates the files (mode 0600, in place of what was
    there) and holds both a POSIX record lock and a flock on each until this object is destroyed, or until the time
    given to releaseAfter has passed; the files are removed again when this object is destroyed (before the locks
    are released, where they are still held). It stands in for another host that holds the locks (stopped in a
    debugger, say, or busy saving). */
class LockHoldingProcess
{
public:
    explicit LockHoldingProcess (const juce::Array<juce::File>& lockFiles, std::optional<OtherUser> user = {})
        : files (lockFiles)
    {
        std::vector<std::string> paths;
        for (const auto& file : files)
        {
            file.deleteRecursively();
            paths.push_back (file.getFullPathName().toStdString());
        }

        int ready[2] = {-1, -1};
        if (::pipe2 (ready, O_CLOEXEC) != 0)
            return;
        if (::pipe2 (release, O_CLOEXEC) != 0)
        {
            ::close (ready[0]);
            ::close (ready[1]);
            return;
        }

        child = ::fork();
        if (child == 0)
        {
            // Only system calls from here on: this is a copy of a process that has other threads.
            ::close (ready[0]);
            ::close (release[1]);
            if (user.has_value() && (::setgid (user->gid) != 0 || ::setuid (user->uid) != 0))
                ::_exit (2);

            for (const auto& path : paths)
            {
                const auto fd = ::open (path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
                struct flock range = {};
                range.l_type = F_WRLCK;
                range.l_whence = SEEK_SET;
                if (fd < 0 || ::fcntl (fd, F_SETLK, &range) != 0 || ::flock (fd, LOCK_EX | LOCK_NB) != 0)
                    ::_exit (3);
            }

            const char held = 1;
            if (::write (ready[1], &held, 1) != 1)
                ::_exit (4);

            // Holds until the parent releases it, or until the parent is gone and the pipe closes; a delay read from
            // the pipe is held on for first.
            int delayMs = 0;
            ssize_t got = 0;
            while ((got = ::read (release[0], &delayMs, sizeof (delayMs))) < 0 && errno == EINTR)
            {
            }
            if (got == static_cast<ssize_t> (sizeof (delayMs)) && delayMs > 0)
            {
                timespec delay{delayMs / 1000, (delayMs % 1000) * 1000000L};
                while (::nanosleep (&delay, &delay) != 0 && errno == EINTR)
                {
                }
            }
            ::_exit (0);
        }

        ::close (ready[1]);
        ::close (release[0]);
        release[0] = -1;

        char held = 0;
        holding = child > 0 && ::read (ready[0], &held, 1) == 1;
        ::close (ready[0]);
    }

    /** Removes the files, then releases the locks: a lock file is removed while it is held, as its owner would, so
        that nobody takes the lock on a file that is gone while another takes it on the new one at the path. */
    ~LockHoldingProcess()
    {
        for (const auto& file : files)
            file.deleteRecursively();
        waitUntilReleased();
    }

    /** True when the process holds every lock. */
    bool isHolding() const noexcept { return holding; }

    /** Lets the process release the locks once the given time has passed from now, without waiting for it; true when
        it was told. The files stay until this object is destroyed. */
    bool releaseAfter (std::chrono::milliseconds delay)
    {
        const auto delayMs = static_cast<int> (delay.count());
        const auto told = release[1] >= 0 &&
                          ::write (release[1], &delayMs, sizeof (delayMs)) == static_cast<ssize_t> (sizeof (delayMs));
        if (release[1] >= 0)
            ::close (release[1]);
        release[1] = -1;
        return told;
    }

    /** Waits until the process has released the locks and ended. */
    void waitUntilReleased()
    {
        if (release[1] >= 0)
            ::close (release[1]);
        release[1] = -1;
        if (child > 0)
        {
            int status = 0;
            while (::waitpid (child, &status, 0) < 0 && errno == EINTR)
            {
            }
        }
        child = -1;
    }

private:
    juce::Array<juce::File> files;
    int release[2] = {-1, -1};
    pid_t child = -1;
    bool holding = false;
};
} // namespace tz_test
