#include "platform/ExternalDialogProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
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

/** Reaps killed dialog programs on a thread of its own, which ends when none is left; the library's unloading waits
    for the last. */
class BackgroundReaper
{
public:
    ~BackgroundReaper()
    {
        std::unique_lock lock (mutex);
        auto last = std::move (worker);
        lock.unlock();

        if (last.joinable())
            last.join();
    }

    void reap (pid_t pid)
    {
        const std::scoped_lock lock (mutex);
        pending.push_back (pid);

        if (running)
            return;

        // The previous thread has taken nothing since it cleared `running`: it is ending, if not gone.
        if (worker.joinable())
            worker.join();

        running = true;
        worker = std::thread ([this] { run(); });
    }

private:
    void run()
    {
        for (;;)
        {
            pid_t pid = 0;
            {
                const std::scoped_lock lock (mutex);
                if (pending.empty())
                {
                    running = false;
                    return;
                }
                pid = pending.back();
                pending.pop_back();
            }

            int status = 0;
            while (::waitpid (pid, &status, 0) < 0 && errno == EINTR)
            {
            }
        }
    }

    std::mutex mutex;
    std::vector<pid_t> pending;
    bool running = false;
    std::thread worker;
};

BackgroundReaper& backgroundReaper()
{
    static BackgroundReaper reaper;
    return reaper;
}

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

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init (&actions) != 0)
        return 0;

    // The pipe first, in case it took one of the three standard numbers; then nothing else of this process.
    const auto prepared = posix_spawn_file_actions_adddup2 (&actions, answerWriteEnd, STDOUT_FILENO) == 0 &&
                          posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0 &&
                          posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0) == 0 &&
                          posix_spawn_file_actions_addclosefrom_np (&actions, STDERR_FILENO + 1) == 0 &&
                          posix_spawn_file_actions_addchdir_np (&actions, directory.c_str()) == 0;

    pid_t pid = 0;
    const auto spawned =
        prepared && posix_spawn (&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy (&actions);
    return spawned ? pid : 0;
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
    backgroundReaper().reap (pid);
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
            backgroundReaper().reap (child);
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
