#pragma once

#include <cstdlib>
#include <string>

#include <unistd.h>

namespace tz_test
{
/** Writes all the bytes to standard output, for the stand-in programs that tests start; a failed write ends the
    program with status 4. */
inline void writeAllToStandardOutput (const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size())
    {
        const auto written = ::write (STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (written <= 0)
            std::exit (4);
        done += static_cast<std::size_t> (written);
    }
}
} // namespace tz_test
