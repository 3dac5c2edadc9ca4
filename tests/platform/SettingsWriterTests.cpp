#include "ChildProcesses.h"
#include "FifoWatchdog.h"
#include "FileSizeLimit.h"
#include "LockHoldingProcess.h"
#include "TempHome.h"

#include "platform/SettingsFile.h"
#include "platform/SettingsFileLock.h"
#include "platform/SettingsWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// ThreadSanitizer cannot follow a thread started in a child forked from a process with threads.
#if defined(__SANITIZE_THREAD__)
#define TZ_TEST_THREAD_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TZ_TEST_THREAD_SANITIZED 1
#endif
#endif

namespace
{
using namespace std::chrono_literals;

const char* const settingsNames[] = {"plugin-preferences", "theme-settings", "artist-settings"};

// Long enough for a loaded two-core machine running the sanitizers to start a program and see it through.
constexpr auto programBound = 30s;

// How long another process holds the lock once the host is about to end: ample for the host to reach its end.
constexpr auto heldWhileEnding = 300ms;

class SettingsWriterTest : public tz_test::TempHomeTest
{
protected:
    juce::File settingsPath (const char* name) const
    {
        return userMakerFolder().getChildFile (juce::String (name) + ".xml");
    }

    static juce::File lockOf (const juce::File& file) { return platform::SettingsFileLock::getLockFile (file); }

    static bool save (const juce::File& file, const juce::String& key, const juce::String& value)
    {
        platform::SettingsFile settings (file);
        settings.setValue (key, value);
        return settings.saveIfNeeded();
    }

    static juce::String stored (const juce::File& file, const juce::String& key)
    {
        const auto values = platform::SettingsFile::readFile (file).values;
        const auto found = values.find (key);
        return found != values.end() ? found->second : "(none)";
    }

    // Writes the changes this process still holds, so that none is left for the next test.
    void TearDown() override
    {
        EXPECT_TRUE (platform::SettingsWriter::flush (platform::SettingsWriter::exitFlushTimeoutMs));
        TempHomeTest::TearDown();
    }
};

// A test program started as another process, waited for within a bound. Its output goes to a file rather than to the
// test's, so that a process it leaves behind never holds the test runner's pipes.
class Program
{
public:
    Program (const std::vector<std::string>& arguments, const juce::File& outputFile) : output (outputFile)
    {
        std::vector<char*> argv;
        for (const auto& argument : arguments)
            argv.push_back (const_cast<char*> (argument.c_str()));
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        const auto path = output.getFullPathName().toStdString();
        if (::posix_spawn_file_actions_init (&actions) != 0)
            return;
        if (::posix_spawn_file_actions_addopen (&actions, 1, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600) != 0 ||
            ::posix_spawn_file_actions_adddup2 (&actions, 1, 2) != 0 ||
            ::posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        ::posix_spawn_file_actions_destroy (&actions);
    }

    ~Program()
    {
        if (pid > 0 && !status.has_value())
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
    }

    /** The status waitpid gives once it ended within the bound; none when it did not. */
    std::optional<int> waitForEnd (std::chrono::milliseconds bound = programBound)
    {
        tz_test::waitUntil (
            [this]
            {
                int result = 0;
                if (pid > 0 && !status.has_value() && ::waitpid (pid, &result, WNOHANG) == pid)
                    status = result;
                return status.has_value();
            },
            bound);
        return status;
    }

    bool started() const { return pid > 0; }

    /** How it ended, with what it wrote. */
    std::string describeEnd()
    {
        const auto ended = waitForEnd (std::chrono::milliseconds (0));
        std::string text = "still running";
        if (ended.has_value() && WIFSIGNALED (*ended))
            text = "killed by signal " + std::to_string (WTERMSIG (*ended));
        else if (ended.has_value())
            text = "exit status " + std::to_string (WEXITSTATUS (*ended));
        return text + "; its output:\n" + output.loadFileAsString().toStdString();
    }

    /** True when it ended within the bound with exit status 0. */
    bool endsWell()
    {
        const auto ended = waitForEnd();
        return ended.has_value() && WIFEXITED (*ended) && WEXITSTATUS (*ended) == 0;
    }

private:
    juce::File output;
    pid_t pid = -1;
    std::optional<int> status;
};

// What a report of the host program holds, once it is there; none when the program ended first or the bound passed.
std::optional<juce::String> awaitReport (const juce::File& report, Program& program)
{
    const auto end = std::chrono::steady_clock::now() + programBound;
    while (!report.existsAsFile())
    {
        if (std::chrono::steady_clock::now() > end || program.waitForEnd (1ms).has_value())
            return report.existsAsFile() ? std::optional (report.loadFileAsString()) : std::nullopt;
    }
    return report.loadFileAsString();
}

struct EndingCase
{
    const char* way;
    bool shutsJuceDown;

    friend void PrintTo (const EndingCase& c, std::ostream* os) { *os << c.way; }
};

class SettingsWriterEndingTest : public SettingsWriterTest, public ::testing::WithParamInterface<EndingCase>
{
};

TEST_P (SettingsWriterEndingTest, AHostThatEndsWhileAChangeWaitsForTheLockEndsWellAndTheChangeIsWritten)
{
    // The host's message thread hands its change on, since another process holds the lock; the lock comes free only
    // once the host is ending. JUCE's shutdown, which a plug-in's last instance runs on the host's thread, must not
    // wait for it, and the writer must neither crash on JUCE objects that the end destroyed nor lose the change.
    const auto& c = GetParam();
    const auto path = settingsPath ("plugin-preferences");
    ASSERT_TRUE (userMakerFolder().createDirectory().wasOk());
    tz_test::LockHoldingProcess other (juce::Array<juce::File>{lockOf (path)});
    ASSERT_TRUE (other.isHolding());

    const auto report = root.getChildFile ("report");
    Program host (
        {TZ_SETTINGS_WRITER_HOST, c.way, path.getFullPathName().toStdString(), report.getFullPathName().toStdString()},
        root.getChildFile ("output"));
    ASSERT_TRUE (host.started());
    const auto shutdownMs = awaitReport (report.withFileExtension ("waiting"), host);
    ASSERT_TRUE (shutdownMs.has_value()) << "the change did not wait for the lock: " << host.describeEnd();
    if (c.shutsJuceDown)
    {
        EXPECT_LT (shutdownMs->getIntValue(), 200) << "JUCE's shutdown waited for the lock";
    }

    ASSERT_TRUE (other.releaseAfter (heldWhileEnding));
    EXPECT_TRUE (host.endsWell()) << host.describeEnd();
    EXPECT_EQ (stored (path, "host"), "saved");
}

INSTANTIATE_TEST_SUITE_P (Ways, SettingsWriterEndingTest,
                          ::testing::Values (EndingCase{"exit", false}, EndingCase{"return", false},
                                             EndingCase{"shutdown-exit", true}, EndingCase{"shutdown-live", true}),
                          [] (const auto& test)
                          { return juce::String (test.param.way).replace ("-", "_").toStdString(); });

TEST_F (SettingsWriterTest, AHostThatExitsWhileTheLockStaysHeldWaitsOnceWithinTheBound)
{
    const auto path = settingsPath ("plugin-preferences");
    ASSERT_TRUE (userMakerFolder().createDirectory().wasOk());
    const tz_test::LockHoldingProcess other (juce::Array<juce::File>{lockOf (path)});
    ASSERT_TRUE (other.isHolding());

    const auto report = root.getChildFile ("report");
    Program host ({TZ_SETTINGS_WRITER_HOST, "shutdown-exit", path.getFullPathName().toStdString(),
                   report.getFullPathName().toStdString()},
                  root.getChildFile ("output"));
    ASSERT_TRUE (host.started());
    const auto shutdownMs = awaitReport (report.withFileExtension ("waiting"), host);
    ASSERT_TRUE (shutdownMs.has_value()) << host.describeEnd();
    EXPECT_LT (shutdownMs->getIntValue(), 200) << "JUCE's shutdown waited for the lock";

    const auto exitStart = std::chrono::steady_clock::now();
    EXPECT_TRUE (host.endsWell()) << host.describeEnd();
    const auto exitMs =
        std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - exitStart).count();
    EXPECT_LT (exitMs, platform::SettingsWriter::exitFlushTimeoutMs + 2500) << "exit waited more than once";
    EXPECT_EQ (stored (path, "host"), "(none)");
}

TEST_F (SettingsWriterTest, AForkedChildEndsAtOnceAndWritesWhatItSaves)
{
    // A plug-in scanner forks without exec while the parent's change waits for the lock: a child that saves nothing
    // ends at once, and one that saves has its change written once the lock is free.
#ifdef TZ_TEST_THREAD_SANITIZED
    GTEST_SKIP() << "ThreadSanitizer does not support threads started after a fork of a process with threads";
#endif
    const auto path = settingsPath ("plugin-preferences");
    ASSERT_TRUE (userMakerFolder().createDirectory().wasOk());
    tz_test::LockHoldingProcess other (juce::Array<juce::File>{lockOf (path)});
    ASSERT_TRUE (other.isHolding());

    const auto report = root.getChildFile ("report");
    Program host (
        {TZ_SETTINGS_WRITER_HOST, "fork", path.getFullPathName().toStdString(), report.getFullPathName().toStdString()},
        root.getChildFile ("output"));
    ASSERT_TRUE (host.started());
    ASSERT_TRUE (awaitReport (report.withFileExtension ("waiting"), host).has_value())
        << "the child's change did not wait for the lock: " << host.describeEnd();
    ASSERT_TRUE (other.releaseAfter (heldWhileEnding));

    EXPECT_TRUE (host.endsWell()) << host.describeEnd();
    const auto children =
        juce::StringArray::fromTokens (report.withFileExtension ("children").loadFileAsString(), false);
    ASSERT_EQ (children.size(), 2) << children.joinIntoString (" ");
    EXPECT_LT (children[0].getIntValue(), 2500) << "the child that saved nothing waited at its end";
    EXPECT_EQ (children[1], "0") << "the saving child's status";
    EXPECT_EQ (stored (path, "host"), "saved");
    EXPECT_EQ (stored (path, "child"), "saved");
}

TEST_F (SettingsWriterTest, EverySaveThatReturnedTrueReadsBackAtOnceAndIsInTheFile)
{
    // Threads of one process save their own keys of the three files over and over, each save waiting for the lock
    // itself; a writer settling late used to take a newer save's changes for its own once a file's pending entry had
    // been made again.
    constexpr int threads = 7;
    constexpr int rounds = 160;
    std::atomic<int> stale{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> savers;
    for (int t = 0; t < threads; ++t)
        savers.emplace_back (
            [&, t]
            {
                const auto key = "thread" + juce::String (t);
                for (int round = 0; round < rounds; ++round)
                {
                    const auto path = settingsPath (settingsNames[round % 3]);
                    if (!save (path, key, juce::String (round)))
                        ++failed;
                    else if (platform::SettingsFile (path, platform::SettingsFile::Use::read).getValue (key) !=
                             juce::String (round))
                        ++stale;
                }
            });
    for (auto& saver : savers)
        saver.join();

    EXPECT_EQ (failed.load(), 0);
    EXPECT_EQ (stale.load(), 0) << "saves that returned true read back an older value";
    for (int t = 0; t < threads; ++t)
        for (int file = 0; file < 3; ++file)
        {
            const auto last = rounds - 1 - (rounds - 1 - file) % 3;
            EXPECT_EQ (stored (settingsPath (settingsNames[file]), "thread" + juce::String (t)), juce::String (last))
                << settingsNames[file];
        }
}

TEST_F (SettingsWriterTest, EachFilesChangeIsWrittenAsSoonAsItsOwnLockIsFree)
{
    const auto artist = settingsPath ("artist-settings");
    const auto preferences = settingsPath ("plugin-preferences");
    ASSERT_TRUE (userMakerFolder().createDirectory().wasOk());
    tz_test::LockHoldingProcess artistHolder (juce::Array<juce::File>{lockOf (artist)});
    tz_test::LockHoldingProcess preferencesHolder (juce::Array<juce::File>{lockOf (preferences)});
    ASSERT_TRUE (artistHolder.isHolding() && preferencesHolder.isHolding());

    ASSERT_TRUE (save (artist, "artistName", "Joe"));
    ASSERT_TRUE (save (preferences, "uiScale", "1.5"));
    preferencesHolder.waitUntilReleased();

    EXPECT_TRUE (tz_test::waitUntil ([&] { return stored (preferences, "uiScale") == "1.5"; }, 3s))
        << "the preferences waited for the artist file's lock";
    EXPECT_EQ (stored (artist, "artistName"), "(none)");

    artistHolder.waitUntilReleased();
    EXPECT_TRUE (platform::SettingsWriter::flush (platform::SettingsWriter::exitFlushTimeoutMs));
    EXPECT_EQ (stored (artist, "artistName"), "Joe");
}

TEST_F (SettingsWriterTest, AChangeThatFailedToWriteStaysPendingAndIsWrittenOnceItCan)
{
    // 600 characters outside ASCII, each written as a character reference: about 5 KB of file where the file-size
    // limit, standing in for a full disk, leaves room for 4 KiB.
    const auto longName = juce::String::repeatedString (juce::String::fromUTF8 ("\xe6\x9d\xb1"), 600);
    const auto path = settingsPath ("artist-settings");
    ASSERT_TRUE (save (path, "doNotAskAgain", "1"));
    const auto before = path.loadFileAsString();

    std::optional<tz_test::LockHoldingProcess> other (std::in_place, juce::Array<juce::File>{lockOf (path)});
    ASSERT_TRUE (other->isHolding());
    ASSERT_TRUE (save (path, "artistName", longName));

    {
        const tz_test::FileSizeLimit full (4096);
        other.reset();
        EXPECT_FALSE (platform::SettingsWriter::flush (1000)) << "the change was settled though it was not written";
        EXPECT_TRUE (path.loadFileAsString() == before) << "the file changed";
        EXPECT_TRUE (platform::SettingsFile (path, platform::SettingsFile::Use::read).getValue ("artistName") ==
                     longName)
            << "reads in the process went back to the old value";
    }

    EXPECT_TRUE (platform::SettingsWriter::flush (platform::SettingsWriter::exitFlushTimeoutMs));
    EXPECT_TRUE (stored (path, "artistName") == longName) << "the change was not written once there was room";
    EXPECT_EQ (stored (path, "doNotAskAgain"), "1");
}

TEST_F (SettingsWriterTest, AnUnreadableFileIsKeptUnderAFreeNameWhereItsUsualNameIsTaken)
{
    const auto path = settingsPath ("artist-settings");
    const auto usualKept = path.getSiblingFile (path.getFileName() + ".unreadable");
    const juce::String unreadable ("<PROPERTIES><VALUE name=\"artistName\" val=\"Joe\"/>");

    for (const auto onMessageThread : {true, false})
    {
        SCOPED_TRACE (onMessageThread ? "on the message thread" : "on another thread");
        userMakerFolder().deleteRecursively();
        ASSERT_TRUE (usualKept.getChildFile ("inside").create().wasOk());
        ASSERT_TRUE (path.replaceWithText (unreadable));

        bool saved = false;
        if (onMessageThread)
            saved = save (path, "doNotAskAgain", "1");
        else
            std::thread ([&] { saved = save (path, "doNotAskAgain", "1"); }).join();

        EXPECT_TRUE (saved);
        EXPECT_EQ (stored (path, "doNotAskAgain"), "1");
        juce::StringArray keptAs;
        for (const auto& entry : userMakerFolder().findChildFiles (juce::File::findFiles, false, "*.unreadable*"))
            if (entry.loadFileAsString() == unreadable)
                keptAs.add (entry.getFileName());
        EXPECT_EQ (keptAs.size(), 1) << "the old bytes are not kept beside the file";
        EXPECT_TRUE (usualKept.getChildFile ("inside").existsAsFile());
    }
}

TEST_F (SettingsWriterTest, SpareLockFilesThatAnInterruptedReplacementLeftAreRemovedByTheNextSave)
{
    // A save killed while it replaced a lock file that was not the user's own leaves its spare, or what the exchange
    // put there, under the spare's name.
    const auto path = settingsPath ("plugin-preferences");
    ASSERT_TRUE (save (path, "before", "1"));
    const auto spare = [&] (const char* suffix)
    { return userMakerFolder().getChildFile (".plugin-preferences.xml.lock." + juce::String (suffix) + ".new"); };

    ASSERT_TRUE (spare ("0123456789abcdef").replaceWithText (""));
    ASSERT_TRUE (spare ("fedcba9876543210").createDirectory().wasOk());
    ASSERT_TRUE (tz_test::makeFifo (spare ("00000000000000ab")));
    ASSERT_TRUE (root.getChildFile ("elsewhere").replaceWithText ("kept"));
    ASSERT_TRUE (root.getChildFile ("elsewhere").createSymbolicLink (spare ("00000000000000cd"), true));
    const juce::StringArray others{".plugin-preferences.xml.lock.new", ".theme-settings.xml.lock.0123456789abcdef.new",
                                   ".plugin-preferences.xml.lock.0123456789abcde.new"};
    for (const auto& name : others)
        ASSERT_TRUE (userMakerFolder().getChildFile (name).replaceWithText (""));
    // One that a replacement at work holds.
    const tz_test::LockHoldingProcess atWork (juce::Array<juce::File>{spare ("00000000000000ef")});
    ASSERT_TRUE (atWork.isHolding());

    ASSERT_TRUE (save (path, "after", "1"));

    juce::StringArray left;
    for (const auto& entry : userMakerFolder().findChildFiles (juce::File::findFilesAndDirectories, false, ".*.new"))
        left.add (entry.getFileName());
    auto expected = others;
    expected.add (spare ("00000000000000ef").getFileName());
    left.sort (false);
    expected.sort (false);
    EXPECT_EQ (left.joinIntoString (", "), expected.joinIntoString (", "));
    EXPECT_EQ (root.getChildFile ("elsewhere").loadFileAsString(), "kept");
}
} // namespace
