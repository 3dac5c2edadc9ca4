#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace framework
{
/** A program this process started, held by its process descriptor (pidfd) from the moment it exists: every program
    the plug-in starts (the browser launcher, a dialog program, a desktop settings program) starts here.

    Starting: a program's name is looked up in PATH's absolute folders only (`findInPath`), never in the working
    folder; the program runs without a shell, with its argument list and environment as given, /dev/null as standard
    input (and as error output when its output goes to a descriptor of the caller's), and no other descriptor of this
    process. It is started as posix_spawn starts one (clone with CLONE_VM and CLONE_VFORK: no copy of the host's
    memory; the host's signal handlers reset before any signal can reach the copy; its signal mask kept), with
    CLONE_PIDFD, so the descriptor exists before the program can end.

    Holding: the program is signalled only through the descriptor (pidfd_send_signal) and reaped only through it
    (waitid with P_PIDFD), so no signal or wait ever reaches another process, and its end is seen whatever the host
    does with its children (a host that ignores SIGCHLD, where the kernel reaps it at once, or one that reaps every
    child itself: then there is no exit status, and no zombie). Letting go of a running program kills it, and the
    shared ChildReaper reaps it; `leaveRunning` hands it to the reaper alive. Nothing here throws.

    Needs Linux 5.9 (process descriptors, waitid on them, close_range); on an older kernel nothing starts. One holder
    at a time: not for use from two threads at once. */
class ChildProgram
{
public:
    /** What to start. */
    struct Launch
    {
        std::string program;                                 // an absolute path, or a name looked up in PATH
        std::vector<std::string> arguments;                  // its argument list, its own name first
        std::optional<std::vector<std::string>> environment; // "NAME=value" entries; the caller's when none
        std::string workingDirectory;                        // where it runs; where the caller runs when empty
        int output = -1;         // its standard output (/dev/null its error output); -1: the caller's output and error
        bool ownSession = false; // in a session of its own, for a program that outlives its starter (a browser)
    };

    /** Holds no program. */
    ChildProgram() noexcept = default;

    /** Lets go of the program (see `release`). */
    ~ChildProgram();

    /** Takes over the other's program; the other holds none. */
    ChildProgram (ChildProgram&& other) noexcept;

    /** Lets go of its own program, then takes over the other's. */
    ChildProgram& operator= (ChildProgram&& other) noexcept;

    /** Starts the program; holds none when it could not start (not found, not runnable, no resources). */
    static ChildProgram start (const Launch& launch);

    /** The executable a program's name stands for in PATH's absolute folders, the first in PATH's order; nothing for
        a name with a '/' in it, or when no such folder has it. */
    static std::optional<std::string> findInPath (std::string_view name);

    /** True while it holds a program. */
    bool isHeld() const noexcept { return descriptor >= 0; }

    /** The program's process descriptor, which polls readable once the program has ended; -1 when none is held. */
    int getDescriptor() const noexcept { return descriptor; }

    /** True once the held program has ended. */
    bool hasEnded() const noexcept;

    /** For a program that has ended: its exit status when it exited by itself and this process reaped it (nothing
        when it was killed, or the host reaped it); it is let go of. Nothing, and still held, while it runs. */
    std::optional<int> takeExitStatus() noexcept;

    /** Lets the held program run on: the shared ChildReaper reaps it when it ends. */
    void leaveRunning() noexcept;

    /** Lets go of the held program: one that has ended is reaped; one that runs is killed, and the shared ChildReaper
        reaps it. */
    void release() noexcept;

private:
    explicit ChildProgram (int processDescriptor) noexcept : descriptor (processDescriptor) {}

    int descriptor = -1;

    ChildProgram (const ChildProgram&) = delete;
    ChildProgram& operator= (const ChildProgram&) = delete;
};
} // namespace framework
