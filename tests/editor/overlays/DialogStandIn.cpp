// Stands in for zenity or kdialog in the save dialog tests. A test copies it into a folder of its own, named after
// the program it plays, puts that folder first in PATH and writes beside it:
//   plan    what to do, words among: "answer" (print the bytes of the file "answer"), "offered" (print what the
//           dialog would give back when Save is pressed without typing a name), "hold" (leave a helper running that
//           keeps the standard output open), "wait" (stay open until killed), "flood" (write without end);
//   answer  the answer's bytes.
// It records what it was given in "record": its pid, working directory, WINDOWID, open descriptors, arguments and the
// helper's pid, one "key value" line each. Plain POSIX: no test framework, no JUCE.
#include "StandardOutput.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

namespace
{
// Every process this program leaves behind ends by itself within a minute, whatever the test does.
constexpr unsigned lifetimeSeconds = 60;

std::string ownFolder()
{
    char path[4096] = {};
    const auto length = ::readlink ("/proc/self/exe", path, sizeof (path) - 1);
    if (length <= 0)
        std::exit (3);
    std::string exe (path, static_cast<size_t> (length));
    return exe.substr (0, exe.find_last_of ('/'));
}

std::string readFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string currentDirectory()
{
    char path[4096] = {};
    return ::getcwd (path, sizeof (path)) != nullptr ? std::string (path) : std::string ("?");
}

std::vector<int> openDescriptors()
{
    std::vector<int> fds;
    if (auto* dir = ::opendir ("/proc/self/fd"))
    {
        while (const auto* entry = ::readdir (dir))
            if (entry->d_name[0] != '.' && std::atoi (entry->d_name) != ::dirfd (dir))
                fds.push_back (std::atoi (entry->d_name));
        ::closedir (dir);
    }
    return fds;
}

// What zenity gives back when Save is pressed at once: the name it was offered ("--filename="), in its working
// directory when relative, or nothing when it was offered only a folder (a name ending in '/') or no name at all.
std::string offeredAnswer (int argc, char** argv)
{
    std::string offered;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp (argv[i], "--filename=", std::strlen ("--filename=")) == 0)
            offered = argv[i] + std::strlen ("--filename=");

    if (offered.empty() || offered.back() == '/')
        return {};

    return (offered.front() == '/' ? offered : currentDirectory() + "/" + offered) + "\n";
}
} // namespace

int main (int argc, char** argv)
{
    ::alarm (lifetimeSeconds);
    const auto folder = ownFolder();
    std::istringstream plan (readFile (folder + "/plan"));
    bool answer = false, offered = false, hold = false, wait = false, flood = false;
    for (std::string word; plan >> word;)
    {
        answer = answer || word == "answer";
        offered = offered || word == "offered";
        hold = hold || word == "hold";
        wait = wait || word == "wait";
        flood = flood || word == "flood";
    }

    std::ostringstream record;
    record << "pid " << ::getpid() << "\ncwd " << currentDirectory() << "\n";
    const auto* windowId = std::getenv ("WINDOWID");
    record << "windowid " << (windowId != nullptr ? windowId : "-") << "\n";
    for (const auto fd : openDescriptors())
        record << "fd " << fd << "\n";
    for (int i = 0; i < argc; ++i)
        record << "arg " << argv[i] << "\n";

    if (hold)
    {
        const auto helper = ::fork();
        if (helper == 0)
        {
            ::alarm (lifetimeSeconds);
            for (;;)
                ::pause();
        }
        record << "holder " << helper << "\n";
    }

    {
        std::ofstream out (folder + "/record.tmp", std::ios::binary);
        out << record.str();
    }
    std::rename ((folder + "/record.tmp").c_str(), (folder + "/record").c_str());

    if (answer)
        tz_test::writeAllToStandardOutput (readFile (folder + "/answer"));
    if (offered)
        tz_test::writeAllToStandardOutput (offeredAnswer (argc, argv));

    for (const std::string chunk (4096, 'a'); flood;)
        tz_test::writeAllToStandardOutput (chunk);

    while (wait)
        ::pause();

    return answer || offered ? 0 : 1;
}
