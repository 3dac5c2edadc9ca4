/*
 * Starts a program through posix_spawn, with file actions that give it its standard descriptors
 * and close every other one. Also opens a process descriptor for a child ID through the raw
 * pidfd_open call.
 */
#include "framework/process/ProgramSpawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace framework
{
pid_t spawnWithOutputTo (const char* program, char* const argv[], char* const envp[], const char* workingDirectory,
                         int outputFd)
{
    posix_spawn_file_actions_t actions;
    // When initialising fails there is nothing to destroy, so the function returns at once.
    if (posix_spawn_file_actions_init (&actions) != 0)
        return 0;

    // The output first, in case it took one of the three standard numbers; then nothing else of this process.
    auto prepared = posix_spawn_file_actions_adddup2 (&actions, outputFd, STDOUT_FILENO) == 0 &&
                    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0 &&
                    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0) == 0 &&
                    posix_spawn_file_actions_addclosefrom_np (&actions, STDERR_FILENO + 1) == 0;

    if (prepared && workingDirectory != nullptr)
        prepared = posix_spawn_file_actions_addchdir_np (&actions, workingDirectory) == 0;

    pid_t pid = 0;
    // The && skips posix_spawn when any file action could not be added; pid stays 0 either way on
    // failure.
    const auto spawned = prepared && posix_spawn (&pid, program, &actions, nullptr, argv, envp) == 0;
    // Runs on every path after a successful init, spawned or not.
    posix_spawn_file_actions_destroy (&actions);
    return spawned ? pid : 0;
}

int openProcessDescriptor (pid_t pid)
{
#ifdef SYS_pidfd_open
    // Any negative result from the system call becomes -1.
    const auto fd = static_cast<int> (::syscall (SYS_pidfd_open, pid, 0));
    return fd >= 0 ? fd : -1;
#else
    (void)pid;
    return -1;
#endif
}
} // namespace framework
