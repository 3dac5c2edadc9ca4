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
//   fork left-running <scratch folder>
//       as a plug-in scanner that forks without exec while the shared reaper's thread waits for a program left
//       running (a browser launcher) and the host holds another (an open dialog): a child that does nothing, then one
//       that lets go of its copy of the held program and kills a program of its own, each calling exit(); the parent's
//       programs stay the parent's, and its reaper reaps them as before.
// Exit status 0 when everything held; 1 with a line for each fault on standard output; 77 when this machine cannot
// set the scene (not root, no PID namespace, no fork, the reaper's thread never seen waiting).
#include "ChildProcesses.h"
#include "MessagePump.h"
#include "SignalLog.h"

#include "framework/process/ChildProgram.h"
#include "framework/process/ChildReaper.h"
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
#include <set>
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

// The user nobody else is that the scene becomes.
uid_t sceneUser()
{
    return static_cast<uid_t> (2000000000 + ::getpid());
}

// Becomes a user nobody else is, with room for one more process or thread than this process has now.
bool leaveOneSlot()
{
    const auto id = sceneUser();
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
bool startAndStop (const std::string& kind, const std::string& launcherFolder, int round)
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
        ::setenv ("PATH", launcherFolder.c_str(), 1);
        return platform::openUrlInBrowser ("https://x.example/" + juce::String (round));
    }

    return false;
}

// A folder of the system's temporary folder that the scene's user owns, holding a browser launcher that ends at once:
// the test's scratch folder may lie where only root can reach it (a build in a private folder).
std::optional<std::string> makeLauncherFolder()
{
    std::string folder = "/tmp/tz-launcher-XXXXXX";
    if (::mkdtemp (folder.data()) == nullptr)
        return std::nullopt;
    const auto link = folder + "/xdg-open";
    if (::symlink ("/bin/true", link.c_str()) != 0 || ::chown (folder.c_str(), sceneUser(), sceneUser()) != 0)
    {
        ::unlink (link.c_str());
        ::rmdir (folder.c_str());
        return std::nullopt;
    }
    return folder;
}

int limitScene (const std::string& kind)
{
    std::string launcherFolder;
    if (kind == "browser")
    {
        const auto folder = makeLauncherFolder();
        if (!folder.has_value())
            return cannotSetTheScene;
        launcherFolder = *folder;
    }
    // Removed by the scene's user, who owns it, whatever the scene finds.
    const struct RemoveLauncherFolder
    {
        const std::string& folder;
        bool made;
        ~RemoveLauncherFolder()
        {
            if (made)
            {
                ::unlink ((folder + "/xdg-open").c_str());
                ::rmdir (folder.c_str());
            }
        }
    } removeLauncherFolder{launcherFolder, kind == "browser"};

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

    if (!startAndStop (kind, launcherFolder, 0))
        fault ("at the limit: the program did not start, or gave an answer");
    if (kind != "browser" && !noChildLeft())
        fault ("at the limit: the killed program was left a zombie");

    liftLimit();
    if (!startAndStop (kind, launcherFolder, 1))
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

// The pipes this process holds, by the kernel's name of each ("pipe:[inode]").
std::set<std::string> pipesHeld()
{
    std::set<std::string> pipes;
    if (auto* folder = ::opendir ("/proc/self/fd"))
    {
        while (const auto* entry = ::readdir (folder))
        {
            char target[64] = {};
            const auto link = "/proc/self/fd/" + std::string (entry->d_name);
            if (entry->d_name[0] != '.' && ::readlink (link.c_str(), target, sizeof (target) - 1) > 0 &&
                std::string (target).rfind ("pipe:", 0) == 0)
                pipes.insert (target);
        }
        ::closedir (folder);
    }
    return pipes;
}

// The process that a process descriptor of this process names.
pid_t processOf (int pidfd)
{
    std::ifstream info ("/proc/self/fdinfo/" + std::to_string (pidfd));
    for (std::string line; std::getline (info, line);)
        if (line.rfind ("Pid:", 0) == 0)
            return static_cast<pid_t> (std::atoi (line.c_str() + 4));
    return 0;
}

// True when this process has another thread, and each waits in poll (system call 7 on x86-64).
bool otherThreadsWaitInPoll()
{
    auto others = 0;
    auto waiting = 0;
    if (auto* folder = ::opendir ("/proc/self/task"))
    {
        while (const auto* entry = ::readdir (folder))
        {
            if (entry->d_name[0] == '.' || std::atoi (entry->d_name) == ::getpid())
                continue;
            ++others;
            std::ifstream call ("/proc/self/task/" + std::string (entry->d_name) + "/syscall");
            std::string number;
            call >> number;
            waiting += number == "7" ? 1 : 0;
        }
        ::closedir (folder);
    }
    return others > 0 && waiting == others;
}

framework::ChildProgram startSleeping()
{
    return framework::ChildProgram::start ({"/bin/sleep", {"sleep", "30"}, std::nullopt, {}, -1, false});
}

// Waits at most `bound` for the child to end, and kills it past that; what went wrong, or nothing when it exited with
// status 0.
std::string endOfChild (pid_t child, std::chrono::milliseconds bound, long long& lifeMs)
{
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    const auto ended = tz_test::waitUntil ([&] { return ::waitpid (child, &status, WNOHANG) == child; }, bound);
    lifeMs = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start).count();
    if (!ended)
    {
        ::kill (child, SIGKILL);
        ::waitpid (child, &status, 0);
        return "did not end within " + std::to_string (bound.count()) + " ms of its fork";
    }
    if (WIFSIGNALED (status))
        return "was ended by signal " + std::to_string (WTERMSIG (status));
    return WEXITSTATUS (status) == 0 ? "" : "exited with status " + std::to_string (WEXITSTATUS (status));
}

// The child that lets go of the parent's held program and kills one of its own: what it finds wrong, as faults.
[[noreturn]] void killAndReapInChild (framework::ChildProgram& parentsHeld, pid_t parentsHeldPid,
                                      pid_t parentsLeftRunningPid, int parentsDescriptors,
                                      const std::set<std::string>& parentsPipes)
{
    parentsHeld.release();

    auto own = startSleeping();
    if (!own.isHeld())
        fault ("in the child: its own program did not start");
    own.release();

    if (!tz_test::waitUntil (noChildLeft, 3s))
        fault ("in the child: the program it killed was left a zombie");

    // Its own pidfd and wake-up pipe gone, it holds what the parent held before it started any program.
    if (!tz_test::waitUntil ([parentsDescriptors] { return openDescriptors() == parentsDescriptors; }, 3s))
        fault ("in the child: descriptors left open: " + std::to_string (openDescriptors() - parentsDescriptors));
    for (const auto& pipe : pipesHeld())
        if (parentsPipes.count (pipe) != 0)
            fault ("in the child: the parent's reaper's wake-up pipe is still open (" + pipe + ")");

    if (!tz_test::signalsSentTo (parentsHeldPid).empty() || !tz_test::signalsSentTo (parentsLeftRunningPid).empty())
        fault ("in the child: a program of the parent's was signalled");

    std::exit (faults == 0 ? 0 : 1);
}

int forkScene()
{
    // Whatever the reaper keeps open for itself exists before the count.
    const auto beforeReaper = pipesHeld();
    framework::ChildReaper::shared();
    std::set<std::string> reaperPipes;
    for (const auto& pipe : pipesHeld())
        if (beforeReaper.count (pipe) == 0)
            reaperPipes.insert (pipe);
    const auto descriptors = openDescriptors();

    auto held = startSleeping();
    auto leftRunning = startSleeping();
    if (!held.isHeld() || !leftRunning.isHeld())
        return cannotSetTheScene;
    const auto heldPid = processOf (held.getDescriptor());
    const auto leftRunningPid = processOf (leftRunning.getDescriptor());
    leftRunning.leaveRunning();

    if (!tz_test::waitUntil (otherThreadsWaitInPoll, 10s))
        return cannotSetTheScene;

    // Past this a child is taken to wait for something that never comes.
    constexpr std::chrono::milliseconds childBound = 10s;
    long long idleLife = 0, workingLife = 0;

    const auto idle = ::fork();
    if (idle == 0)
        std::exit (0);
    if (idle < 0)
        return cannotSetTheScene;
    if (const auto wrong = endOfChild (idle, childBound, idleLife); !wrong.empty())
        fault ("the child that did nothing " + wrong);

    const auto working = ::fork();
    if (working == 0)
        killAndReapInChild (held, heldPid, leftRunningPid, descriptors, reaperPipes);
    if (working < 0)
        return cannotSetTheScene;
    if (const auto wrong = endOfChild (working, childBound, workingLife); !wrong.empty())
        fault ("the child that killed a program " + wrong);

    std::fprintf (stderr, "children's ends after fork: %lld ms (idle), %lld ms (killed and reaped one)\n", idleLife,
                  workingLife);

    // The parent's programs are untouched, and its reaper reaps as before.
    if (!tz_test::isRunning (heldPid) || !tz_test::isRunning (leftRunningPid))
        fault ("a program of the parent's ended while its children ran");
    held.release();
    ::kill (leftRunningPid, SIGTERM);
    if (!tz_test::waitUntil ([descriptors] { return noChildLeft() && openDescriptors() == descriptors; }, 10s))
        fault ("the parent's reaper left a zombie or a descriptor after the fork");

    return faults == 0 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    ::alarm (60);
    const std::string scene = argc > 3 ? argv[1] : "";
    if (scene == "limit")
        return limitScene (argv[2]);
    if (scene == "reused-pid")
        return inNamespaceOfItsOwn (argv[2], argv[3]);
    if (scene == "fork")
        return forkScene();
    return 2;
}
