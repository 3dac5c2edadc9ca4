#include "platform/ExternalDialogProcess.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

extern char** environ;

namespace platform
{
namespace
{
// How often the message thread looks at a running dialog program.
constexpr int pollIntervalMs = 100;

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
} // namespace

ExternalDialogProcess::~ExternalDialogProcess()
{
    stopTimer();
    program.release(); // killed if it still runs
    closeAnswerPipe();
}

bool ExternalDialogProcess::start (const Launch& launch,
                                   std::function<void (const std::optional<juce::MemoryBlock>&)> callback)
{
    jassert (!program.isHeld() && answerPipe < 0);

    int ends[2] = {-1, -1};
    if (::pipe2 (ends, O_CLOEXEC) != 0)
        return false;

    std::vector<std::string> arguments;
    for (const auto& argument : launch.arguments)
        arguments.push_back (argument.toStdString());

    program = framework::ChildProgram::start (
        {launch.program.getFullPathName().toStdString(), arguments, environmentWith (launch.environment),
         launch.workingDirectory.getFullPathName().toStdString(), ends[1], false});
    ::close (ends[1]);

    if (!program.isHeld() || ::fcntl (ends[0], F_SETFL, O_NONBLOCK) != 0)
    {
        ::close (ends[0]);
        program.release();
        return false;
    }

    answerPipe = ends[0];
    onFinished = std::move (callback);
    startTimer (pollIntervalMs);
    return true;
}

juce::File ExternalDialogProcess::findInPath (const juce::String& name)
{
    const auto found = framework::ChildProgram::findInPath (name.toStdString());
    return found.has_value() ? juce::File (juce::String::fromUTF8 (found->data(), static_cast<int> (found->size())))
                             : juce::File();
}

void ExternalDialogProcess::timerCallback()
{
    if (!readAvailableAnswer())
        finish (false);
    else if (program.hasEnded())
        finish (readAvailableAnswer()); // all it wrote before it ended; not what a helper it left writes later
}

void ExternalDialogProcess::finish (bool answerTaken)
{
    stopTimer();
    program.release(); // reaped, or (an answer too long) killed before it can see its answer go unread
    closeAnswerPipe();

    auto callback = std::move (onFinished);
    const auto bytes = std::move (answer);

    if (callback)
        callback (answerTaken ? std::optional<juce::MemoryBlock> (bytes) : std::nullopt);
}

bool ExternalDialogProcess::readAvailableAnswer()
{
    char buffer[4096];

    while (answerPipe >= 0)
    {
        // One byte past the longest answer tells that it is longer.
        const auto room = maxAnswerBytes + 1 - answer.getSize();
        const auto got = ::read (answerPipe, buffer, std::min (sizeof (buffer), room));

        if (got > 0)
        {
            answer.append (buffer, static_cast<size_t> (got));
            if (answer.getSize() > maxAnswerBytes)
                return false;
        }
        else if (got < 0 && errno == EINTR)
            continue;
        else
            break;
    }

    return true;
}

void ExternalDialogProcess::closeAnswerPipe()
{
    if (answerPipe >= 0)
        ::close (answerPipe);

    answerPipe = -1;
}
} // namespace platform
