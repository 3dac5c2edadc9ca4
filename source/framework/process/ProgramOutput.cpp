#include "framework/process/ProgramOutput.h"

#include "framework/process/ChildReaper.h"
#include "framework/process/ProgramSpawn.h"

#include <algorithm>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace framework
{
namespace
{
// How often the program's end is looked for where the system gives no process descriptor to wait on.
constexpr auto lookInterval = std::chrono::milliseconds (2);

/** The program's output pipe, read without blocking. */
class OutputPipe
{
public:
    explicit OutputPipe (int readEnd) : fd (readEnd) {}
    ~OutputPipe() { close(); }

    // Reads what is there now; false once more than `maxBytes` came.
    bool readAvailable (std::string& output, std::size_t maxBytes)
    {
        char buffer[4096];
        while (fd >= 0)
        {
            const auto got = ::read (fd, buffer, sizeof (buffer));
            if (got > 0)
            {
                if (output.size() + static_cast<std::size_t> (got) > maxBytes)
                    return false;
                output.append (buffer, static_cast<std::size_t> (got));
            }
            else if (got < 0 && errno == EINTR)
                continue;
            else
            {
                if (got == 0) // the end: nobody holds it open any more
                    close();
                break;
            }
        }
        return true;
    }

    void close()
    {
        if (fd >= 0)
            ::close (fd);
        fd = -1;
    }

    int fd;
};

// The program's pid, started with the pipe's write end as its output; 0 when it did not start.
pid_t start (const std::vector<std::string>& command, int writeEnd)
{
    std::vector<char*> argv;
    for (const auto& argument : command)
        argv.push_back (const_cast<char*> (argument.c_str()));
    argv.push_back (nullptr);

    return spawnWithOutputTo (command.front().c_str(), argv.data(), environ, nullptr, writeEnd);
}
} // namespace

std::optional<std::string> readProgramOutput (const std::vector<std::string>& command, std::chrono::milliseconds bound,
                                              std::size_t maxBytes)
{
    if (command.empty())
        return std::nullopt;

    const auto deadline = std::chrono::steady_clock::now() + bound;

    int ends[2] = {-1, -1};
    if (::pipe2 (ends, O_CLOEXEC) != 0)
        return std::nullopt;

    const auto pid = start (command, ends[1]);
    ::close (ends[1]);
    OutputPipe output (ends[0]);

    if (pid <= 0)
        return std::nullopt;

    const auto pidfd = openProcessDescriptor (pid);
    std::string text;
    auto withinSize = ::fcntl (output.fd, F_SETFL, O_NONBLOCK) == 0;
    auto ended = false;
    auto reaped = false;
    int status = 0;

    while (withinSize)
    {
        withinSize = output.readAvailable (text, maxBytes);

        if (const auto result = ::waitpid (pid, &status, WNOHANG); result == pid || (result < 0 && errno != EINTR))
        {
            // Reaped here, or (ECHILD) by someone else: either way never to be signalled again. Everything it wrote
            // before it ended is in the pipe now; what a helper it left behind writes later is not its output.
            ended = true;
            reaped = result == pid;
            withinSize = withinSize && output.readAvailable (text, maxBytes);
            break;
        }

        const auto left = std::chrono::ceil<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());
        if (!withinSize || left.count() <= 0)
            break;

        pollfd watched[2];
        nfds_t count = 0;
        if (output.fd >= 0)
            watched[count++] = {output.fd, POLLIN, 0};
        if (pidfd >= 0)
            watched[count++] = {pidfd, POLLIN, 0};
        const auto wait = pidfd >= 0 ? left : std::min (left, lookInterval);
        ::poll (watched, count, static_cast<int> (wait.count()));
    }

    if (pidfd >= 0)
        ::close (pidfd);

    if (!ended)
    {
        // Not reaped yet, so the ID is still the program's: the one time a signal may go to it.
        ::kill (pid, SIGKILL);
        ChildReaper::shared().reapKilled (pid);
        return std::nullopt;
    }

    if (!withinSize || !reaped || !WIFEXITED (status) || WEXITSTATUS (status) != 0)
        return std::nullopt;

    return text;
}
} // namespace framework
