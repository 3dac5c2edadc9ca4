#include "EditorFixture.h"
#include "MessagePump.h"
#include "PeakMemory.h"

#include "../ui_core/text/UiTextTestSupport.h"

#include "editor/overlays/ArtistNameDialog.h"
#include "ui_core/controls/NumberBox.h"
#include "ui_core/controls/SliderTextEntry.h"

#include "OtherXClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The editor driven as the desktop drives it: other programs own the clipboard, send drag-and-drop messages and
// data to its window, and the X server keeps count of what each client holds.
namespace
{
using tz_test::OtherXClient;
using tz_test::SelectionOwner;

// A paste waits at most 200 ms in all for the programs that own the selections; the rest of this bound is room for a
// loaded machine under a sanitizer.
constexpr double pasteBoundMs = 350.0;

// No delivery of the message loop may hold up the host's interface for more than 200 ms; the same room again.
constexpr double dispatchBoundMs = 350.0;

double millisecondsTaken (const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

const juce::KeyPress ctrlV{'v', juce::ModifierKeys::commandModifier, 0};

// A program that owns CLIPBOARD and PRIMARY and never answers (a hung one): a paste into each of the editor's text
// fields gives up within 200 ms, and five more at once, since the owner that did not answer is not waited for again.
// Each request used to wait 200 ms, and a paste made four: 0.8 s a key press, and a held Ctrl+V froze the host for
// as long as its queued presses took.
TEST (EditorDesktop, PastesFromAProgramThatNeverAnswersGiveUpWithin200MsAndDoNotAddUp)
{
    ArtistNameDialog dialog;
    ui_core::NumberBox latencyBox ("X Lag");
    juce::Slider knob;
    ui_core::SliderTextEntry knobEntry (knob);
    latencyBox.startTextEditing();
    ASSERT_TRUE (knobEntry.tryStart());

    const struct
    {
        const char* what;
        juce::TextEditor* field;
    } fields[] = {
        {"artist name", &dialog.getNameEditor()},
        {"X Lag entry", latencyBox.getEditor()},
        {"knob entry", knobEntry.getEditor()},
    };

    // A new hung program for each field, while the ones before it still run (each in a window of its own).
    std::vector<std::unique_ptr<SelectionOwner>> hungPrograms;

    for (const auto& entry : fields)
    {
        SCOPED_TRACE (entry.what);
        auto* field = entry.field;
        ASSERT_NE (field, nullptr);
        const auto before = field->getText();

        hungPrograms.push_back (std::make_unique<SelectionOwner> ("42"));
        ASSERT_TRUE (hungPrograms.back()->isConnected());

        const auto first = millisecondsTaken ([&] { field->keyPressed (ctrlV); });
        const auto fiveMore = millisecondsTaken (
            [&]
            {
                for (int i = 0; i < 5; ++i)
                    field->keyPressed (ctrlV);
            });

        EXPECT_LT (first, pasteBoundMs);
        EXPECT_LT (first + fiveMore, pasteBoundMs) << "six pastes took " << first + fiveMore << " ms";
        EXPECT_EQ (field->getText(), before);
    }
}

// A program that hung and answers again is asked again: once it has answered what it left waiting, its text pastes.
TEST (EditorDesktop, AProgramThatAnswersAgainIsAskedAgain)
{
    SelectionOwner program ("42");
    ASSERT_TRUE (program.isConnected());
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "");

    program.startAnswering();
    EXPECT_TRUE (tz_test::pumpUntil ([] { return juce::SystemClipboard::getTextFromClipboard() == "42"; }));
}

// A program that takes the clipboard from one that never answered is asked at once.
TEST (EditorDesktop, AProgramThatCopiesAfterOneThatNeverAnsweredIsAskedAtOnce)
{
    SelectionOwner hungProgram ("old");
    ASSERT_TRUE (hungProgram.isConnected());
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "");

    SelectionOwner program ("42");
    program.startAnswering();
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "42");
}

// A program that copies after one that never answered is gone is asked too, though the X server gave it the window
// ID the gone one had (it gives a new client the IDs of one that left).
TEST (EditorDesktop, AProgramInTheWindowOfAGoneOneThatNeverAnsweredIsAskedAgain)
{
    auto hungProgram = std::make_unique<SelectionOwner> ("old");
    ASSERT_TRUE (hungProgram->isConnected());
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "");
    const auto hungWindow = hungProgram->getWindow();
    hungProgram.reset();

    SelectionOwner program ("42");
    program.startAnswering();
    if (program.getWindow() != hungWindow)
        GTEST_SKIP() << "the X server gave the new program another window ID";

    EXPECT_TRUE (tz_test::pumpUntil ([] { return juce::SystemClipboard::getTextFromClipboard() == "42"; }));
}

/** A window that takes the files dropped on it and keeps them. */
class FileDropTarget : public juce::Component, public juce::FileDragAndDropTarget
{
public:
    bool isInterestedInFileDrag (const juce::StringArray&) override { return true; }
    void filesDropped (const juce::StringArray& files, int, int) override { dropped = files; }

    juce::StringArray dropped;
};

/** A window of the plug-in on the desktop, and another program that sends it drag-and-drop messages and data. The
    window takes dropped files, so that a drop it should take shows; the editor's takes none, and the messages to
    either reach the same code. A plain window's memory stays still while nothing happens to it (the editor's live
    plot keeps drawing). */
class DropTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (program.isConnected());
        window.setSize (300, 200);
        desktop = std::make_unique<tz_test::ScopedDesktopWindow> (window);
        ASSERT_NE (window.getPeer(), nullptr);
        windowId = static_cast<tz_test::XId> (reinterpret_cast<juce::pointer_sized_uint> (window.getWindowHandle()));
        ASSERT_TRUE (tz_test::pumpUntil ([&] { return window.isShowing(); }));
    }

    /** Sends a drag-and-drop message from the program's window to the plug-in's, with up to three more longs. */
    void send (const char* message, long second = 0, long third = 0, long fourth = 0)
    {
        program.sendClientMessage (windowId, program.atom (message),
                                   {static_cast<long> (program.getWindow()), second, third, fourth, 0});
    }

    /** A drag from the program enters the plug-in's window: up to three types in the message, or, with the flag that
        says there are more, all of them in the XdndTypeList property of the program's window. */
    void enter (tz_test::XId type, bool moreInTypeList = false)
    {
        send ("XdndEnter", (3L << 24) | (moreInTypeList ? 1L : 0L), static_cast<long> (type));
    }

    /** Runs the message loop until the plug-in's answer of this type reaches the program. */
    tz_test::TimedPump pumpUntilAnswered (const char* type)
    {
        const auto wanted = program.atom (type);
        return tz_test::pumpTimingUntil ([&] { return program.takeClientMessage (wanted); });
    }

    /** Makes sure the plug-in has handled everything sent to its window so far: a drag of a type it does not take
        enters and leaves, and the window's status answer reaches the program. */
    tz_test::TimedPump pumpUntilHandled()
    {
        enter (program.atom ("application/x-tz-nothing"));
        auto run = pumpUntilAnswered ("XdndStatus");
        send ("XdndLeave");
        return run;
    }

    tz_test::OtherXClient program;
    FileDropTarget window;
    tz_test::XId windowId = 0;
    std::unique_ptr<tz_test::ScopedDesktopWindow> desktop;
};

// Drag-and-drop data a window never asked for, or more of it than a drop can hold, is not read whole: no
// delivery of the message loop takes over 200 ms and the process neither grows nor keeps memory for it. A 16 MB
// property named by a SelectionNotify with no drag in progress took 7.6 to 17 s and a gigabyte; a type list of
// 16 million entries, 2 to 3 s and 280 MB.
TEST_F (DropTest, DropDataNobodyAskedForOrTooMuchOfItIsNotRead)
{
    constexpr long dataBytes = 4L << 20;
    constexpr long typeCount = 2L << 20;
    const std::string lineBreaks (static_cast<size_t> (dataBytes), '\n');
    const auto selection = program.atom ("XdndSelection");
    const auto property = program.atom ("JXSelectionWindowProperty");
    const auto uriList = program.atom ("text/uri-list");

    const struct
    {
        const char* what;
        std::function<void()> prepare;
        std::function<tz_test::TimedPump()> deliver;
    } cases[] = {
        {"line breaks named by a SelectionNotify with no drag in progress",
         [&] { program.putProperty (windowId, property, program.atom ("STRING"), 8, lineBreaks.data(), dataBytes); },
         [&]
         {
             program.sendSelectionNotify (windowId, selection, uriList, property);
             return pumpUntilHandled();
         }},
        {"a type list of two million entries",
         [&]
         {
             const std::vector<long> types (static_cast<size_t> (typeCount),
                                            static_cast<long> (program.atom ("STRING")));
             program.putProperty (program.getWindow(), program.atom ("XdndTypeList"), program.atom ("ATOM"), 32,
                                  types.data(), typeCount);
         },
         [&]
         {
             enter (0, true);
             auto run = pumpUntilAnswered ("XdndStatus");
             send ("XdndLeave");
             return run;
         }},
        {"a dropped list of files longer than a drop holds", [&] { program.ownSelections ({"XdndSelection"}); },
         [&]
         {
             enter (uriList);
             send ("XdndDrop");
             std::optional<tz_test::OtherXClient::Request> request;
             if (!tz_test::pumpUntil ([&] { return (request = program.takeSelectionRequest()).has_value(); }))
                 return tz_test::TimedPump{};
             program.putProperty (request->requestor, request->property, uriList, 8, lineBreaks.data(), dataBytes);
             program.sendSelectionNotify (request->requestor, request->selection, request->target, request->property);
             return pumpUntilAnswered ("XdndFinished");
         }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.prepare();
        ASSERT_TRUE (pumpUntilHandled().done);

        const auto heapBefore = tz_test::heapBytesInUse();
        const auto measuresPeak = tz_test::resetPeakResident();
        const auto residentBefore = tz_test::peakResidentKiB();
        const auto run = c.deliver();
        const auto peakGrowthKiB = tz_test::peakResidentKiB() - residentBefore;

        EXPECT_TRUE (run.done) << "the window never answered";
        EXPECT_LT (run.longestDispatchMs, dispatchBoundMs);
        if (measuresPeak)
        {
            EXPECT_LT (peakGrowthKiB, 8 * 1024) << "peak memory grew by " << peakGrowthKiB << " KiB";
        }
        const auto heldBytes = static_cast<double> (tz_test::heapBytesInUse()) - static_cast<double> (heapBefore);
        EXPECT_LT (heldBytes, 1 << 20) << "memory held afterwards";
    }
}

// A drop that the window asked for, within what a drop holds, is read and delivered: the most a drop holds (16 KiB),
// of a list of files that is all line breaks but for one file, is read within the bound.
TEST_F (DropTest, ADropWithinWhatADropHoldsIsDelivered)
{
    auto list = std::string ("file:///tmp/a%20dropped%20curve.tfunc\r\n");
    list.resize (16384, '\n');
    const auto uriList = program.atom ("text/uri-list");
    program.ownSelections ({"XdndSelection"});

    const auto centre = window.getScreenBounds().getCentre();
    enter (uriList);
    send ("XdndPosition", 0, (centre.x << 16) | centre.y);
    send ("XdndDrop");
    const auto finished = program.atom ("XdndFinished");
    const auto run = tz_test::pumpTimingUntil (
        [&]
        {
            while (const auto request = program.takeSelectionRequest())
            {
                program.putProperty (request->requestor, request->property, uriList, 8, list.data(),
                                     static_cast<long> (list.size()));
                program.sendSelectionNotify (request->requestor, request->selection, request->target,
                                             request->property);
            }
            return program.takeClientMessage (finished);
        });

    EXPECT_TRUE (run.done) << "the drop never finished";
    EXPECT_LT (run.longestDispatchMs, dispatchBoundMs);
    EXPECT_TRUE (tz_test::pumpUntil ([&] { return !window.dropped.isEmpty(); }));
    EXPECT_EQ (window.dropped, juce::StringArray ("/tmp/a dropped curve.tfunc"));
}

using EditorDesktopResources = tz_test::EditorTest;

std::string describe (const std::map<std::string, unsigned>& counts)
{
    std::string text;
    for (const auto& [type, count] : counts)
        text += type + " " + std::to_string (count) + "; ";
    return text;
}

// Opening and closing the editor leaves the X server holding for this process what it held before: each window's
// colormap used to stay behind, one for every open.
TEST_F (EditorDesktopResources, AHundredOpensOfTheEditorLeaveTheServersResourcesAsTheyWere)
{
    tz_test::OtherXClient observer;
    ASSERT_TRUE (observer.isConnected());
    tz_test::XId editorWindow = 0;
    const auto openAndClose = [&]
    {
        {
            auto& e = openEditor();
            tz_test::ScopedDesktopWindow desktop (e);
            editorWindow = static_cast<tz_test::XId> (reinterpret_cast<juce::pointer_sized_uint> (e.getWindowHandle()));
            EXPECT_TRUE (tz_test::pumpUntil ([&] { return e.isShowing(); }));
        }
        editor.reset();
    };

    openAndClose();
    const auto before = observer.resourcesOfClientOf (editorWindow);
    ASSERT_FALSE (before.empty()) << "the X server does not tell a client's resources";

    for (int i = 0; i < 100; ++i)
        openAndClose();

    EXPECT_EQ (describe (observer.resourcesOfClientOf (editorWindow)), describe (before));
}
} // namespace
