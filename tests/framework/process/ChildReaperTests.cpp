#include "ChildProcesses.h"

#include "framework/process/ChildReaper.h"

#include <gtest/gtest.h>

#include <csignal>

#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
// A child that stays until its input closes: the test holds the other end of its standard input.
class WaitingChild
{
public:
    WaitingChild()
    {
        int ends[2] = {-1, -1};
        EXPECT_EQ (::pipe2 (ends, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, ends[0], STDIN_FILENO);
        char program[] = "/bin/cat";
        char* const argv[] = {program, nullptr};
        EXPECT_EQ (posix_spawn (&pid, program, &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy (&actions);
        ::close (ends[0]);
        input = ends[1];
    }

    ~WaitingChild()
    {
        end();
        if (!tz_test::isReaped (pid))
            ::waitpid (pid, nullptr, 0);
    }

    // A process descriptor of it, which the reaper takes over.
    int descriptor() const { return static_cast<int> (::syscall (SYS_pidfd_open, pid, 0)); }

    // Closes its input: it ends.
    void end()
    {
        if (input >= 0)
            ::close (input);
        input = -1;
    }

    pid_t pid = 0;

private:
    int input = -1;
};

TEST (ChildReaper, EachChildIsReapedWhenItEnds)
{
    framework::ChildReaper reaper;
    WaitingChild first, second;
    reaper.reapWhenEnded (first.descriptor());
    reaper.reapWhenEnded (second.descriptor());

    second.end();
    EXPECT_TRUE (tz_test::waitUntil ([&] { return tz_test::isReaped (second.pid); }));
    EXPECT_TRUE (tz_test::isRunning (first.pid));

    first.end();
    EXPECT_TRUE (tz_test::waitUntil ([&] { return tz_test::isReaped (first.pid); }));

    // The thread ended with the last child; a new one starts for the next.
    WaitingChild third;
    reaper.reapWhenEnded (third.descriptor());
    third.end();
    EXPECT_TRUE (tz_test::waitUntil ([&] { return tz_test::isReaped (third.pid); }));
}

TEST (ChildReaper, DestroyingItWaitsForKilledChildrenAndLeavesRunningOnesToTheHost)
{
    WaitingChild killed, running;
    {
        framework::ChildReaper reaper;
        ::kill (killed.pid, SIGKILL);
        reaper.reapKilled (killed.descriptor());
        reaper.reapWhenEnded (running.descriptor());
    }

    EXPECT_TRUE (tz_test::isReaped (killed.pid));
    EXPECT_TRUE (tz_test::isRunning (running.pid));
}
} // namespace
