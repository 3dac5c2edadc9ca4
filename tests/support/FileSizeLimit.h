#pragma once

#include <csignal>
#include <sys/resource.h>

namespace tz_test
{
/** While it lives, no file of this process may grow beyond the given size: a write past the limit fails with
    EFBIG, as a write to a full disk fails with ENOSPC, and the signal the system would send instead is ignored.
    Needs no privileges; the previous limit and signal handling come back when it goes. */
class FileSizeLimit
{
public:
    explicit FileSizeLimit (rlim_t maxBytes)
    {
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        ::getrlimit (RLIMIT_FSIZE, &previous);
        auto limited = previous;
        limited.rlim_cur = maxBytes;
        ::setrlimit (RLIMIT_FSIZE, &limited);
    }

    ~FileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

    FileSizeLimit (const FileSizeLimit&) = delete;
    FileSizeLimit& operator= (const FileSizeLimit&) = delete;

private:
    rlimit previous{};
    void (*previousHandler) (int) = nullptr;
};
} // namespace tz_test
