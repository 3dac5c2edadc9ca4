/*
 * Exercises the number box: its static text and row-layout helpers, vertical mouse drags that
 * change the value, the inline text editor and its commit path, and what a host sees through a
 * parameter attachment. DragFixture sends synthetic press, drag and release events at a fixed x so
 * only the vertical distance matters. EditFixture types into the editor and then pumps the message
 * loop, because editing ends after the key handler returns. The default box runs from 0 to 1024,
 * as the drag cases reaching 1024 and adding a quarter of 1024 per 100 px show.
 */
#include "ControlTestSupport.h"
#include "MessagePump.h"

#include "ui_core/controls/NumberBox.h"
#include "plugin/ParameterIds.h"

#include <gtest/gtest.h>

namespace
{
using tz_test::mouseEventAt;
using ui_core::NumberBox;

TEST (NumberBox, ValueTextFollowsIntervalAndMagnitude)
{
    struct Case
    {
        double value;
        double interval;
        const char* suffix;
        const char* text;
    };
    // Decimals follow the interval and shift with magnitude: 12.34 at 0.01 shows one decimal while
    // 0.05 and -0.05 at 0.01 show three; halves round away from zero at interval 1, and an
    // interval of 0 gives nine decimals.
    const Case cases[] = {
        {7.0, 1.0, " samples", "7 samples"},
        {2.5, 1.0, "", "3"},
        {-2.5, 1.0, "", "-3"},
        {12.34, 0.01, " ms", "12.3 ms"},
        {0.5, 0.01, "", "0.50"},
        {0.05, 0.001, " ms", "0.050 ms"},
        {0.005, 0.001, "", "0.0050"},
        {-0.05, 0.01, "", "-0.050"},
        {0.0, 0.1, "", "0.0"},
        {1.0, 0.1, "", "1.0"},
        {1e-12, 0.0, "", "0.000000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (NumberBox::formatValueText (c.value, c.interval, c.suffix), c.text) << c.value;
}

TEST (NumberBox, FormatHookReplacesTheValueText)
{
    NumberBox box ("X Lag");
    box.setValue (7.0, juce::dontSendNotification);
    EXPECT_EQ (box.getValueText(), "7 samples");
    // The box named X Lag shows a samples suffix by default; once formatValue is set, getValueText
    // uses it instead, so 7 becomes 14 ms.
    box.formatValue = [] (double v) { return juce::String (v * 2.0) + " ms"; };
    EXPECT_EQ (box.getValueText(), "14 ms");
}

TEST (NumberBox, LabelledRowsShareTheContentHeight)
{
    // Content is the box minus insets 10 and 6, 80 - 20 = 60 by 40 - 12 = 28; label and value
    // split it around a 2 px gap, (28 - 2) / 2 = 13 each, with the value starting at 6 + 13 + 2 =
    // 21.
    const auto rows = NumberBox::layoutRows (80.0f, 40.0f, 10, 6, 2);
    EXPECT_EQ (rows.content, juce::Rectangle<float> (10.0f, 6.0f, 60.0f, 28.0f));
    EXPECT_EQ (rows.label, juce::Rectangle<float> (10.0f, 6.0f, 60.0f, 13.0f));
    EXPECT_EQ (rows.value, juce::Rectangle<float> (10.0f, 21.0f, 60.0f, 13.0f));

    const auto tiny = NumberBox::layoutRows (20.0f, 13.0f, 10, 6, 2); // 1 px of content: no room for a label
    // The insets leave 20 - 20 = 0 width and 13 - 12 = 1 height; the label collapses to zero
    // height and the value to a zero-height row at y 7, the content's bottom.
    EXPECT_FLOAT_EQ (tiny.content.getWidth(), 0.0f);
    EXPECT_FLOAT_EQ (tiny.label.getHeight(), 0.0f);
    EXPECT_FLOAT_EQ (tiny.value.getY(), 7.0f);
    EXPECT_FLOAT_EQ (tiny.value.getHeight(), 0.0f);
}

struct DragFixture : ::testing::Test
{
    // Every event is at x 40; the helpers differ only in whether shift is held and whether the
    // framework reports movement since the press.
    void press (int y, bool shift = false) { box.mouseDown (event (y, shift)); }
    void drag (int y, bool shift = false) { box.mouseDrag (event (y, shift, true)); }
    void release (int y, bool dragged) { box.mouseUp (event (y, false, dragged)); }

    juce::MouseEvent event (int y, bool shift, bool dragged = false)
    {
        return mouseEventAt (box, {40.0f, static_cast<float> (y)}, shift ? juce::ModifierKeys::shiftModifier : 0,
                             dragged);
    }

    NumberBox box{"X Lag"};
};

// Moving up 100 px adds a quarter of the 0 to 1024 range, 256; with shift it adds a tenth of that,
// 25.6, which snaps to 26.
TEST_F (DragFixture, HundredPixelsUpAddQuarterRangeOrATenthWithShift)
{
    press (200);
    drag (100);
    EXPECT_DOUBLE_EQ (box.getValue(), 256.0);
    release (100, true);

    box.setValue (0.0, juce::dontSendNotification);
    press (200, true);
    drag (100, true);
    EXPECT_DOUBLE_EQ (box.getValue(), 26.0); // 25.6 snapped
    release (100, true);
}

TEST_F (DragFixture, ShiftChangeMidDragReanchorsWithoutJump)
{
    press (200);
    drag (100);
    ASSERT_DOUBLE_EQ (box.getValue(), 256.0);
    // Pressing shift mid-drag re-anchors at the current pointer and value, so the same y causes no
    // jump; the next 100 px add 25.6, 256 + 25.6 snapping to 282, and releasing shift re-anchors
    // again so 100 px add 256 to give 538.
    drag (100, true);
    EXPECT_DOUBLE_EQ (box.getValue(), 256.0);
    drag (0, true);
    EXPECT_DOUBLE_EQ (box.getValue(), 282.0); // 256 + 25.6, snapped
    drag (0, false);
    drag (-100, false);
    EXPECT_DOUBLE_EQ (box.getValue(), 538.0);
    // Far past the range the value is clamped to the maximum, 1024.
    drag (-10000, false);
    EXPECT_DOUBLE_EQ (box.getValue(), 1024.0);
    release (-10000, true);
}

TEST_F (DragFixture, DragStartsOnlyBeyondTwoPixelsAndClickOpensEditor)
{
    int starts = 0;
    int ends = 0;
    box.onDragStart = [&] { ++starts; };
    box.onDragEnd = [&] { ++ends; };

    press (20);
    // Moves of 2 px either way from the press stay under the threshold: no drag start and no value
    // change.
    drag (18);
    drag (22);
    EXPECT_EQ (starts, 0);
    EXPECT_DOUBLE_EQ (box.getValue(), 0.0);
    release (22, true); // the framework reports movement: no editor
    EXPECT_FALSE (box.isEditing());

    press (20);
    // Three px from the press crosses the threshold and starts exactly one drag.
    drag (17);
    drag (10);
    EXPECT_EQ (starts, 1);
    release (10, true);
    EXPECT_EQ (ends, 1);
    EXPECT_FALSE (box.isEditing());

    // Only a release with no reported movement opens the editor, and it starts no drag.
    press (20);
    release (20, false);
    EXPECT_TRUE (box.isEditing());
    EXPECT_EQ (starts, 1);
}

TEST_F (DragFixture, EmptyRangeKeepsTheStartValue)
{
    // With minimum equal to maximum, a 100 px drag must leave the value at 3.
    box.setRange (3.0, 3.0, 1.0);
    press (200);
    drag (100);
    EXPECT_DOUBLE_EQ (box.getValue(), 3.0);
}

TEST_F (DragFixture, DisabledBoxIgnoresPressesDragsAndClicks)
{
    // Every mouse path, double-click included, must leave the default 0 and open no editor.
    box.setEnabled (false);
    press (200);
    drag (100);
    release (100, true);
    press (100);
    release (100, false);
    box.mouseDoubleClick (event (100, false));
    EXPECT_DOUBLE_EQ (box.getValue(), 0.0);
    EXPECT_FALSE (box.isEditing());
}

TEST (NumberBox, EditorAcceptsSignOnlyForNegativeRangesAndLimitsLength)
{
    struct Case
    {
        double minimum;
        double interval;
        double value;
        const char* opening;
        const char* typed;
        const char* kept;
    };
    // The typed text replaces the opening text; a leading minus survives only when the minimum is
    // negative, other characters such as x are dropped, and the rest is cut to 12345 or 12.3456,
    // with the sign not counting toward the cut.
    const Case cases[] = {
        {0.0, 1.0, 7.0, "7", "-1234567", "12345"},
        {-10.0, 1.0, 3.0, "3", "-1234567", "-12345"},
        {0.0, 0.1, 2.5, "2.50", "-12.34567", "12.3456"},
        {-10.0, 0.1, 2.5, "2.50", "-12.345678x", "-12.3456"},
    };
    for (const auto& c : cases)
    {
        NumberBox box ("Y Lag");
        box.setRange (c.minimum, 1024.0, c.interval);
        box.setValue (c.value, juce::dontSendNotification);
        box.startTextEditing();
        ASSERT_NE (box.getEditor(), nullptr);
        EXPECT_EQ (box.getEditor()->getText(), c.opening);
        box.getEditor()->insertTextAtCaret (c.typed);
        EXPECT_EQ (box.getEditor()->getText(), c.kept) << c.minimum << " / " << c.interval;
        // The editor covers the content row, the rectangle layoutRows gives for 80 x 40 with
        // insets 10 and 6.
        EXPECT_EQ (box.getEditor()->getBounds(), juce::Rectangle<int> (10, 6, 60, 28));
    }
}

struct EditFixture : ::testing::Test
{
    // Sets the text and sends the key straight to the editor; editing must still be active just
    // after, and pumpUntil then waits for the deferred end.
    void typeAndPress (const juce::String& text, int keyCode)
    {
        box.getEditor()->setText (text, false);
        box.getEditor()->keyPressed (juce::KeyPress (keyCode));
        ASSERT_TRUE (box.isEditing()); // delivered later, never inside the key handler
        ASSERT_TRUE (tz_test::pumpUntil ([this] { return !box.isEditing(); }));
    }

    NumberBox box{"X Lag"};
};

TEST_F (EditFixture, TypingSnapsBeforeClampingAndEscapeCancels)
{
    box.setRange (0.0, 10.0, 0.5);
    box.startTextEditing();
    // 9.9 snaps to the 0.5 grid as 10.0, which is also the maximum.
    typeAndPress ("9.9", juce::KeyPress::returnKey);
    EXPECT_DOUBLE_EQ (box.getValue(), 10.0);

    box.startTextEditing();
    // Escape discards 1.2 and leaves the committed 10.
    typeAndPress ("1.2", juce::KeyPress::escapeKey);
    EXPECT_DOUBLE_EQ (box.getValue(), 10.0);

    box.startTextEditing();
    box.getEditor()->setText ("x", false);
    // Losing focus commits the text as return does; x does not parse, so 0 is committed.
    box.getEditor()->focusLost (juce::Component::focusChangedByMouseClick);
    ASSERT_TRUE (tz_test::pumpUntil ([this] { return !box.isEditing(); }));
    EXPECT_DOUBLE_EQ (box.getValue(), 0.0); // unparsable text commits 0
}

TEST_F (EditFixture, EditorIsDetachedInsideItsCallbackAndDeletedLater)
{
    box.startTextEditing();
    juce::Component::SafePointer<juce::TextEditor> editor (box.getEditor());
    bool aliveInCallback = false;
    bool detachedInCallback = false;
    int reported = -1;
    // A SafePointer turns null once its component is deleted, so the callback can tell a detached
    // editor from a deleted one.
    box.onValueChange = [&] (int v)
    {
        reported = v;
        aliveInCallback = editor != nullptr;
        detachedInCallback = aliveInCallback && editor->getParentComponent() == nullptr && !editor->isVisible();
    };
    typeAndPress ("42.9", juce::KeyPress::returnKey);

    // 42.9 reaches the callback as the whole number 43.
    EXPECT_EQ (reported, 43);
    EXPECT_TRUE (aliveInCallback);
    EXPECT_TRUE (detachedInCallback);
    // Deletion comes on a later message, after the callback has returned.
    EXPECT_TRUE (tz_test::pumpUntil ([&] { return editor == nullptr; }));
}

TEST (NumberBox, DragAndTypedValueEachReachTheHostInOneGesture)
{
    PluginAudioProcessor processor;
    NumberBox box ("X Lag");
    juce::AudioProcessorValueTreeState::SliderAttachment attachment (processor.parameters, param_ids::latencyX, box);
    tz_test::HostEventRecorder host (processor);

    const auto at = [&] (int y, bool dragged) {
        return mouseEventAt (box, {40.0f, static_cast<float> (y)}, {}, dragged);
    };
    box.mouseDown (at (300, false));
    // Steps of 7 px from 299 up to 201 make fifteen drag events, all within one press.
    for (int y = 299; y >= 200; y -= 7)
        box.mouseDrag (at (y, true));
    box.mouseUp (at (200, true));
    // Collapsed, the host sees one begin, changes, one end; more than five raw events shows
    // several changes were sent inside that one gesture.
    EXPECT_EQ (host.collapsed(), "BCE");
    EXPECT_GT (host.events.size(), 5u);
    EXPECT_GT (processor.parameters.getRawParameterValue (param_ids::latencyX)->load(), 100.0f);

    host.events.clear();
    box.startTextEditing();
    box.getEditor()->setText ("12.5", false);
    box.getEditor()->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (tz_test::pumpUntil ([&] { return !box.isEditing(); }));
    // A typed commit sends exactly one change wrapped in its own gesture.
    EXPECT_EQ (host.events, "BCE");
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue (param_ids::latencyX)->load(), 12.5f);
}

TEST (NumberBox, ANonFiniteValueIsIgnoredAndTheMessageLoopSettles)
{
    NumberBox box ("X Lag");
    // Runs the shared NaN routes against the box: attachment, value object and setValue.
    tz_test::expectNaNIsIgnored (box);
}
} // namespace
