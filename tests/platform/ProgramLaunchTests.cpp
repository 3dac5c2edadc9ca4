// The programs the plug-in starts, in scenes that only a process of their own can set (ProgramLaunchScenarios.cpp):
// the user's process limit, a host that reaps its children itself while it starts its own programs, and a host that
// forks without exec.
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
struct SceneResult
{
    bool canBeSet = true;
    bool passed = false;
    std::string report;
};

// Runs the scene in a process of its own, in a scratch folder of its own, and reads what it reports.
SceneResult runScene (const std::string& scene, const std::string& variant)
{
    const auto scratch = juce::File (std::getenv ("TZ_TEST_TMP")).getChildFile ("scene-" + scene + "-" + variant);
    scratch.deleteRecursively();
    EXPECT_TRUE (scratch.createDirectory().wasOk());
    const auto report = scratch.getChildFile ("report.txt").getFullPathName().toStdString();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> arguments{TZ_PROGRAM_LAUNCH_SCENARIOS, scene, variant,
                                       scratch.getFullPathName().toStdString()};
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back (argument.data());
    argv.push_back (nullptr);

    pid_t pid = 0;
    const auto spawned = posix_spawn (&pid, argv.front(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    if (spawned != 0)
        return {true, false, "the scene's program did not start"};

    // It ends itself within a minute whatever happens.
    int status = 0;
    while (::waitpid (pid, &status, 0) < 0 && errno == EINTR)
    {
    }

    SceneResult result;
    result.report = juce::File (report).loadFileAsString().toStdString();
    if (WIFSIGNALED (status))
        result.report += "ended by signal " + std::to_string (WTERMSIG (status)) + " (the host ended)";
    result.canBeSet = !(WIFEXITED (status) && WEXITSTATUS (status) == 77);
    result.passed = WIFEXITED (status) && WEXITSTATUS (status) == 0;
    scratch.deleteRecursively();
    return result;
}

class ProcessLimitTable : public ::testing::TestWithParam<const char*>
{
};

// At the limit nothing throws (a host ends on an exception out of a destructor), a killed program is still reaped
// without a thread, and the reaper starts a thread again once one can be had.
TEST_P (ProcessLimitTable, AtTheProcessLimitTheHostLivesAndEveryProgramIsReaped)
{
    const auto result = runScene ("limit", GetParam());
    if (!result.canBeSet)
        GTEST_SKIP() << "the process limit cannot be reached here (needs root to become a user of its own)";
    EXPECT_TRUE (result.passed) << result.report;
}

INSTANTIATE_TEST_SUITE_P (Launchers, ProcessLimitTable, ::testing::Values ("program-output", "dialog", "browser"),
                          [] (const auto& testCase)
                          {
                              std::string name = testCase.param;
                              name.erase (std::remove (name.begin(), name.end(), '-'), name.end());
                              return name;
                          });

class HostReapingTable : public ::testing::TestWithParam<const char*>
{
};

// The dialog's answer arrives though its process ID is another program's by then, and closing the dialog signals
// nobody.
TEST_P (HostReapingTable, TheDialogsAnswerArrivesAndTheHostsProgramLivesOnWhenItsIdIsReused)
{
    const auto result = runScene ("reused-pid", GetParam());
    if (!result.canBeSet)
        GTEST_SKIP() << "no PID namespace of its own can be made here (needs root)";
    EXPECT_TRUE (result.passed) << result.report;
}

INSTANTIATE_TEST_SUITE_P (HostModes, HostReapingTable, ::testing::Values ("ignore", "reap"),
                          [] (const auto& testCase)
                          {
                              return std::string (testCase.param) == "ignore" ? std::string ("SigchldIgnored")
                                                                              : std::string ("ReapsEveryChild");
                          });

// A process forked without exec (a plug-in scanner) while the shared reaper's thread waits for a program ends at once
// at its exit, keeps none of the parent's programs (no descriptor of them, no signal to them) and reaps its own.
TEST (ForkedHost, AChildEndsAtOnceKeepsNoneOfTheParentsProgramsAndReapsItsOwn)
{
    const auto result = runScene ("fork", "left-running");
    if (!result.canBeSet)
        GTEST_SKIP() << "the scene cannot be set here (no fork, or the reaper's thread never seen waiting in poll)";
    EXPECT_TRUE (result.passed) << result.report;
}
} // namespace
