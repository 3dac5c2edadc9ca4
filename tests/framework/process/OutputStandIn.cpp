// Stands in for a desktop settings program in the program output tests. What it does comes from its arguments:
//   print <text> [status]   writes the text, exits with the status (0 by default)
//   descriptors             writes the numbers of the descriptors it was started with, one a line
//   hold <file> <text>      leaves a helper running that keeps the standard output open (its pid written to the file),
//                           then writes the text and exits
//   wait                    stays until killed
//   flood                   writes without end
// Nothing it starts lives longer than a minute, whatever the test does. Plain POSIX: no test framework, no JUCE.
#include "StandardOutput.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <unistd.h>

namespace
{
void record (const char* file, pid_t pid)
{
    auto* out = std::fopen (file, "w");
    if (out == nullptr || std::fprintf (out, "%d\n", static_cast<int> (pid)) < 0 || std::fclose (out) != 0)
        std::exit (3);
}

// Stays until killed, or a minute (an alarm is not inherited by a forked helper: each sets its own).
[[noreturn]] void stayUntilKilled()
{
    ::alarm (60);
    for (;;)
        ::pause();
}
} // namespace

int main (int argc, char** argv)
{
    ::alarm (60);
    const std::string mode = argc > 1 ? argv[1] : "";

    if (mode == "print" && argc > 2)
    {
        tz_test::writeAllToStandardOutput (argv[2]);
        return argc > 3 ? std::atoi (argv[3]) : 0;
    }

    if (mode == "descriptors")
    {
        std::string list;
        auto* folder = ::opendir ("/proc/self/fd");
        if (folder == nullptr)
            return 2;
        while (const auto* entry = ::readdir (folder))
            if (entry->d_name[0] != '.' && std::atoi (entry->d_name) != ::dirfd (folder))
                list += std::string (entry->d_name) + "\n";
        ::closedir (folder);
        tz_test::writeAllToStandardOutput (list);
        return 0;
    }

    if (mode == "hold" && argc > 3)
    {
        const auto helper = ::fork();
        if (helper < 0)
            return 2;
        if (helper == 0)
            stayUntilKilled();
        record (argv[2], helper);
        tz_test::writeAllToStandardOutput (argv[3]);
        return 0;
    }

    if (mode == "wait")
        stayUntilKilled();

    if (mode == "flood")
    {
        const std::string chunk (4096, 'x');
        for (;;)
            tz_test::writeAllToStandardOutput (chunk);
    }

    return 1;
}
