/*
 * Tests the link opener. `isSafeWebUrl` decides which texts count as plain https links.
 * `openUrlInBrowser` passes only those to the launcher installed with `setUrlLauncher`, and on
 * Linux the default launcher runs an `xdg-open` found on PATH. The Linux tests use
 * `LauncherFolder` to put a script named `xdg-open` first on PATH, then pump the message loop
 * until that script's record file appears. Each assertion then checks what the launched process
 * really got: its arguments, its open descriptors, which PATH folder it came from, and whether its
 * parent reaped it.
 */
#include "ChildProcesses.h"
#include "MessagePump.h"

#include "platform/SafeUrlOpener.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace
{
TEST (SafeUrlOpener, OnlyPlainHttpsLinksAreSafe)
{
    // Each row pairs a text with whether it must be accepted. The rejected rows cover an uppercase
    // or other scheme, a missing host, white space, quotes, backslash, backtick, the C0 and C1
    // controls, Unicode space and line separators, and raw non-ASCII. The accepted rows show that
    // query, fragment, `$` and percent-encoded bytes still pass.
    const std::pair<juce::String, bool> cases[] = {
        {"https://dl.quillmere.example/tz-1.2.0.exe", true},
        {"https://dl.quillmere.example/get?v=1.2&os=win#top", true},
        {"https://dl.quillmere.example/$(id)", true}, // harmless once no shell reads it
        {"http://dl.quillmere.example/tz.exe", false},
        {"HTTPS://dl.quillmere.example/", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"//dl.quillmere.example/", false},
        {"https://", false},
        {"https:///path", false},
        {"", false},
        {"https://x.example/a b", false},
        {"https://x.example/a\tb", false},
        {"https://x.example/a\"b", false},
        {"https://x.example/a'b", false},
        {"https://x.example/a`id`", false},
        {"https://x.example/a\\b", false},
        {"https://x.example/a\nb", false},
        {"https://x.example/a" + juce::String::charToString (0x7f), false},
        {"https://x.example/a" + juce::String::charToString (0x85), false},
        {"https://x.example/a" + juce::String::charToString (0x00a0), false},
        {"https://x.example/a" + juce::String::charToString (0x2028), false},
        {"https://x.example/" + juce::String::charToString (0x00e9), false}, // non-ASCII must come percent-encoded
        {"https://x.example/%C3%A9", true},
    };

    // Streaming the link into the failure message shows which row failed, since every row is
    // checked in the one loop.
    for (const auto& [url, safe] : cases)
        EXPECT_EQ (platform::isSafeWebUrl (url), safe) << url.toStdString();
}

// With a recording launcher installed, only accepted links reach it. A refused link makes
// `openUrlInBrowser` return false without a call, so the array must end up holding exactly the
// first link.
TEST (SafeUrlOpener, TheSeamSeesOnlySafeLinks)
{
    juce::StringArray launched;
    // The lambda captures the local array by reference, so it must not outlive this test.
    platform::setUrlLauncher (
        [&launched] (const juce::String& url)
        {
            launched.add (url);
            return true;
        });

    EXPECT_TRUE (platform::openUrlInBrowser ("https://dl.quillmere.example/tz.exe"));
    // The quote and `;` in the path would split a shell command line, so the check refuses the
    // link before any launcher runs.
    EXPECT_FALSE (platform::openUrlInBrowser ("https://x.example/\"; touch /tmp/owned; \""));
    EXPECT_FALSE (platform::openUrlInBrowser ("http://x.example/"));
    // Clearing the launcher before the test's locals go out of scope leaves no lambda holding a
    // reference to `launched`.
    platform::setUrlLauncher ({});

    EXPECT_EQ (launched, juce::StringArray ("https://dl.quillmere.example/tz.exe"));
}

#if JUCE_LINUX
/** A folder put first on PATH while it exists, where a stand-in for "xdg-open" goes. */
class LauncherFolder
{
public:
    // `createTempFile` only picks an unused path, so the folder is created here. Prepending it
    // puts it ahead of every other PATH entry, so the `xdg-open` written into it is the first one
    // found.
    LauncherFolder()
    {
        EXPECT_TRUE (folder.createDirectory().wasOk());
        setenv ("PATH", (folder.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    }

    // PATH is restored before the folder is deleted, so nothing run afterwards looks in a folder
    // that no longer exists.
    ~LauncherFolder()
    {
        setenv ("PATH", oldPath.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    /** Where the stand-in goes. */
    juce::File getLauncher() const { return folder.getChildFile ("xdg-open"); }

    // Public so tests can write their record files beside the launcher and have them deleted with
    // it.
    const juce::File folder = juce::File::createTempFile ("tz-url-opener");

private:
    // Members are initialised before the constructor body runs, so this holds PATH as it was
    // before the folder was prepended.
    const juce::String oldPath{std::getenv ("PATH")};
};

// The system launcher runs "xdg-open" found on PATH; a stand-in records what it receives. A shell would have
// expanded the $(...) and created the marker file.
TEST (SafeUrlOpener, LinuxLauncherPassesTheLinkAsOneArgumentWithoutAShell)
{
    LauncherFolder launchers;
    const auto record = launchers.folder.getChildFile ("argv.txt").getFullPathName();
    const auto marker = launchers.folder.getChildFile ("marker");
    // The script writes the argument count and then each argument, each followed by `|`. It writes
    // to a `.tmp` file and renames it, so the pump never sees a half-written record.
    const auto script = juce::StringArray ("#!/bin/sh", "printf '%s|' \"$#\" \"$@\" > \"" + record + ".tmp\"",
                                           "mv \"" + record + ".tmp\" \"" + record + "\"")
                            .joinIntoString ("\n");
    ASSERT_TRUE (launchers.getLauncher().replaceWithText (script + "\n", false, false, "\n"));
    ASSERT_TRUE (launchers.getLauncher().setExecutePermission (true));

    // `${IFS}` takes the place of a space, which the check would refuse. A shell would run the
    // `$(touch …)` and split the command at `&` and `;`.
    const auto url = "https://x.example/$(touch${IFS}" + marker.getFullPathName() + ")?a=1&b=2;c";
    // Asserting acceptance first makes sure any failure below comes from the launcher and not from
    // the check.
    ASSERT_TRUE (platform::isSafeWebUrl (url)) << url;
    ASSERT_TRUE (platform::openUrlInBrowser (url));
    ASSERT_TRUE (tz_test::pumpUntil ([&] { return juce::File (record).existsAsFile(); }, 10000));
    // One argument equal to the whole link reads as "1|<link>|". A split at `&` or `;` would give
    // a count of 2 or more.
    EXPECT_EQ (juce::File (record).loadFileAsString(), "1|" + url + "|");
    EXPECT_FALSE (marker.exists());
}

// A browser launcher that ended is reaped then, not left a zombie until the next link opens.
TEST (SafeUrlOpener, AnEndedLauncherIsReapedWithoutAnotherLaunch)
{
    LauncherFolder launchers;
    const auto record = launchers.folder.getChildFile ("pid.txt").getFullPathName();
    const auto script = "#!/bin/sh\necho $$ > \"" + record + ".tmp\"\nmv \"" + record + ".tmp\" \"" + record + "\"\n";
    ASSERT_TRUE (launchers.getLauncher().replaceWithText (script, false, false, "\n"));
    ASSERT_TRUE (launchers.getLauncher().setExecutePermission (true));

    ASSERT_TRUE (platform::openUrlInBrowser ("https://x.example/"));
    ASSERT_TRUE (tz_test::pumpUntil ([&] { return juce::File (record).existsAsFile(); }, 10000));
    const auto pid = static_cast<pid_t> (std::stoi (juce::File (record).loadFileAsString().toStdString()));
    ASSERT_GT (pid, 0);

    // The script exits straight after writing its PID, and no further link is opened. So the child
    // can stop being a zombie only if the opener waits on it by itself.
    EXPECT_TRUE (tz_test::pumpUntil ([pid] { return tz_test::isReaped (pid); })) << "the ended launcher is a zombie";
}

// PATH's empty and relative entries name the host's working folder (a project or download folder) or folders in it:
// an xdg-open there never runs, only the one in PATH's absolute folder after them.
TEST (SafeUrlOpener, OnlyAbsoluteFoldersOfPathAreSearched)
{
    LauncherFolder launchers;
    const auto record = launchers.folder.getChildFile ("ran.txt");
    const auto work = launchers.folder.getChildFile ("work");
    const auto planted = work.getChildFile ("planted.txt");
    const auto writer = [] (const juce::File& file)
    { return "#!/bin/sh\necho ran > \"" + file.getFullPathName() + "\"\n"; };
    // Three scripts are written: the one in the absolute folder writes `record`, while
    // `work/xdg-open` and `work/bin/xdg-open` write `planted`.
    for (const auto& launcher :
         {launchers.getLauncher(), work.getChildFile ("xdg-open"), work.getChildFile ("bin").getChildFile ("xdg-open")})
    {
        ASSERT_TRUE (launcher.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (launcher.replaceWithText (writer (launcher == launchers.getLauncher() ? record : planted), false,
                                               false, "\n"));
        ASSERT_TRUE (launcher.setExecutePermission (true));
    }

    const auto previousFolder = juce::File::getCurrentWorkingDirectory();
    // With `work` as the working folder, the entries "", "." and "bin" point at the two planted
    // scripts.
    ASSERT_TRUE (work.setAsCurrentWorkingDirectory());
    const juce::String path (std::getenv ("PATH"));

    // Each round puts one relative entry before the absolute folder. For example, PATH=":/abs" has
    // an empty first entry, which shell lookup treats as the working folder.
    for (const auto* relative : {"", ".", "bin"})
    {
        // Deleting the record first ensures that a record seen this round comes from this round's
        // launch.
        record.deleteFile();
        ::setenv ("PATH", (juce::String (relative) + ":" + launchers.folder.getFullPathName()).toRawUTF8(), 1);
        EXPECT_TRUE (platform::openUrlInBrowser ("https://x.example/"));
        EXPECT_TRUE (tz_test::pumpUntil ([&] { return record.existsAsFile(); }, 10000))
            << "PATH=\"" << relative << ":...\": the launcher in the absolute folder did not run";
        EXPECT_FALSE (planted.exists()) << "PATH=\"" << relative << ":...\": an xdg-open in the working folder ran";
        // Removing `planted` keeps one round's stray run from failing the rounds after it.
        planted.deleteFile();
    }

    ::setenv ("PATH", path.toRawUTF8(), 1);
    // Restores the working folder; PATH was restored just before, so later tests run with the
    // environment they started with.
    previousFolder.setAsCurrentWorkingDirectory();
}

// A host's descriptors (a listening socket, the framework's message sockets) must not live on in the browser.
TEST (SafeUrlOpener, TheLaunchedProgramGetsOnlyStandardInputOutputAndError)
{
    LauncherFolder launchers;
    // The program named by `TZ_DESCRIPTOR_LISTER` is linked in as `xdg-open`, and the variable set
    // next names the file it records into.
    ASSERT_TRUE (juce::File (TZ_DESCRIPTOR_LISTER).createSymbolicLink (launchers.getLauncher(), true));
    const auto record = launchers.folder.getChildFile ("descriptors.txt");
    setenv ("TZ_DESCRIPTOR_RECORD", record.getFullPathName().toRawUTF8(), 1);

    // Descriptors 0 to 2 are already open, so a new one gets 3 or higher, which the next line
    // asserts.
    const auto inherited = ::open ("/dev/null", O_RDONLY); // no close-on-exec, as a host may leave one
    ASSERT_GE (inherited, 3);
    // The launch happens while the extra descriptor is still open, so the child would inherit it
    // unless the launcher closes it.
    const auto started = platform::openUrlInBrowser ("https://x.example/");
    ::close (inherited);
    unsetenv ("TZ_DESCRIPTOR_RECORD");

    ASSERT_TRUE (started);
    ASSERT_TRUE (tz_test::pumpUntil ([&] { return record.existsAsFile(); }, 10000));
    // Only 0, 1 and 2 are listed, so the extra descriptor did not reach the child.
    EXPECT_EQ (record.loadFileAsString(), "0\n1\n2\n");
}
#endif
} // namespace
