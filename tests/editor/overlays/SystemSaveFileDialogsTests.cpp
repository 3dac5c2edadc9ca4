#include "../EditorFixture.h"
#include "ChildProcesses.h"
#include "MessagePump.h"
#include "SanitizedBuild.h"
#include "SignalLog.h"
#include "Watchdog.h"

#include "../../ui_core/text/UiTextTestSupport.h"

#include "editor/overlays/SystemSaveFileDialogs.h"
#include "engine/files/ArtistSettingsStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using Access = PluginProcessorEditorTestAccess;
using tz_test::pumpUntil;

namespace
{
using tz_test::isReaped;
using tz_test::signalsSentTo;

std::string readBytes (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeBytes (const std::string& path, const std::string& bytes)
{
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

/** The system's save dialogs with a stand-in for the dialog program first in PATH, opened on a folder of its own. */
class SystemSaveDialogTest : public tz_test::EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        bin = root.getChildFile ("bin");
        folder = root.getChildFile ("Transfer Functions");
        ASSERT_TRUE (bin.createDirectory().wasOk());
        ASSERT_TRUE (folder.createDirectory().wasOk());

        for (const auto* name : {"PATH", "KDE_FULL_SESSION", "WINDOWID"})
            if (const auto* value = std::getenv (name))
                savedVariables.emplace_back (name, value);
            else
                savedVariables.emplace_back (name, std::nullopt);

        const auto* path = std::getenv ("PATH");
        ::setenv ("PATH", (bin.getFullPathName() + ":" + (path != nullptr ? path : "/usr/bin:/bin")).toRawUTF8(), 1);
        ::unsetenv ("KDE_FULL_SESSION");
    }

    void TearDown() override
    {
        dialogs.reset();

        for (const auto& holder : recorded ("holder"))
            ::kill (std::stoi (holder), SIGKILL);

        for (const auto& [name, value] : savedVariables)
            if (value.has_value())
                ::setenv (name.c_str(), value->c_str(), 1);
            else
                ::unsetenv (name.c_str());

        EditorTest::TearDown();
    }

    /** Puts the stand-in in PATH as `program`, doing what `plan` says and answering `answer`'s bytes. */
    void install (const char* program, const char* plan, const std::string& answer = {})
    {
        std::filesystem::copy_file (TZ_DIALOG_STAND_IN, (bin.getFullPathName() + "/" + program).toStdString(),
                                    std::filesystem::copy_options::overwrite_existing);
        writeBytes (inBin ("plan"), plan);
        writeBytes (inBin ("answer"), answer);
    }

    /** Opens the save dialog on the folder; its answer lands in `chosen`. */
    void choose()
    {
        dialogs = std::make_unique<SystemSaveFileDialogs> (parent);
        dialogs->chooseFile ({"Save Transfer Function", folder, "*.tfunc"},
                             [this] (const juce::File& file)
                             {
                                 chosen = file;
                                 answered = true;
                             });
    }

    /** What the stand-in recorded under a key, in order (nothing before it recorded). */
    std::vector<std::string> recorded (const std::string& key) const
    {
        std::istringstream lines (readBytes (inBin ("record")));
        std::vector<std::string> values;
        for (std::string line; std::getline (lines, line);)
            if (line.rfind (key + " ", 0) == 0)
                values.push_back (line.substr (key.size() + 1));
        return values;
    }

    pid_t recordedPid (const std::string& key) const
    {
        const auto values = recorded (key);
        return values.empty() ? 0 : static_cast<pid_t> (std::stoi (values.front()));
    }

    std::string inBin (const char* name) const { return bin.getChildFile (name).getFullPathName().toStdString(); }

    juce::File bin, folder;
    std::vector<std::pair<std::string, std::optional<std::string>>> savedVariables;
    juce::Component parent;
    std::unique_ptr<SystemSaveFileDialogs> dialogs;
    bool answered = false;
    juce::File chosen;
};

TEST_F (SystemSaveDialogTest, TheAnswerArrivesWhileAHelperOfTheDialogStillHoldsItsOutput)
{
    const auto picked = folder.getChildFile ("curve.tfunc");
    install ("zenity", "answer hold", picked.getFullPathName().toStdString() + "\n");

    // A message thread that reads the dialog's output to its end waits for the helper: past the bound a watchdog
    // ends the helper, so that the test finishes (and fails).
    auto arrived = false;
    const auto notHeld = tz_test::finishesWithin (
        std::chrono::seconds (3),
        [&]
        {
            choose();
            arrived = pumpUntil ([&] { return answered; }, 20000);
        },
        [&] { ::kill (recordedPid ("holder"), SIGKILL); });

    EXPECT_TRUE (arrived);
    EXPECT_TRUE (notHeld) << "the message thread waited for the helper that held the dialog's output";
    EXPECT_EQ (chosen.getFullPathName(), picked.getFullPathName());
}

class DialogProgramTable : public SystemSaveDialogTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P (DialogProgramTable, TheDialogGetsItsFolderAndParentWindowForItselfAlone)
{
    const juce::String program (GetParam());
    install (GetParam(), "");

    juce::TopLevelWindow window ("host", true);
    window.setBounds (100, 100, 200, 100);
    window.setVisible (true);
    ASSERT_TRUE (pumpUntil (
        [&]
        {
            window.toFront (true);
            return juce::TopLevelWindow::getActiveTopLevelWindow() == &window;
        }));
    const auto windowId = juce::String (
        static_cast<juce::uint64> (reinterpret_cast<juce::pointer_sized_uint> (window.getWindowHandle())));

    ::setenv ("WINDOWID", "the host's", 1);
    const auto workingDirectory = juce::File::getCurrentWorkingDirectory();
    const auto inherited = ::open ("/dev/null", O_RDONLY); // a descriptor any child would inherit

    choose();
    ASSERT_TRUE (pumpUntil ([&] { return answered; }));
    ::close (inherited);
    EXPECT_EQ (chosen.getFullPathName(), "");

    // The host's process is as it was...
    EXPECT_EQ (juce::File::getCurrentWorkingDirectory().getFullPathName(), workingDirectory.getFullPathName());
    EXPECT_STREQ (std::getenv ("WINDOWID"), "the host's");

    // ...and the dialog program had its own folder and window, and no descriptor beside its standard three.
    const auto path = folder.getFullPathName().toStdString();
    EXPECT_EQ (recorded ("cwd"), std::vector<std::string>{path});
    EXPECT_EQ (recorded ("fd"), (std::vector<std::string>{"0", "1", "2"}));

    if (program == "zenity")
    {
        EXPECT_EQ (recorded ("windowid"), std::vector<std::string>{windowId.toStdString()});
        EXPECT_EQ (recorded ("arg"),
                   (std::vector<std::string>{"zenity", "--file-selection", "--title=Save Transfer Function", "--save",
                                             "--file-filter=*.tfunc", "--filename=" + path + "/"}));
    }
    else
    {
        EXPECT_EQ (recorded ("windowid"), std::vector<std::string>{"the host's"});
        EXPECT_EQ (recorded ("arg"),
                   (std::vector<std::string>{"kdialog", "--title=Save Transfer Function", "--attach",
                                             windowId.toStdString(), "--getsavefilename", path + "/", "(*.tfunc)"}));
    }
}

INSTANTIATE_TEST_SUITE_P (Programs, DialogProgramTable, ::testing::Values ("zenity", "kdialog"),
                          [] (const auto& testCase) { return std::string (testCase.param); });

TEST_F (SystemSaveDialogTest, SaveWithoutATypedNameChoosesNothing)
{
    // The dialog is offered no name of its own: pressing Save at once gives nothing back (never the folder's name).
    install ("zenity", "offered");
    choose();
    ASSERT_TRUE (pumpUntil ([&] { return answered; }));
    EXPECT_EQ (chosen.getFullPathName(), "");
}

TEST_F (SystemSaveDialogTest, AnAnsweredDialogIsReapedAndNeverSignalled)
{
    install ("zenity", "answer", folder.getChildFile ("curve.tfunc").getFullPathName().toStdString() + "\n");
    choose();
    ASSERT_TRUE (pumpUntil ([&] { return answered; }));
    const auto pid = recordedPid ("pid");
    ASSERT_GT (pid, 0);
    dialogs.reset();

    EXPECT_TRUE (isReaped (pid));
    EXPECT_TRUE (signalsSentTo (pid).empty()) << "a signal went to the process ID of a reaped dialog";
}

TEST_F (SystemSaveDialogTest, ClosingWhileTheDialogIsOpenKillsItOnceAndLeavesNoZombie)
{
    install ("zenity", "wait");
    choose();
    ASSERT_TRUE (pumpUntil ([&] { return recordedPid ("pid") > 0; }));
    const auto pid = recordedPid ("pid");
    dialogs.reset();

    EXPECT_TRUE (pumpUntil ([&] { return isReaped (pid); })) << "the closed dialog was left a zombie";
    EXPECT_EQ (signalsSentTo (pid), std::vector<int>{SIGKILL});
    EXPECT_FALSE (answered);
}

class LongAnswerTable : public SystemSaveDialogTest, public ::testing::WithParamInterface<const char*>
{
};

// No path is longer than PATH_MAX: an answer past that is refused as a failed save as soon as it is, and the dialog,
// which would write on, is killed, so that its answer never grows the host's memory or holds the message thread.
TEST_P (LongAnswerTable, AnAnswerLongerThanAnyPathIsRefusedAsAFailedSave)
{
    const std::string writes = GetParam();
    install ("zenity", writes == "endlessly" ? "flood" : "answer",
             folder.getFullPathName().toStdString() + "/" + std::string (3 << 20, 'a') + ".tfunc\n");
    choose();
    ASSERT_TRUE (pumpUntil ([&] { return answered; }, 10000)) << "no answer: the dialog's output is read on";

    EXPECT_TRUE (chosen == juce::File()) << "a path of " << chosen.getFullPathName().getNumBytesAsUTF8() << " bytes";
    const auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Save Failed");

    const auto pid = recordedPid ("pid");
    EXPECT_TRUE (pumpUntil ([&] { return isReaped (pid); })) << "the dialog was left a zombie";
    EXPECT_EQ (signalsSentTo (pid), std::vector<int>{SIGKILL});
}

INSTANTIATE_TEST_SUITE_P (Answers, LongAnswerTable, ::testing::Values ("endlessly", "3MiB"),
                          [] (const auto& testCase) { return std::string ("Writes") + testCase.param; });

// The first component of the type that the predicate accepts among the component's children, grandchildren and so on.
template <typename Type, typename Predicate> Type* findWithin (juce::Component& component, Predicate accepts)
{
    for (auto* child : component.getChildren())
    {
        if (auto* found = dynamic_cast<Type*> (child); found != nullptr && accepts (*found))
            return found;
        if (auto* found = findWithin<Type> (*child, accepts))
            return found;
    }
    return nullptr;
}

// Clicks the one file that the framework's file browser lists, as a user would, and presses Save.
void pickTheListedFileInTheFileBrowser()
{
    juce::FileChooserDialogBox* box = nullptr;
    ASSERT_TRUE (pumpUntil (
        [&]
        {
            box = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
            return box != nullptr;
        }))
        << "no file browser opened";

    auto* browser = findWithin<juce::FileBrowserComponent> (*box, [] (auto&) { return true; });
    ASSERT_NE (browser, nullptr);
    auto* list = browser->getDisplayComponent();
    auto& contents = list->directoryContentsList;
    ASSERT_TRUE (pumpUntil ([&] { return !contents.isStillLoading() && contents.getNumFiles() == 1; }));
    list->setSelectedFile (contents.getFile (0));

    auto* save = findWithin<juce::TextButton> (*box, [] (auto& button) { return button.getButtonText() == "Save"; });
    ASSERT_NE (save, nullptr);
    save->triggerClick();
}

class NotUtf8PickTable : public SystemSaveDialogTest, public ::testing::WithParamInterface<const char*>
{
};

// An existing file whose name is stored in Latin-1 ("Käse"), picked in the desktop's dialog (which answers its bytes)
// or in the framework's file browser where no dialog program is installed, which reads the name as UTF-8 and lists it
// as "K\x04se.tfunc" (a name whose Latin-1 character stands before the extension's dot is not listed at all).
TEST_P (NotUtf8PickTable, APickedNameThatIsNotUtf8IsRefusedAsAFailedSave)
{
    setArtistName ("Ada");
    auto& e = openEditor();
    tz_test::ScopedDesktopWindow desktop (e);
    Access::freezeWithoutFit (e);
    Access::markFitReady (e);

    const auto userDir = processor->transferFunctionLibrary->userDir;
    ASSERT_TRUE (userDir.createDirectory().wasOk());
    const auto picked = userDir.getFullPathName().toStdString() + "/K\xe4se.tfunc";
    writeBytes (picked, "old curve");

    const std::string picker = GetParam();
    if (picker == "zenity")
        install ("zenity", "answer", picked + "\n");
    else
        ::setenv ("PATH", bin.getFullPathName().toRawUTF8(), 1);

    e.requestSaveTransferFunction();
    if (picker == "file browser")
        pickTheListedFileInTheFileBrowser();

    const auto shownAlert = []
    { return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()); };
    const auto filesInFolder = [&] { return userDir.getNumberOfChildFiles (juce::File::findFiles); };
    EXPECT_TRUE (pumpUntil ([&] { return shownAlert() != nullptr || filesInFolder() > 1; }));

    EXPECT_EQ (readBytes (picked), "old curve");
    EXPECT_EQ (filesInFolder(), 1) << "another file was written beside it";
    ASSERT_NE (shownAlert(), nullptr);
    EXPECT_EQ (shownAlert()->getName(), "Save Failed");
}

INSTANTIATE_TEST_SUITE_P (Pickers, NotUtf8PickTable, ::testing::Values ("zenity", "file browser"),
                          [] (const auto& testCase)
                          {
                              const std::string name = testCase.param;
                              return name == "zenity" ? std::string ("Zenity") : std::string ("FileBrowser");
                          });

// How long the file browser may take to list a big folder whole, and the longest delivery of the message loop
// meanwhile: 200 ms and room for a loaded machine. Drawing the browser's rows of 245-byte names alone takes 50-160 ms,
// which a sanitizer makes seconds: there, listing the folder whole within the limit is what shows a hold-up.
#ifdef TZ_TEST_SANITIZED
constexpr int browserListingLimitMs = 60000;
constexpr std::optional<double> browserDispatchBoundMs;
#else
constexpr int browserListingLimitMs = 20000;
constexpr std::optional<double> browserDispatchBoundMs = 350.0;
#endif

// Where neither zenity nor kdialog is installed, the framework's file browser lists a folder of 20,000 files with
// 245-byte names whole within seconds, and no delivery of the message loop takes over 200 ms. It sorted the whole
// list again for every file it found, under the lock that drawing the list waits for: single deliveries took 2 to
// 15 s, and after 20 s only a thousand files of such a folder were listed.
TEST_F (SystemSaveDialogTest, TheFileBrowserListsABigFolderWholeWithoutHoldingUpTheMessageThread)
{
    constexpr int fileCount = 20000;
    const auto path = folder.getFullPathName().toStdString() + "/" + std::string (233, 'c');
    for (int i = 0; i < fileCount; ++i)
    {
        const auto number = std::to_string (i);
        const auto name = path + std::string (6 - number.size(), '0') + number + ".tfunc";
        const auto file = ::open (name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE (file, 0) << name;
        ::close (file);
    }
    ::setenv ("PATH", bin.getFullPathName().toRawUTF8(), 1);

    choose();
    juce::FileBrowserComponent* browser = nullptr;
    ASSERT_TRUE (pumpUntil (
        [&]
        {
            if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent()))
                browser = findWithin<juce::FileBrowserComponent> (*box, [] (auto&) { return true; });
            return browser != nullptr;
        }))
        << "no file browser opened";
    auto& contents = browser->getDisplayComponent()->directoryContentsList;

    const auto run = tz_test::pumpTimingUntil (
        [&] { return !contents.isStillLoading() && contents.getNumFiles() == fileCount; }, browserListingLimitMs);

    EXPECT_TRUE (run.done) << contents.getNumFiles() << " files listed";
    if (browserDispatchBoundMs.has_value())
    {
        EXPECT_LT (run.longestDispatchMs, *browserDispatchBoundMs);
    }
    juce::DirectoryContentsList::FileInfo first, last;
    ASSERT_TRUE (contents.getFileInfo (0, first) && contents.getFileInfo (fileCount - 1, last));
    EXPECT_TRUE (first.filename.endsWith ("000000.tfunc")) << first.filename;
    EXPECT_TRUE (last.filename.endsWith ("019999.tfunc")) << last.filename;
}
} // namespace
