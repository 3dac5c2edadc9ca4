/*
 * Tests the slider text entry: how a value becomes opening text, how typed text is filtered,
 * parsed, snapped and clamped, where the editor is placed, and the life cycle of an edit. An edit
 * opens with tryStart and takes keys or a focus loss in its editor. It then commits or cancels
 * later on the message thread, so these tests pump messages until the entry is no longer active.
 * Commits go to the slider unless one-shot hooks supply the start value or the target. The editor
 * is detached during the commit but deleted later. The last test sends a typed value through a
 * parameter attachment into the processor.
 */
#include "ControlTestSupport.h"
#include "MessagePump.h"

#include "ui_core/controls/Rotary3DKnob.h"
#include "ui_core/controls/SliderTextEntry.h"
#include "plugin/ParameterIds.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using ui_core::SliderTextEntry;

TEST (SliderTextEntry, OpeningTextFollowsTheInterval)
{
    struct Case
    {
        double value;
        double interval;
        const char* text;
    };
    // Integer mode rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3. Otherwise two
    // decimals are shown whatever the interval, so an interval of 0.1 still gives -1.23. An
    // interval of 0.999999999 still counts as 1, while 0.99999999 no longer does.
    const Case cases[] = {
        {2.5, 1.0, "3"},          {-2.5, 1.0, "-3"},       {7.0, 1.0, "7"},
        {2.4999, 1.0, "2"},       {2.5, 0.01, "2.50"},     {-1.234, 0.1, "-1.23"},
        {1000.0, 0.5, "1000.00"}, {2.5, 0.999999999, "3"}, {2.5, 0.99999999, "2.50"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (SliderTextEntry::formatForEdit (c.value, SliderTextEntry::isIntegerMode (c.interval)), c.text)
            << c.value << " / " << c.interval;
}

TEST (SliderTextEntry, CommittedTextIsParsedSnappedFromZeroAndClamped)
{
    // A 1101-digit number, larger than any double can hold.
    const auto longOne = "1" + std::string (1100, '0');
    struct Case
    {
        const char* text;
        double interval;
        double minimum;
        double maximum;
        double expected;
    };
    // Snapping rounds halves away from zero, as the opening text does, and comes before clamping,
    // so 7.456 still ends at the maximum. Reading stops at the first character that cannot
    // continue a number, so "1.2.3" reads as 1.2.
    const Case cases[] = {
        {"7.456", 0.5, 0.0, 5.0, 5.0}, // snaps to 7.5, then clamps
        {"2.26", 0.1, 0.0, 10.0, 2.3},
        {"-3.3", 0.1, -36.0, 36.0, -3.3},
        {"-40", 0.1, -36.0, 36.0, -36.0},
        {"2.5", 1.0, 0.0, 10.0, 3.0},
        {"-2.5", 1.0, -10.0, 10.0, -3.0},
        {"0.7", 0.25, 0.0, 1.0, 0.75},
        {"1.3", 1.0, 1.5, 9.0, 1.5},       // snapping counts from zero, not from the minimum
        {"12.34", 0.0, 0.0, 100.0, 12.34}, // no interval: no snapping
        {"1.2.3", 0.01, 0.0, 10.0, 1.2},
        {"abc", 1.0, 1.0, 100.0, 1.0}, // no number commits 0
        {"", 1.0, -5.0, 5.0, 0.0},
        {"-", 1.0, -5.0, 5.0, 0.0},
        // Exponents and lengths beyond a double: an infinity or a zero of the number's sign, then snapped and
        // clamped. JUCE's reader overflowed an int on these exponents and read the first as 0.
        {"1e2147483648", 0.01, -36.0, 36.0, 36.0},
        {"-1e2147483648", 0.01, -36.0, 36.0, -36.0},
        {"1e-2147483649", 0.01, -36.0, 36.0, 0.0},
        {longOne.c_str(), 1.0, 1.0, 100.0, 100.0},
        {"2.5e1", 1.0, 1.0, 100.0, 25.0},
    };
    for (const auto& c : cases)
    {
        // parseEntry takes the interval but not the range; clamping is a separate step here.
        const auto value =
            SliderTextEntry::clampToRange (SliderTextEntry::parseEntry (c.text, c.interval), c.minimum, c.maximum);
        EXPECT_NEAR (value, c.expected, 1e-9) << '"' << c.text << "\" interval " << c.interval;
    }
}

TEST (SliderTextEntry, EditorFiltersCharactersAndLimitsLength)
{
    struct Case
    {
        double interval;
        const char* typed;
        const char* kept;
    };
    // With interval 1, an eight-digit string keeps six characters. Letters, 'e', '+' and ',' are
    // dropped, while the minus sign and the point stay. With interval 0.01 the kept text is
    // -1234.56.
    const Case cases[] = {
        {1.0, "12345678", "123456"},
        {1.0, "-1a2b.3", "-12.3"},
        {0.01, "-1234.5678", "-1234.56"},
        {0.01, "1e5+2,5", "1525"},
    };
    for (const auto& c : cases)
    {
        juce::Slider slider;
        // The range is wide enough that none of the typed numbers lies outside it.
        slider.setRange (-100000.0, 100000.0, c.interval);
        SliderTextEntry entry (slider);
        ASSERT_TRUE (entry.tryStart());
        entry.getEditor()->insertTextAtCaret (c.typed);
        EXPECT_EQ (entry.getEditor()->getText(), c.kept) << c.typed;
        // Each case closes its edit without committing before its slider goes out of scope.
        entry.finish (false);
    }
}

TEST (SliderTextEntry, SmallOwnerGetsAnOverflowingEditorAndHostBackdrop)
{
    // The editor is at least 50 by 24 and centred on its owner. For 30 by 20 that gives (30 - 50)
    // / 2 = -10 and (20 - 24) / 2 = -2. An owner that is already larger keeps its own bounds.
    EXPECT_EQ (SliderTextEntry::editorArea (30, 20), juce::Rectangle<int> (-10, -2, 50, 24));
    EXPECT_EQ (SliderTextEntry::editorArea (80, 60), juce::Rectangle<int> (0, 0, 80, 60));
    EXPECT_EQ (SliderTextEntry::editorArea (49, 23), juce::Rectangle<int> (0, 0, 50, 24)); // -1 / 2 truncates to 0

    juce::Component host;
    host.setSize (300, 200);
    juce::Slider knob;
    host.addAndMakeVisible (knob);
    knob.setBounds (100, 50, 30, 20);

    SliderTextEntry entry (knob);
    // With a host set, the editor is placed in the host instead of the knob, so it can extend past
    // the knob's bounds.
    entry.host = &host;
    ASSERT_TRUE (entry.tryStart());
    EXPECT_EQ (entry.getEditor()->getParentComponent(), &host);
    // These are host coordinates: the knob's position (100, 50) plus the offset (-10, -2).
    EXPECT_EQ (entry.getEditor()->getBounds(), juce::Rectangle<int> (90, 48, 50, 24));
    ASSERT_EQ (host.getNumChildComponents(), 3);
    // The host holds the knob, then a backdrop two pixels larger than the editor on every side,
    // then the editor on top.
    EXPECT_EQ (host.getChildComponent (1)->getBounds(), juce::Rectangle<int> (88, 46, 54, 28)); // the backdrop
    EXPECT_EQ (host.getChildComponent (2), entry.getEditor());

    // Once the knob is larger than 50 by 24, updateBounds makes the editor match it exactly, and
    // the backdrop follows.
    knob.setBounds (100, 50, 60, 40);
    entry.updateBounds();
    EXPECT_EQ (entry.getEditor()->getBounds(), juce::Rectangle<int> (100, 50, 60, 40));
    EXPECT_EQ (host.getChildComponent (1)->getBounds(), juce::Rectangle<int> (98, 48, 64, 44));

    entry.finish (false);
    EXPECT_EQ (host.getNumChildComponents(), 1); // backdrop deleted, editor detached at once
}

TEST (SliderTextEntry, SecondStartWhileOpenChangesNothing)
{
    juce::Slider slider;
    SliderTextEntry entry (slider);
    // A second tryStart while the entry is open returns false and keeps the same editor, so the
    // slider gains only one child.
    const auto childrenBefore = slider.getNumChildComponents();
    ASSERT_TRUE (entry.tryStart());
    auto* first = entry.getEditor();
    EXPECT_FALSE (entry.tryStart());
    EXPECT_EQ (entry.getEditor(), first);
    EXPECT_EQ (slider.getNumChildComponents(), childrenBefore + 1);
}

struct EntryFixture : ::testing::Test
{
    // A range of 0 to 10 in steps of 0.5 and a start value of 2, so commits show both snapping and
    // the two-decimal opening text.
    EntryFixture()
    {
        slider.setRange (0.0, 10.0, 0.5);
        slider.setValue (2.0, juce::dontSendNotification);
    }

    // Sets the text without a change message, then sends the key straight to the editor's key
    // handler.
    void typeAndPress (const juce::String& text, int keyCode)
    {
        entry.getEditor()->setText (text, false);
        entry.getEditor()->keyPressed (juce::KeyPress (keyCode));
    }

    // Commits and cancels arrive through the message loop, so the entry closes only once pending
    // messages have been delivered.
    void pumpUntilClosed()
    {
        ASSERT_TRUE (tz_test::pumpUntil ([this] { return !entry.isActive(); }));
    }

    juce::Slider slider;
    SliderTextEntry entry{slider};
};

TEST_F (EntryFixture, ReturnCommitsAsynchronouslyAndEscapeCancels)
{
    // 7.456 snaps to 7.5 at interval 0.5. Reopening shows it with two decimals, and Escape
    // discards the typed 1.
    ASSERT_TRUE (entry.tryStart());
    typeAndPress ("7.456", juce::KeyPress::returnKey);
    EXPECT_TRUE (entry.isActive()); // delivered later on the message thread, never inside the key handler
    pumpUntilClosed();
    EXPECT_DOUBLE_EQ (slider.getValue(), 7.5);

    ASSERT_TRUE (entry.tryStart());
    EXPECT_EQ (entry.getEditor()->getText(), "7.50");
    typeAndPress ("1", juce::KeyPress::escapeKey);
    pumpUntilClosed();
    EXPECT_DOUBLE_EQ (slider.getValue(), 7.5);
}

TEST_F (EntryFixture, FocusLossCommits)
{
    ASSERT_TRUE (entry.tryStart());
    entry.getEditor()->setText ("4", false);
    // Losing focus through a mouse click commits the typed text, just as Return does.
    entry.getEditor()->focusLost (juce::Component::focusChangedByMouseClick);
    pumpUntilClosed();
    EXPECT_DOUBLE_EQ (slider.getValue(), 4.0);
}

TEST_F (EntryFixture, EditorIsDetachedInsideItsCallbackAndDeletedLater)
{
    const auto childrenBefore = slider.getNumChildComponents();
    ASSERT_TRUE (entry.tryStart());
    // The SafePointer becomes null once the editor is deleted, which shows when the deletion
    // happens.
    juce::Component::SafePointer<juce::TextEditor> editor (entry.getEditor());

    bool aliveInCallback = false;
    bool detachedInCallback = false;
    // Inside the commit the editor must already be out of the component tree and hidden, but not
    // yet deleted.
    entry.onCommit = [&] (double)
    {
        aliveInCallback = editor != nullptr;
        detachedInCallback = aliveInCallback && editor->getParentComponent() == nullptr && !editor->isVisible();
    };
    typeAndPress ("3", juce::KeyPress::returnKey);
    pumpUntilClosed();

    EXPECT_TRUE (aliveInCallback);
    EXPECT_TRUE (detachedInCallback);
    EXPECT_EQ (slider.getNumChildComponents(), childrenBefore);
    EXPECT_TRUE (tz_test::pumpUntil ([&] { return editor == nullptr; }));
}

TEST_F (EntryFixture, LateFocusLossOfAClosedEditorLeavesTheNextEditOpen)
{
    ASSERT_TRUE (entry.tryStart());
    juce::Component::SafePointer<juce::TextEditor> first (entry.getEditor());
    // The commit hook reopens the entry at once, so the entry must already read as closed before
    // the hook runs.
    entry.onCommit = [&] (double)
    {
        // The closed editor still exists until its posted deletion; a focus loss it delivers now must not close
        // the edit that has just opened.
        ASSERT_TRUE (entry.tryStart());
        auto* closed = first.getComponent();
        ASSERT_NE (closed, nullptr);
        closed->onFocusLost();
    };
    typeAndPress ("3", juce::KeyPress::returnKey);
    ASSERT_TRUE (tz_test::pumpUntil ([&] { return first == nullptr; }));

    // The second edit survives the stray focus loss. It opened on the slider's unchanged 2,
    // because the first commit went to the hook and not to the slider.
    EXPECT_TRUE (entry.isActive());
    ASSERT_NE (entry.getEditor(), nullptr);
    EXPECT_EQ (entry.getEditor()->getText(), "2.00");
    EXPECT_DOUBLE_EQ (slider.getValue(), 2.0);
}

TEST (SliderTextEntry, ClosedEditorOutlivingItsEntryIsHarmless)
{
    juce::Slider slider;
    // The entry lives on the heap so the commit hook can delete it while its editor is still
    // waiting to be deleted.
    auto entry = std::make_unique<SliderTextEntry> (slider);
    ASSERT_TRUE (entry->tryStart());
    juce::Component::SafePointer<juce::TextEditor> editor (entry->getEditor());
    entry->onCommit = [&] (double)
    {
        entry.reset(); // the commit target deletes the entry, as a closing panel would
        auto* closed = editor.getComponent();
        ASSERT_NE (closed, nullptr);
        closed->onFocusLost();
    };
    // Return goes straight to the editor; after that, only the editor's own deletion is awaited.
    editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (tz_test::pumpUntil ([&] { return editor == nullptr; }));
    EXPECT_EQ (entry, nullptr);
}

TEST_F (EntryFixture, OneShotHooksReplaceStartValueAndTarget)
{
    double committed = -1.0;
    // Both hooks serve a single edit: valueForEdit gives the opening text, and the committed value
    // goes to onCommit while the slider keeps 2.
    entry.valueForEdit = [] { return 12.25; };
    entry.onCommit = [&] (double v) { committed = v; };
    ASSERT_TRUE (entry.tryStart());
    EXPECT_EQ (entry.getEditor()->getText(), "12.25");

    typeAndPress ("27.3", juce::KeyPress::returnKey);
    pumpUntilClosed();
    EXPECT_DOUBLE_EQ (committed, 27.5); // snapped, not clamped to the slider's range
    EXPECT_DOUBLE_EQ (slider.getValue(), 2.0);
    // Both hooks are cleared once used, so the next edit reads from and commits to the slider.
    EXPECT_EQ (entry.valueForEdit, nullptr);
    EXPECT_EQ (entry.onCommit, nullptr);

    ASSERT_TRUE (entry.tryStart());
    typeAndPress ("6", juce::KeyPress::returnKey);
    pumpUntilClosed();
    EXPECT_DOUBLE_EQ (committed, 27.5);
    EXPECT_DOUBLE_EQ (slider.getValue(), 6.0);
}

TEST (SliderTextEntry, TypedValueReachesTheHostInOneGesture)
{
    PluginAudioProcessor processor;
    ui_core::Rotary3DKnob knob;
    // The knob is attached to the scaleX parameter, and the recorder collects the processor's
    // host-side events as a string of letters.
    juce::AudioProcessorValueTreeState::SliderAttachment attachment (processor.parameters, param_ids::scaleX, knob);
    tz_test::HostEventRecorder host (processor);

    ASSERT_TRUE (knob.textEntry.tryStart());
    knob.textEntry.getEditor()->setText ("-3.27", false);
    knob.textEntry.getEditor()->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (tz_test::pumpUntil ([&] { return !knob.textEntry.isActive(); }));

    // One commit must produce exactly this event string, and -3.27 must reach the parameter to
    // within 1e-5.
    EXPECT_EQ (host.events, "BCE");
    EXPECT_NEAR (processor.parameters.getRawParameterValue (param_ids::scaleX)->load(), -3.27f, 1e-5f);

    ASSERT_TRUE (knob.textEntry.tryStart());
    knob.textEntry.getEditor()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (tz_test::pumpUntil ([&] { return !knob.textEntry.isActive(); }));
    // Escape leaves the string as it was, so a cancelled edit reports nothing.
    EXPECT_EQ (host.events, "BCE");
}
} // namespace
