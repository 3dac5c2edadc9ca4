#include "platform/ExternalDialogProcess.h"

#include "framework/process/ChildReaper.h"
#include "framework/process/ProgramSpawn.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform
{
namespace
{
// How often the message thread looks at a running dialog program.
constexpr int pollIntervalMs = 100;

// The most one look reads from the answer pipe (a pipe's largest default capacity), so that a program writing
// without end cannot hold the message thread.
constexpr size_t maxReadPerPoll = 1 << 20;

// The calling process's environment with the given variables set (replaced where it has them).
std::vector<std::string> environmentWith (const juce::StringPairArray& variables)
{
    std::vector<std::string> entries;
    std::vector<std::string> prefixes;
    for (const auto& name : variables.getAllKeys())
    {
        prefixes.push_back (name.toStdString() + "=");
        entries.push_back (prefixes.back() + variables[name].toStdString());
    }

    for (auto** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
    {
        const std::string_view existing (*entry);
        if (std::none_of (prefixes.begin(), prefixes.end(),
                          [existing] (const std::string& prefix) { return existing.rfind (prefix, 0) == 0; }))
            entries.emplace_back (existing);
    }

    return entries;
}

std::vector<char*> pointersTo (std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (auto& s : strings)
        pointers.push_back (s.data());
    pointers.push_back (nullptr);
    return pointers;
}

// Spawns the program with the pipe's write end as its standard output; 0 when it did not start.
pid_t spawn (const ExternalDialogProcess::Launch& launch, int answerWriteEnd)
{
    std::vector<std::string> arguments;
    for (const auto& argument : launch.arguments)
        arguments.push_back (argument.toStdString());

    auto environment = environmentWith (launch.environment);
    auto argv = pointersTo (arguments);
    auto envp = pointersTo (environment);
    const auto program = launch.program.getFullPathName().toStdString();
    const auto directory = launch.workingDirectory.getFullPathName().toStdString();

    return framework::spawnWithOutputTo (program.c_str(), argv.data(), envp.data(), directory.c_str(), answerWriteEnd);
}
} // namespace

ExternalDialogProcess::~ExternalDialogProcess()
{
    stopTimer();
    closeAnswerPipe();

    if (pid <= 0)
        return;

    // Not reaped yet, so the ID is still this program's: the one time a signal may go to it.
    int status = 0;
    if (::waitpid (pid, &status, WNOHANG) != 0)
        return;

    ::kill (pid, SIGKILL);
    framework::ChildReaper::shared().reapKilled (pid);
}

bool ExternalDialogProcess::start (const Launch& launch, std::function<void (const juce::MemoryBlock&)> callback)
{
    jassert (pid == 0 && answerPipe < 0);

    int ends[2] = {-1, -1};
    if (::pipe2 (ends, O_CLOEXEC) != 0)
        return false;

    const auto child = spawn (launch, ends[1]);
    ::close (ends[1]);

    if (child <= 0 || ::fcntl (ends[0], F_SETFL, O_NONBLOCK) != 0)
    {
        ::close (ends[0]);
        if (child > 0)
        {
            ::kill (child, SIGKILL);
            framework::ChildReaper::shared().reapKilled (child);
        }
        return false;
    }

    pid = child;
    answerPipe = ends[0];
    onFinished = std::move (callback);
    startTimer (pollIntervalMs);
    return true;
}

juce::File ExternalDialogProcess::findInPath (const juce::String& name)
{
    const auto folders =
        juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {});

    for (const auto& folder : folders)
    {
        if (!juce::File::isAbsolutePath (folder))
            continue;

        const auto candidate = juce::File (folder).getChildFile (name);
        if (candidate.existsAsFile() && ::access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate;
    }

    return {};
}

void ExternalDialogProcess::timerCallback()
{
    readAvailableAnswer();

    int status = 0;
    const auto result = ::waitpid (pid, &status, WNOHANG);

    if (result == 0 || (result < 0 && errno == EINTR))
        return;

    // Reaped here, or (ECHILD) by someone else: either way never to be signalled again. Everything it wrote before
    // it ended is in the pipe now; whatever a helper it left behind writes later is not its answer.
    pid = 0;
    stopTimer();
    readAvailableAnswer();
    closeAnswerPipe();

    auto callback = std::move (onFinished);
    const auto bytes = std::move (answer);

    if (callback)
        callback (bytes);
}

void ExternalDialogProcess::readAvailableAnswer()
{
    char buffer[4096];

    for (size_t total = 0; answerPipe >= 0 && total < maxReadPerPoll;)
    {
        const auto got = ::read (answerPipe, buffer, sizeof (buffer));

        if (got > 0)
        {
            answer.append (buffer, static_cast<size_t> (got));
            total += static_cast<size_t> (got);
        }
        else if (got < 0 && errno == EINTR)
            continue;
        else
            return;
    }
}

void ExternalDialogProcess::closeAnswerPipe()
{
    if (answerPipe >= 0)
        ::close (answerPipe);

    answerPipe = -1;
}
} // namespace platform
