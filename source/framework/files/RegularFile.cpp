#include "framework/files/RegularFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace framework
{
std::optional<std::string> readRegularFile (const char* path, std::size_t maxBytes)
{
    // Opening without blocking: a FIFO opens at once instead of waiting for a writer, and is then refused below.
    const auto fd = ::open (path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;

    std::optional<std::string> result;
    struct stat info = {};

    if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_size >= 0 &&
        static_cast<std::size_t> (info.st_size) <= maxBytes)
    {
        // Read to the end, so that a file that grew beyond the limit since the check is refused as well.
        std::string bytes;
        char chunk[8192];
        auto failed = false;

        for (;;)
        {
            const auto got = ::read (fd, chunk, sizeof (chunk));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
            {
                failed = got < 0;
                break;
            }

            bytes.append (chunk, static_cast<std::size_t> (got));
            if (bytes.size() > maxBytes)
            {
                failed = true;
                break;
            }
        }

        if (!failed)
            result = std::move (bytes);
    }

    ::close (fd);
    return result;
}
} // namespace framework
