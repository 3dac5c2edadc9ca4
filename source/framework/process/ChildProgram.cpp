#include "framework/process/ChildProgram.h"

#include "framework/process/ChildReaper.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// The C library's own (glibc 2.36 declares it in <sys/pidfd.h> without C linkage for C++).
extern "C" int pidfd_send_signal (int pidfd, int signal, siginfo_t* info, unsigned int flags) noexcept;

// The C library's clone under the other name it exports: ThreadSanitizer's clone takes every clone for a fork and
// resets the calling thread's state in the child, which here shares this process's memory.
extern "C" int __clone (int (*function) (void*), void* stack, int flags, void* argument, ...) noexcept;

namespace framework
{
namespace
{
// The child's own stack until it runs the program; it only calls the kernel.
constexpr std::size_t childStackSize = 64 * 1024;

// The signal set as the kernel takes it: one bit for each of its 64 signals.
using KernelSignalSet = std::uint64_t;

// The kernel's sigaction on the 64-bit architectures this is built for (x86-64, arm64).
struct KernelSigaction
{
    std::uintptr_t handler;
    unsigned long flags;
    std::uintptr_t restorer;
    KernelSignalSet mask;
};

/** Everything the child needs, made before it exists: until it runs the program it shares this process's memory,
    with this thread stopped, so it allocates nothing, takes no lock and calls nothing but the kernel. */
struct ChildSetup
{
    const char* path;
    char* const* argv;
    char* const* envp;
    const char* workingDirectory; // null: the caller's
    int devNull;                  // 3 or above
    int output;                   // 3 or above; -1: the caller's standard output and error
    bool ownSession;
    KernelSignalSet signalMask; // the caller's, given back just before the program runs
    int error;                  // why the program did not run; 0 when it did
};

/** The child until it runs the program. No sanitizer instruments it: they do not know this stack or this process. */
[[gnu::noinline]] __attribute__ ((no_sanitize ("address", "thread", "undefined"))) int runProgram (void* setupAddress)
{
    auto& setup = *static_cast<ChildSetup*> (setupAddress);

    // A handler of the caller's must never run here, in its memory: every handled signal goes back to its default
    // before any is let through. Ignored ones stay ignored, as for a program started any other way.
    const auto byDefault = reinterpret_cast<std::uintptr_t> (SIG_DFL);
    const auto ignored = reinterpret_cast<std::uintptr_t> (SIG_IGN);
    for (long number = 1; number <= 64; ++number)
    {
        KernelSigaction action{};
        if (::syscall (SYS_rt_sigaction, number, nullptr, &action, sizeof (KernelSignalSet)) == 0 &&
            action.handler != byDefault && action.handler != ignored)
        {
            const KernelSigaction defaultAction{byDefault, 0, 0, 0};
            ::syscall (SYS_rt_sigaction, number, &defaultAction, nullptr, sizeof (KernelSignalSet));
        }
    }

    const auto prepared = ::syscall (SYS_dup3, setup.devNull, STDIN_FILENO, 0) >= 0 &&
                          (setup.output < 0 || (::syscall (SYS_dup3, setup.output, STDOUT_FILENO, 0) >= 0 &&
                                                ::syscall (SYS_dup3, setup.devNull, STDERR_FILENO, 0) >= 0)) &&
                          ::syscall (SYS_close_range, STDERR_FILENO + 1, ~0U, 0) >= 0 &&
                          (setup.workingDirectory == nullptr || ::syscall (SYS_chdir, setup.workingDirectory) >= 0) &&
                          (!setup.ownSession || ::syscall (SYS_setsid) >= 0);

    if (prepared)
    {
        ::syscall (SYS_rt_sigprocmask, SIG_SETMASK, &setup.signalMask, nullptr, sizeof (KernelSignalSet));
        ::syscall (SYS_execve, setup.path, setup.argv, setup.envp);
    }

    setup.error = errno != 0 ? errno : ENOEXEC;
    ::syscall (SYS_exit, 127);
    return 127;
}

/** A descriptor closed when this goes. */
class Descriptor
{
public:
    explicit Descriptor (int descriptor) : fd (descriptor) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }
    Descriptor (const Descriptor&) = delete;
    Descriptor& operator= (const Descriptor&) = delete;

    const int fd;
};

// A close-on-exec copy of the descriptor, numbered 3 or above, so that placing the standard three never overwrites it.
int copyAboveStandard (int descriptor)
{
    return descriptor >= 0 ? ::fcntl (descriptor, F_DUPFD_CLOEXEC, STDERR_FILENO + 1) : -1;
}

std::vector<char*> pointersTo (const std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (const auto& s : strings)
        pointers.push_back (const_cast<char*> (s.c_str()));
    pointers.push_back (nullptr);
    return pointers;
}

// The program's path: as given when absolute, else looked up in PATH.
std::optional<std::string> executableFor (const std::string& program)
{
    if (program.find ('/') == std::string::npos)
        return ChildProgram::findInPath (program);

    return program.front() == '/' ? std::optional<std::string> (program) : std::nullopt;
}

// Reaps the ended program unless the host did; false while it runs.
bool reapIfEnded (int pidfd, siginfo_t& info)
{
    info = {};
    const auto result = ::waitid (P_PIDFD, static_cast<id_t> (pidfd), &info, WEXITED | WNOHANG);
    return (result == 0 && info.si_pid != 0) || (result < 0 && errno != EINTR);
}
} // namespace

ChildProgram::~ChildProgram()
{
    release();
}

ChildProgram::ChildProgram (ChildProgram&& other) noexcept : descriptor (std::exchange (other.descriptor, -1)) {}

ChildProgram& ChildProgram::operator= (ChildProgram&& other) noexcept
{
    if (this != &other)
    {
        release();
        descriptor = std::exchange (other.descriptor, -1);
    }
    return *this;
}

ChildProgram ChildProgram::start (const Launch& launch)
{
    const auto path = executableFor (launch.program);
    if (!path.has_value() || launch.arguments.empty())
        return {};

    const Descriptor opened (::open ("/dev/null", O_RDWR | O_CLOEXEC));
    const Descriptor devNull (copyAboveStandard (opened.fd));
    const Descriptor output (copyAboveStandard (launch.output));
    if (devNull.fd < 0 || (launch.output >= 0 && output.fd < 0))
        return {};

    const auto argv = pointersTo (launch.arguments);
    const auto environment = launch.environment.has_value() ? pointersTo (*launch.environment) : std::vector<char*>();
    auto* const stack =
        ::mmap (nullptr, childStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED)
        return {};

    ChildSetup setup{path->c_str(),
                     argv.data(),
                     launch.environment.has_value() ? environment.data() : environ,
                     launch.workingDirectory.empty() ? nullptr : launch.workingDirectory.c_str(),
                     devNull.fd,
                     output.fd,
                     launch.ownSession,
                     0,
                     0};

    // No signal reaches the child before its handlers are reset, this thread's own included.
    const KernelSignalSet everything = ~KernelSignalSet{0};
    ::syscall (SYS_rt_sigprocmask, SIG_SETMASK, &everything, &setup.signalMask, sizeof (KernelSignalSet));
    int pidfd = -1;
    const auto pid = ::__clone (&runProgram, static_cast<char*> (stack) + childStackSize,
                                CLONE_VM | CLONE_VFORK | CLONE_PIDFD | SIGCHLD, &setup, &pidfd);
    ::syscall (SYS_rt_sigprocmask, SIG_SETMASK, &setup.signalMask, nullptr, sizeof (KernelSignalSet));
    ::munmap (stack, childStackSize);

    // Without a descriptor (a kernel without CLONE_PIDFD) a started program could never be told from another
    // process once it ended: it is left alone, and counts as not started.
    if (pid <= 0 || pidfd < 0)
        return {};

    ChildProgram program (pidfd);
    if (setup.error != 0)
    {
        // It has ended without running the program: reaped at once.
        siginfo_t info{};
        while (::waitid (P_PIDFD, static_cast<id_t> (pidfd), &info, WEXITED) < 0 && errno == EINTR)
        {
        }
        ::close (std::exchange (program.descriptor, -1));
    }

    return program;
}

std::optional<std::string> ChildProgram::findInPath (std::string_view name)
{
    const auto* path = std::getenv ("PATH");
    if (name.empty() || name.find ('/') != std::string_view::npos || path == nullptr)
        return std::nullopt;

    for (std::string_view folders (path);;)
    {
        const auto end = folders.find (':');
        const auto folder = folders.substr (0, end);

        // An empty or relative entry names the host's working folder, or one in it.
        if (!folder.empty() && folder.front() == '/')
        {
            auto candidate = std::string (folder) + "/" + std::string (name);
            std::error_code error;
            if (std::filesystem::is_regular_file (candidate, error) && ::access (candidate.c_str(), X_OK) == 0)
                return candidate;
        }

        if (end == std::string_view::npos)
            return std::nullopt;
        folders.remove_prefix (end + 1);
    }
}

bool ChildProgram::hasEnded() const noexcept
{
    pollfd ended{descriptor, POLLIN, 0};
    return descriptor >= 0 && ::poll (&ended, 1, 0) > 0;
}

std::optional<int> ChildProgram::takeExitStatus() noexcept
{
    siginfo_t info{};
    if (descriptor < 0 || !reapIfEnded (descriptor, info))
        return std::nullopt;

    ::close (std::exchange (descriptor, -1));
    if (info.si_pid == 0 || info.si_code != CLD_EXITED)
        return std::nullopt;

    return info.si_status;
}

void ChildProgram::leaveRunning() noexcept
{
    if (descriptor >= 0)
        ChildReaper::shared().reapWhenEnded (std::exchange (descriptor, -1));
}

void ChildProgram::release() noexcept
{
    if (descriptor < 0)
        return;

    siginfo_t info{};
    if (reapIfEnded (descriptor, info))
    {
        ::close (std::exchange (descriptor, -1));
        return;
    }

    // It runs: its descriptor names it alone, whatever became of its process ID.
    ::pidfd_send_signal (descriptor, SIGKILL, nullptr, 0);
    ChildReaper::shared().reapKilled (std::exchange (descriptor, -1));
}
} // namespace framework
