#include "EditorFixture.h"
#include "MessagePump.h"

#include "../ui_core/text/UiTextTestSupport.h"

#include "editor/overlays/ArtistNameDialog.h"
#include "ui_core/controls/NumberBox.h"
#include "ui_core/controls/SliderTextEntry.h"

#include "OtherXClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

// The editor driven as the desktop drives it: other programs own the clipboard.
namespace
{
using tz_test::OtherXClient;
using tz_test::SelectionOwner;

// A paste waits at most 200 ms in all for the programs that own the selections; the rest of this bound is room for a
// loaded machine under a sanitizer.
constexpr double pasteBoundMs = 350.0;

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

    const std::pair<const char*, juce::TextEditor*> fields[] = {
        {"artist name", &dialog.getNameEditor()},
        {"X Lag entry", latencyBox.getEditor()},
        {"knob entry", knobEntry.getEditor()},
    };

    for (const auto& [what, field] : fields)
    {
        SCOPED_TRACE (what);
        ASSERT_NE (field, nullptr);
        const auto before = field->getText();

        SelectionOwner hungProgram ("42");
        ASSERT_TRUE (hungProgram.isConnected());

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
} // namespace
