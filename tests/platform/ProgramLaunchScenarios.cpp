// Sets scenes for the programs the plug-in starts that a test process cannot set for itself, each in a process of
// its own, and says what went wrong:
//   limit program-output|dialog|browser <scratch folder>
//       at the user's process limit, with room for one more process or thread: a program whose output is read is
//       killed at its bound, an open dialog program is closed, a browser launcher is started; then the limit is
//       lifted and it happens again. Root ignores the limit, so the process first becomes a user of its own (an ID
//       nobody else has).
//   reused-pid ignore|reap <scratch folder>
//       in a PID namespace of its own, as a host that ignores SIGCHLD or reaps every child itself: the dialog program
//       answers and ends, and the host's next program takes its process ID before the dialog's answer is looked at.
// Exit status 0 when everything held; 1 with a line for each fault on standard output; 77 when this machine cannot
// set the scene (not root, no PID namespace).
#include "ChildProcesses.h"
#include "MessagePump.h"
#include "SignalLog.h"

#include "framework/process/ProgramOutput.h"
#include "platform/ExternalDialogProcess.h"
#include "platform/SafeUrlOpener.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include <dirent.h>
#include <grp.h>
#include <pthread.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
using namespace std::chrono_literals;

constexpr int cannotSetTheScene = 77;

int faults = 0;

void fault (const std::string& what)
{
    std::printf ("%s\n", what.c_str());
    std::fflush (stdout);
    ++faults;
}

int openDescriptors()
{
    int count = 0;
    if (auto* folder = ::opendir ("/proc/self/fd"))
    {
        while (const auto* entry = ::readdir (folder))
            count += entry->d_name[0] != '.' ? 1 : 0;
        ::closedir (folder);
    }
    return count - 1; // the folder's own
}

// No child of this process is left, running or a zombie.
bool noChildLeft()
{
    siginfo_t info{};
    return ::waitid (P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 && errno == ECHILD;
}

int threadsNow()
{
    std::ifstream status ("/proc/self/status");
    for (std::string line; std::getline (status, line);)
        if (line.rfind ("Threads:", 0) == 0)
            return std::atoi (line.c_str() + 8);
    return 0;
}

void* waitForPipe (void* readEnd)
{
    char byte = 0;
    [[maybe_unused]] const auto got = ::read (*static_cast<int*> (readEnd), &byte, 1);
    return nullptr;
}

// True when, with one slot left, a first thread starts and a second does not.
bool oneSlotIsLeft()
{
    int ends[2] = {-1, -1};
    if (::pipe (ends) != 0)
        return false;
    pthread_t first{}, second{};
    const auto firstStarted = ::pthread_create (&first, nullptr, &waitForPipe, &ends[0]) == 0;
    const auto secondStarted = ::pthread_create (&second, nullptr, &waitForPipe, &ends[0]) == 0;
    ::close (ends[1]);
    if (firstStarted)
        ::pthread_join (first, nullptr);
    if (secondStarted)
        ::pthread_join (second, nullptr);
    ::close (ends[0]);
    return firstStarted && !secondStarted;
}

// Becomes a user nobody else is, with room for one more process or thread than this process has now.
bool leaveOneSlot()
{
    const auto id = static_cast<uid_t> (2000000000 + ::getpid());
    if (::geteuid() == 0 && (::setgroups (0, nullptr) != 0 || ::setgid (id) != 0 || ::setuid (id) != 0))
        return false;

    rlimit limit{};
    return ::geteuid() != 0 && ::getrlimit (RLIMIT_NPROC, &limit) == 0 &&
           static_cast<rlim_t> (threadsNow() + 1) <= limit.rlim_max &&
           (limit.rlim_cur = static_cast<rlim_t> (threadsNow() + 1), ::setrlimit (RLIMIT_NPROC, &limit) == 0) &&
           oneSlotIsLeft();
}

void liftLimit()
{
    rlimit limit{};
    ::getrlimit (RLIMIT_NPROC, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit (RLIMIT_NPROC, &limit);
}

const juce::String neverEnds ("/bin/sleep");

// What the host does that starts a program: `round` 0 at the limit, 1 once it is lifted.
bool startAndStop (const std::string& kind, const std::string& scratch, int round)
{
    if (kind == "program-output")
        return !framework::readProgramOutput ({neverEnds.toStdString(), "30"}, 100ms, 1024).has_value();

    if (kind == "dialog")
    {
        platform::ExternalDialogProcess dialog;
        const platform::ExternalDialogProcess::Launch launch{
            juce::File (neverEnds), {"sleep", "30"}, juce::File ("/"), {}};
        return dialog.start (launch, [] (const auto&) {}); // closed while it runs
    }

    if (kind == "browser")
    {
        ::setenv ("PATH", (scratch + "/bin").c_str(), 1);
        return platform::openUrlInBrowser ("https://x.example/" + juce::String (round));
    }

    return false;
}

int limitScene (const std::string& kind, const std::string& scratch)
{
    if (kind == "browser")
    {
        const auto bin = juce::File (scratch).getChildFile ("bin");
        if (!bin.createDirectory() ||
            !juce::File ("/bin/true").createSymbolicLink (bin.getChildFile ("xdg-open"), true))
            return cannotSetTheScene;
    }

    // The framework's timer thread runs before the limit, as in a host with an editor open.
    juce::MessageManager::getInstance();
    struct Idle : juce::Timer
    {
        void timerCallback() override {}
    } idle;
    idle.startTimer (60000);

    // The shared reaper, with whatever it keeps open for itself, exists before the count.
    framework::readProgramOutput ({neverEnds.toStdString(), "30"}, 1ms, 1024);
    if (!tz_test::waitUntil (noChildLeft, 10s))
        return cannotSetTheScene;

    const auto descriptors = openDescriptors();
    if (!leaveOneSlot())
        return cannotSetTheScene;

    if (!startAndStop (kind, scratch, 0))
        fault ("at the limit: the program did not start, or gave an answer");
    if (kind != "browser" && !noChildLeft())
        fault ("at the limit: the killed program was left a zombie");

    liftLimit();
    if (!startAndStop (kind, scratch, 1))
        fault ("after the limit: the program did not start, or gave an answer");
    if (!tz_test::waitUntil (noChildLeft, 10s))
        fault ("after the limit: a program was left a zombie (the reaper did not start again)");
    if (!tz_test::waitUntil ([descriptors] { return openDescriptors() == descriptors; }, 10s))
        fault ("descriptors left open: " + std::to_string (openDescriptors() - descriptors));

    idle.stopTimer();
    return faults == 0 ? 0 : 1;
}

// The host's own way with its children.
bool takeHostsWay (const std::string& mode)
{
    if (mode == "ignore")
        return std::signal (SIGCHLD, SIG_IGN) != SIG_ERR;

    struct sigaction reapAll
    {
    };
    reapAll.sa_handler = [] (int)
    {
        const auto saved = errno;
        while (::waitpid (-1, nullptr, WNOHANG) > 0)
        {
        }
        errno = saved;
    };
    reapAll.sa_flags = SA_RESTART;
    return mode == "reap" && ::sigaction (SIGCHLD, &reapAll, nullptr) == 0;
}

std::string textOf (const juce::MemoryBlock& bytes)
{
    return bytes.toString().toStdString();
}

std::string textOf (const std::optional<juce::MemoryBlock>& bytes)
{
    return bytes.has_value() ? textOf (*bytes) : "(refused)";
}

pid_t readPid (const std::string& path)
{
    std::ifstream in (path);
    int pid = 0;
    in >> pid;
    return static_cast<pid_t> (pid);
}

// Still running, this process's child: looked at without reaping (this /proc shows the namespace outside).
bool runs (pid_t pid)
{
    siginfo_t info{};
    return ::waitid (P_PID, static_cast<id_t> (pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

// As the first process of a PID namespace of its own.
int reusedPidScene (const std::string& mode, const std::string& scratch)
{
    if (!takeHostsWay (mode))
        return cannotSetTheScene;

    juce::MessageManager::getInstance();
    const auto pidFile = scratch + "/dialog.pid";
    const juce::String script ("echo $$ > \"$0.part\" && mv \"$0.part\" \"$0\" && echo /chosen/curve.tfunc");
    const platform::ExternalDialogProcess::Launch launch{
        juce::File ("/bin/sh"), {"sh", "-c", script, pidFile}, juce::File ("/"), {}};

    auto answered = false;
    std::string answer;
    std::size_t signalsBeforeClosing = 0;
    {
        platform::ExternalDialogProcess dialog;
        const auto started = dialog.start (launch,
                                           [&] (const auto& bytes)
                                           {
                                               answered = true;
                                               answer = textOf (bytes);
                                           });
        if (!started)
        {
            fault ("the dialog program did not start");
            return 1;
        }

        // The program answers and ends, and the kernel or the host reaps it, before the dialog looks again.
        pid_t dialogPid = 0;
        if (!tz_test::waitUntil ([&] { return (dialogPid = readPid (pidFile)) > 0 && tz_test::isReaped (dialogPid); },
                                 10s))
        {
            fault ("the dialog program was not reaped by the host");
            return 1;
        }

        // The host's next program takes its ID.
        std::ofstream ("/proc/sys/kernel/ns_last_pid") << (dialogPid - 1);
        pid_t hostsProgram = 0;
        char program[] = "sleep", seconds[] = "30";
        char* const argv[] = {program, seconds, nullptr};
        if (::posix_spawn (&hostsProgram, "/bin/sleep", nullptr, nullptr, argv, environ) != 0 ||
            hostsProgram != dialogPid)
            return cannotSetTheScene;

        if (!tz_test::pumpUntil ([&] { return answered; }, 3000))
            fault ("the answer never arrived while another program had the dialog's process ID");
        else if (answer != "/chosen/curve.tfunc\n")
            fault ("the answer was \"" + answer + "\"");

        signalsBeforeClosing = tz_test::signalsSentSoFar();
    }

    // The dialog closed: no signal went anywhere, and the host's program lives on.
    const auto hostsProgram = readPid (pidFile);
    if (!tz_test::signalsSentSince (signalsBeforeClosing).empty() || !runs (hostsProgram))
        fault ("closing the dialog signalled the host's own program, which had the dialog's process ID");
    ::kill (hostsProgram, SIGKILL);
    return faults == 0 ? 0 : 1;
}

// The exit status of the child, once it ended; 1 when a signal ended it.
int statusOf (pid_t child)
{
    int status = 0;
    while (::waitpid (child, &status, 0) < 0 && errno == EINTR)
    {
    }
    if (WIFSIGNALED (status))
        std::printf ("ended by signal %d\n", WTERMSIG (status));
    return WIFEXITED (status) ? WEXITSTATUS (status) : 1;
}

int inNamespaceOfItsOwn (const std::string& mode, const std::string& scratch)
{
    // A child makes the namespace, so that this process's own later children (a sanitizer's) stay in this one.
    const auto maker = ::fork();
    if (maker == 0)
    {
        if (::unshare (CLONE_NEWPID) != 0)
            std::_Exit (cannotSetTheScene);

        const auto first = ::fork();
        if (first == 0)
            std::_Exit (reusedPidScene (mode, scratch));
        std::_Exit (first < 0 ? cannotSetTheScene : statusOf (first));
    }

    return maker < 0 ? cannotSetTheScene : statusOf (maker);
}
} // namespace

int main (int argc, char** argv)
{
    ::alarm (60);
    const std::string scene = argc > 3 ? argv[1] : "";
    if (scene == "limit")
        return limitScene (argv[2], argv[3]);
    if (scene == "reused-pid")
        return inNamespaceOfItsOwn (argv[2], argv[3]);
    return 2;
}
