#include "ChildProcesses.h"
#include "SignalLog.h"

#include "framework/process/ProgramOutput.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace
{
using namespace std::chrono_literals;

// Long enough for any program that ends to end, on a loaded machine under a sanitizer: the call returns as soon as
// it has; only a program that never ends waits for the bound.
constexpr auto bound = std::chrono::seconds (20);
constexpr std::size_t maxBytes = 64 * 1024;

std::optional<std::string> run (const std::vector<std::string>& arguments, std::chrono::milliseconds runFor = bound)
{
    std::vector<std::string> command{TZ_OUTPUT_STAND_IN};
    command.insert (command.end(), arguments.begin(), arguments.end());
    return framework::readProgramOutput (command, runFor, maxBytes);
}

// A scratch file for a pid the stand-in records.
class PidFile
{
public:
    explicit PidFile (const char* name) : path (std::string (std::getenv ("TZ_TEST_TMP")) + "/" + name) {}
    ~PidFile() { std::remove (path.c_str()); }

    pid_t read() const
    {
        std::ifstream in (path);
        int pid = 0;
        in >> pid;
        return static_cast<pid_t> (pid);
    }

    const std::string path;
};

TEST (ProgramOutput, OnlyTheOutputOfAProgramThatEndedWellWithinItsSizeIsGiven)
{
    const struct
    {
        std::vector<std::string> arguments;
        std::optional<std::string> output;
    } cases[] = {
        {{"print", "uint32 2\n"}, "uint32 2\n"},
        {{"print", ""}, ""},
        {{"print", "uint32 2\n", "1"}, std::nullopt}, // failed
        {{"flood"}, std::nullopt},                    // past the size
        {{"unknown mode"}, std::nullopt},
    };

    for (const auto& c : cases)
        EXPECT_EQ (run (c.arguments), c.output) << c.arguments.front();

    EXPECT_EQ (framework::readProgramOutput ({"/nonexistent/program"}, bound, maxBytes), std::nullopt);
}

// A host's descriptors (its sockets, the framework's message sockets) must not live on in the program.
TEST (ProgramOutput, TheProgramGetsOnlyStandardInputOutputAndError)
{
    const auto inherited = ::open ("/dev/null", O_RDONLY); // no close-on-exec, as a host may leave one
    ASSERT_GE (inherited, 3);
    const auto output = run ({"descriptors"});
    ::close (inherited);

    EXPECT_EQ (output, "0\n1\n2\n");
}

TEST (ProgramOutput, TheOutputArrivesWhileAHelperOfTheProgramStillHoldsIt)
{
    const PidFile helperFile ("held-output-helper");
    const auto output = run ({"hold", helperFile.path, "uint32 2\n"});
    const auto helper = helperFile.read();
    ASSERT_GT (helper, 0);
    const auto helperAlive = tz_test::isRunning (helper);
    ::kill (helper, SIGKILL);

    EXPECT_EQ (output, "uint32 2\n");
    EXPECT_TRUE (helperAlive) << "the output was read to its end: the caller waited for the helper";
}

TEST (ProgramOutput, AProgramStillRunningAtTheBoundIsKilledOnceAndReaped)
{
    const auto before = tz_test::signalsSentSoFar();
    EXPECT_EQ (run ({"wait"}, std::chrono::milliseconds (200)), std::nullopt);

    // The one signal sent meanwhile went to the program.
    const auto sent = tz_test::signalsSentSince (before);
    ASSERT_EQ (sent.size(), 1u) << "the program was never killed";
    const auto [pid, signal] = sent.front();
    EXPECT_EQ (signal, SIGKILL);
    EXPECT_TRUE (tz_test::waitUntil ([pid = pid] { return tz_test::isReaped (pid); })) << "left a zombie";
}
} // namespace
