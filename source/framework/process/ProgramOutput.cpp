#include "framework/process/ProgramOutput.h"

#include "framework/process/ChildProgram.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace framework
{
namespace
{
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

    auto program = ChildProgram::start ({command.front(), command, std::nullopt, {}, ends[1], false});
    ::close (ends[1]);
    OutputPipe output (ends[0]);

    if (!program.isHeld() || ::fcntl (output.fd, F_SETFL, O_NONBLOCK) != 0)
        return std::nullopt; // a program that runs is killed as it is let go of

    std::string text;
    for (auto withinSize = true; withinSize;)
    {
        withinSize = output.readAvailable (text, maxBytes);

        if (program.hasEnded())
        {
            // Everything it wrote before it ended is in the pipe now; what a helper it left behind writes later is
            // not its output.
            withinSize = withinSize && output.readAvailable (text, maxBytes);
            const auto status = program.takeExitStatus();
            return withinSize && status == 0 ? std::optional<std::string> (std::move (text)) : std::nullopt;
        }

        const auto left = std::chrono::ceil<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());
        if (!withinSize || left.count() <= 0)
            break;

        pollfd watched[2] = {{program.getDescriptor(), POLLIN, 0}, {output.fd, POLLIN, 0}};
        ::poll (watched, output.fd >= 0 ? 2 : 1, static_cast<int> (left.count()));
    }

    return std::nullopt; // still running, or past the size: killed as it is let go of
}
} // namespace framework
