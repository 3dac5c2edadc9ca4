#pragma once

#include <sys/types.h>

namespace framework
{
/** Starts a program without a shell: `program` is its path (no search), `argv` and `envp` its argument list and
    environment. It gets /dev/null as standard input and error, `outputFd` as standard output and no other descriptor
    of the calling process, and runs in `workingDirectory` unless that is null. The child's ID, or 0 when it did not
    start (a program that cannot be run is reaped before this returns). */
pid_t spawnWithOutputTo (const char* program, char* const argv[], char* const envp[], const char* workingDirectory,
                         int outputFd);

/** A close-on-exec descriptor of the child that becomes readable once it has ended, or -1 where the system gives
    none. */
int openProcessDescriptor (pid_t pid);
} // namespace framework
