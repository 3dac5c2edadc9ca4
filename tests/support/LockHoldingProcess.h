#pragma once

#include "OtherUser.h"

#include <juce_core/juce_core.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tz_test
{
/** A child process, of this user or of the other user, that creates the files (mode 0600, in place of what was
    there) and holds both a POSIX record lock and a flock on each until this object is destroyed; the files are
    removed again then. It stands in for another host that holds the locks (stopped in a debugger, say). */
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

            // Holds until the parent releases it, or until the parent is gone and the pipe closes.
            char ignored = 0;
            while (::read (release[0], &ignored, 1) < 0 && errno == EINTR)
            {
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

    ~LockHoldingProcess()
    {
        if (release[1] >= 0)
            ::close (release[1]);
        if (child > 0)
        {
            int status = 0;
            while (::waitpid (child, &status, 0) < 0 && errno == EINTR)
            {
            }
        }
        for (const auto& file : files)
            file.deleteRecursively();
    }

    /** True when the process holds every lock. */
    bool isHolding() const noexcept { return holding; }

private:
    juce::Array<juce::File> files;
    int release[2] = {-1, -1};
    pid_t child = -1;
    bool holding = false;
};
} // namespace tz_test
