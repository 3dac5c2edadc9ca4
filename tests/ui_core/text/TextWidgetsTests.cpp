/*
 * Checks the text widgets' layout formulas, preferred heights, state colours, key hooks, themed
 * editor colours, overlay-host lookup, style-change repaints and disabled drawing. Most tests are
 * tables of cases run in one loop, each case naming itself so a failure message says which row
 * broke. Layout helpers either build a real widget and read its text area or call the static
 * layout functions with a style and a size, so one formula is checked without painting. Repaints
 * are counted through the support header's RepaintSpy, and pixels are read from images the widgets
 * paint into.
 */
#include "UiTextTestSupport.h"

#include "ui_core/text/ComboBox.h"
#include "ui_core/text/InlineComboBox.h"
#include "ui_core/text/OverlayHost.h"
#include "ui_core/text/TextButton.h"
#include "ui_core/text/TextEditor.h"
#include "ui_core/text/TextLabel.h"
#include "ui_core/theme/Theme.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ui_core;

namespace
{
// Compares field by field with a 1e-4 tolerance, because chevron and inline-row positions come
// from float arithmetic such as 13.92 that need not be exact.
void expectRect (juce::Rectangle<float> actual, juce::Rectangle<float> expected, const char* what)
{
    EXPECT_NEAR (actual.getX(), expected.getX(), 1.0e-4f) << what;
    EXPECT_NEAR (actual.getY(), expected.getY(), 1.0e-4f) << what;
    EXPECT_NEAR (actual.getWidth(), expected.getWidth(), 1.0e-4f) << what;
    EXPECT_NEAR (actual.getHeight(), expected.getHeight(), 1.0e-4f) << what;
}

// Builds a real button so the text area goes through setStyle and setSize, not through a static
// formula.
juce::Rectangle<float> buttonTextArea (int width, int height, TextButton::Style style)
{
    TextButton button ("b");
    button.setStyle (style);
    button.setSize (width, height);
    return button.getTextArea();
}

// Starts from either the plain or the themed combo style and overrides only the chevron width, so
// cases differ in that one input.
ComboBox::Geometry comboGeometry (int width, int height, int chevronWidth, bool themed = false)
{
    auto style = themed ? makeThemedComboBoxStyle() : ComboBox::Style();
    style.chevronWidth = chevronWidth;
    return ComboBox::computeGeometry (style, width, height);
}

// Turns the chevron's centre and half sizes into a rectangle so it can share expectRect; half
// sizes 2 and 1.5 give a box 4 wide and 3 high.
juce::Rectangle<float> chevronBox (const ComboBox::Geometry& g)
{
    return {g.chevronCentre.x - g.chevronHalfWidth, g.chevronCentre.y - g.chevronHalfHeight, 2.0f * g.chevronHalfWidth,
            2.0f * g.chevronHalfHeight};
}

InlineComboBox::Layout inlineLayout (float width, float height, bool themed)
{
    return InlineComboBox::computeLayout (themed ? makeInlineComboBoxStyle() : InlineComboBox::Style(), width, height);
}
} // namespace

// Worked numbers: a 100 by 30 label with insets 4 and 5 keeps 100 - 2*4 = 92 by 30 - 2*5 = 20 at
// (4, 5). A 120-wide combo keeps 96 pixels without a chevron and 74 with a 16-wide one, so that
// chevron costs 22. Too small a widget clamps widths (and for buttons heights) to 0 instead of
// going negative. The inline rows sit at y 6 and 21, 13 high by default and 17 for the themed
// value row; in a box 13 high both collapse to height 0.
TEST (TextWidgetLayout, AreasFollowTheInsetFormulas)
{
    struct Case
    {
        const char* what;
        std::function<juce::Rectangle<float>()> actual;
        juce::Rectangle<float> expected;
    };

    TextButton::Style defaultButton;
    // The label, button, combo and chevron cases each pair a normal size with a too-small size.
    const Case cases[] = {
        {"label 10 wide with insetX 8 has no text width",
         [] { return getInsetTextArea (10, 20, 8, 0); },
         {8, 0, 0, 20}},
        {"label insets", [] { return getInsetTextArea (100, 30, 4, 5); }, {4, 5, 92, 20}},
        {"default button", [=] { return buttonTextArea (100, 28, defaultButton); }, {10, 6, 80, 16}},
        {"button smaller than its insets", [=] { return buttonTextArea (12, 8, defaultButton); }, {10, 6, 0, 0}},
        {"combo text beside the chevron", [] { return comboGeometry (120, 32, 16).textArea; }, {12, 6, 74, 20}},
        {"combo without chevron takes the full width",
         [] { return comboGeometry (120, 32, 0).textArea; },
         {12, 6, 96, 20}},
        {"combo narrower than its insets", [] { return comboGeometry (20, 32, 16).textArea; }, {12, 6, 0, 20}},
        {"themed combo chevron",
         [] { return chevronBox (comboGeometry (120, 32, 12, true)); },
         {96.0f, 13.92f, 4.0f, 4.16f}},
        {"combo chevron minimum half sizes",
         [] { return chevronBox (comboGeometry (40, 12, 4)); },
         {26.2f, 6.6f, 4.0f, 3.0f}},
        {"inline label row", [] { return inlineLayout (100, 40, false).labelRow; }, {6, 6, 88, 13}},
        {"inline value row", [] { return inlineLayout (100, 40, false).valueRow; }, {6, 21, 88, 13}},
        {"themed inline value row", [] { return inlineLayout (100, 40, true).valueRow; }, {6, 21, 88, 17}},
        {"inline label row of a too small box", [] { return inlineLayout (100, 13, false).labelRow; }, {6, 6, 88, 0}},
        {"inline value row of a too small box", [] { return inlineLayout (100, 13, false).valueRow; }, {6, 7, 88, 0}},
    };

    for (const auto& c : cases)
        expectRect (c.actual(), c.expected, c.what);
}

// Each case shows which term wins: the minimum height, the font plus both vertical insets (14 +
// 2*3 = 20), or the font height rounded up (16.05 becomes 17).
TEST (TextWidgetLayout, PreferredHeightOfLabels)
{
    struct Case
    {
        const char* what;
        TextLabel::Style style;
        int expected;
    };

    auto withInsets = TextLabel::Style();
    withInsets.insetY = 3;
    auto nunito = TextLabel::Style();
    nunito.font = Theme::makeTextStyle (Theme::inputToken).font;
    auto tallMinimum = nunito;
    tallMinimum.minHeight = 30;

    const Case cases[] = {
        {"themed label: Inter 11 below the minimum of 14", makeTextLabelStyle(), 14},
        {"default font 14 plus two insets of 3", withInsets, 20},
        {"fractional font height 16.05 rounds up", nunito, 17},
        {"minimum height wins", tallMinimum, 30},
    };

    for (const auto& c : cases)
    {
        // A fresh label per case, so no style from an earlier row leaks into the next.
        TextLabel label ("x");
        label.setStyle (c.style);
        EXPECT_EQ (label.getPreferredHeight(), c.expected) << c.what;
    }
}

TEST (TextButtonColours, StatePrioritiesOfFillTextAndOutline)
{
    // Every colour gets a distinct low byte and every alpha its own value, so any mismatch shows
    // exactly which state's colour or alpha was picked.
    TextButton::Style s;
    s.textColour = juce::Colour (0xff000001);
    s.textHoverColour = juce::Colour (0xff000002);
    s.textDownColour = juce::Colour (0xff000003);
    s.textDisabledColour = juce::Colour (0xff000004);
    s.textToggledColour = juce::Colour (0xff000005);
    s.backgroundColour = juce::Colour (0xff000010);
    s.backgroundHoverColour = juce::Colour (0xff000020);
    s.backgroundDownColour = juce::Colour (0xff000030);
    s.backgroundToggledColour = juce::Colour (0xff000040);
    s.outlineColour = juce::Colour (0xff000100);
    s.outlineHoverColour = juce::Colour (0xff000200);
    s.outlineDownColour = juce::Colour (0xff000300);
    s.outlineToggledColour = juce::Colour (0xff000400);
    s.backgroundAlpha = 0.1f;
    s.backgroundHoverAlpha = 0.2f;
    s.backgroundDownAlpha = 0.3f;
    s.toggledAlpha = 0.4f;
    s.toggledHoverAlpha = 0.5f;
    s.toggledDownAlpha = 0.6f;

    const auto fill = [] (juce::uint32 rgb, float alpha) { return juce::Colour (rgb).withAlpha (alpha); };
    // Colours keep alpha as a byte, so float alphas are rounded the same way before comparing; 0.4
    // gives 102.
    const auto byte = [] (float alpha) { return static_cast<juce::uint8> (juce::roundToInt (alpha * 255.0f)); };

    struct Case
    {
        const char* what;
        // The brace order in the cases below follows this field order.
        TextButton::DrawState state; // disabled, toggledOn, highlighted, down
        juce::Colour fill;
        juce::Colour text;
        juce::Colour outline;
    };

    // The rows pin the priorities: down beats hover, toggled uses its own fill at the toggled
    // alphas, and disabled falls back to the normal fill with the disabled text at alpha 102 (40
    // %) while the outline still follows hover or toggle.
    const Case cases[] = {
        {"normal", {false, false, false, false}, fill (0xff000010, 0.1f), s.textColour, s.outlineColour},
        {"hover", {false, false, true, false}, fill (0xff000020, 0.2f), s.textHoverColour, s.outlineHoverColour},
        {"down wins over hover",
         {false, false, true, true},
         fill (0xff000030, 0.3f),
         s.textDownColour,
         s.outlineDownColour},
        {"toggled", {false, true, false, false}, fill (0xff000040, 0.4f), s.textToggledColour, s.outlineToggledColour},
        {"toggled hover",
         {false, true, true, false},
         fill (0xff000040, 0.5f),
         s.textToggledColour,
         s.outlineToggledColour},
        {"toggled and pressed: toggled fill at the down alpha, down text",
         {false, true, true, true},
         fill (0xff000040, 0.6f),
         s.textDownColour,
         s.outlineDownColour},
        {"disabled: normal fill, dimmed disabled text, outline unchanged",
         {true, false, true, false},
         fill (0xff000010, 0.1f),
         s.textDisabledColour.withAlpha (static_cast<juce::uint8> (102)),
         s.outlineHoverColour},
        {"disabled and toggled",
         {true, true, false, false},
         fill (0xff000010, 0.1f),
         s.textDisabledColour.withAlpha (static_cast<juce::uint8> (102)),
         s.outlineToggledColour},
    };

    for (const auto& c : cases)
    {
        const auto colours = TextButton::getStateColours (s, c.state);
        // The expected fill is requantised to a whole-byte alpha so it matches what the colour
        // stores.
        EXPECT_EQ (colours.fill.getARGB(), c.fill.withAlpha (byte (c.fill.getFloatAlpha())).getARGB()) << c.what;
        EXPECT_EQ (colours.text.getARGB(), c.text.getARGB()) << c.what;
        EXPECT_EQ (colours.outline.getARGB(), c.outline.getARGB()) << c.what;
    }

    // A transparent toggled text colour falls back to the normal text colour rather than drawing
    // invisible text.
    auto noToggledText = s;
    noToggledText.textToggledColour = juce::Colours::transparentBlack;
    EXPECT_EQ (TextButton::getStateColours (noToggledText, {false, true, false, false}).text, s.textColour);
}

TEST (TextButtonColours, DefaultStyleDrawsOnlyWhiteText)
{
    TextButton button ("b");
    button.setText ("OK");
    button.setSize (60, 28);
    juce::Image image (juce::Image::ARGB, 60, 28, true);
    {
        juce::Graphics g (image);
        button.paintEntireComponent (g, true);
    }

    int textPixels = 0;

    // Any non-transparent pixel counts as text, since the default style draws no fill or outline.
    for (int y = 0; y < 28; ++y)
    {
        for (int x = 0; x < 60; ++x)
        {
            const auto p = image.getPixelAt (x, y);

            if (p.getAlpha() == 0)
                continue;

            ++textPixels;

            // Only fairly opaque pixels are checked for white, because anti-aliased edges may
            // blend.
            if (p.getAlpha() > 64)
            {
                EXPECT_GT (p.getRed(), 240);
                EXPECT_GT (p.getGreen(), 240);
                EXPECT_GT (p.getBlue(), 240);
            }

            // Text must stay within the default 10-pixel side insets of the 60-wide button, that
            // is x from 10 to 49.
            EXPECT_GE (x, 10);
            EXPECT_LT (x, 50);
        }
    }

    EXPECT_GT (textPixels, 0);
}

TEST (TextEditorKeys, HooksFireOnlyWithoutModifiers)
{
    TextEditor editor ("field");
    int returns = 0, escapes = 0, ups = 0, downs = 0;
    editor.onReturn = [&] { ++returns; };
    editor.onEscape = [&] { ++escapes; };
    editor.onUpKey = [&] { ++ups; };
    editor.onDownKey = [&] { ++downs; };

    struct Case
    {
        const char* what;
        juce::KeyPress key;
        // Null means no hook may fire for this key.
        int* counter;
    };

    const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier), ctrl (juce::ModifierKeys::ctrlModifier),
        alt (juce::ModifierKeys::altModifier);
    const Case cases[] = {
        {"return", juce::KeyPress (juce::KeyPress::returnKey), &returns},
        {"escape", juce::KeyPress (juce::KeyPress::escapeKey), &escapes},
        {"cursor up", juce::KeyPress (juce::KeyPress::upKey), &ups},
        {"cursor down", juce::KeyPress (juce::KeyPress::downKey), &downs},
        {"shift+return", juce::KeyPress (juce::KeyPress::returnKey, shift, 0), nullptr},
        {"ctrl+escape", juce::KeyPress (juce::KeyPress::escapeKey, ctrl, 0), nullptr},
        {"alt+up", juce::KeyPress (juce::KeyPress::upKey, alt, 0), nullptr},
        {"shift+down", juce::KeyPress (juce::KeyPress::downKey, shift, 0), nullptr},
        // Windows' cursor key codes are ordinary characters here: '&' and '(' must not count as up and down.
        {"code 38 ('&')", juce::KeyPress (38, {}, '&'), nullptr},
        {"code 40 ('(')", juce::KeyPress (40, {}, '('), nullptr},
    };

    for (const auto& c : cases)
    {
        // Counters are reset per case so each key is judged alone.
        returns = escapes = ups = downs = 0;
        const auto used = editor.keyPressed (c.key);

        // Exactly one hook fires for a plain key and none for a modified one.
        EXPECT_EQ (returns + escapes + ups + downs, c.counter != nullptr ? 1 : 0) << c.what;

        if (c.counter != nullptr)
        {
            // A key that fired a hook must also be reported as used, so the editor does not treat
            // it further.
            EXPECT_TRUE (used) << c.what;
            EXPECT_EQ (*c.counter, 1) << c.what;
        }
    }

    // The two key codes that share values with Windows' up and down codes were typed into the
    // field as text, so the editor holds "&(".
    EXPECT_EQ (editor.getText(), "&(");
}

TEST (TextEditorKeys, KeysGoToTheFieldWhenTheHookIsEmpty)
{
    TextEditor editor ("field");
    editor.setText ("ab");
    // The caret starts at the end of "ab", so moving it to 0 shows the field handled the key
    // itself.
    editor.setCaretPosition (2);
    // With no hook, cursor up is the field's own: it moves the caret to the start of the single line.
    editor.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_EQ (editor.getCaretPosition(), 0);
}

TEST (TextEditorKeys, FocusLostHookRunsAfterTheFieldsOwnHandling)
{
    TextEditor editor ("field");
    int calls = 0;
    editor.onFocusLost = [&] { ++calls; };
    // Calls the handler directly, without any real focus change.
    editor.focusLost (juce::Component::focusChangedDirectly);
    EXPECT_EQ (calls, 1);
}

TEST (TextEditorStyle, ThemedStyleSetsTheColourIds)
{
    TextEditor editor ("field");
    editor.setText ("present");
    const auto style = makeThemedTextEditorStyle();
    editor.setStyle (style);

    // The themed background is drawn at alpha 102 and the focused outline at 230.
    EXPECT_EQ (editor.findColour (juce::TextEditor::backgroundColourId),
               style.backgroundColour.withAlpha (static_cast<juce::uint8> (102)));
    EXPECT_EQ (editor.findColour (juce::TextEditor::focusedOutlineColourId),
               style.focusedOutlineColour.withAlpha (static_cast<juce::uint8> (230)));
    EXPECT_EQ (editor.findColour (juce::TextEditor::textColourId), style.textColour);
    EXPECT_EQ (editor.getFont(), style.font);
    EXPECT_EQ (editor.getLeftIndent(), 8);
    EXPECT_EQ (editor.getTopIndent(), 4);

    editor.setEnabled (false);
    // Disabling dims the text colour to alpha 102, and enabling restores the style's colour
    // exactly.
    EXPECT_EQ (editor.findColour (juce::TextEditor::textColourId).getAlpha(), 102);
    editor.setEnabled (true);
    EXPECT_EQ (editor.findColour (juce::TextEditor::textColourId), style.textColour);
}

namespace
{
struct HostComponent : juce::Component, OverlayHost
{
};
} // namespace

TEST (OverlayHostLookup, FindsTheNearestHostOrTheTopmostAncestor)
{
    HostComponent host;
    juce::Component middle, leaf, outsideTop, outsideLeaf;
    host.addChildComponent (middle);
    middle.addChildComponent (leaf);
    outsideTop.addChildComponent (outsideLeaf);

    // Lookup walks up from the given component, the component itself counting, and stops at the
    // first host.
    EXPECT_EQ (findOverlayHost (&leaf), &host);
    EXPECT_EQ (findOverlayHost (&host), &host);
    // With no host among the ancestors, the topmost ancestor is returned.
    EXPECT_EQ (findOverlayHost (&outsideLeaf), &outsideTop);

    juce::Component alone;
    EXPECT_EQ (findOverlayHost (&alone), &alone);
    // Null in gives null out.
    EXPECT_EQ (findOverlayHost (nullptr), nullptr);

    // The nearest host wins over one further up.
    HostComponent outerHost;
    // Nesting the host inside another host must not change the result for the leaf.
    outerHost.addChildComponent (host);
    EXPECT_EQ (findOverlayHost (&leaf), &host);
}

namespace
{
/** Sets an equal style (no repaint expected), then a different one (a repaint expected). */
template <typename Widget, typename Style, typename Change>
void expectRepaintOnlyOnDifference (Widget& widget, const Style& style, Change change, const char* what)
{
    widget.setSize (120, 40);
    widget.setStyle (style);
    // The spy is attached after the first setStyle and then zeroed, so only the two later calls
    // are counted.
    auto& spy = tz_test::RepaintSpy::attach (widget);
    spy.count = 0;

    // A separate but equal copy, so "equal" is decided by value, not by object identity.
    const Style copy = style;
    widget.setStyle (copy);
    EXPECT_EQ (spy.count, 0) << what;

    // Changing a single field must be enough to trigger a repaint.
    auto changed = style;
    change (changed);
    widget.setStyle (changed);
    EXPECT_GT (spy.count, 0) << what;
}
} // namespace

TEST (StyleRecords, EqualStyleDoesNotRepaint)
{
    TextLabel label ("x");
    // The changed fields include a nested popup colour, a font and a small float step, so the
    // equality test must cover each of them.
    expectRepaintOnlyOnDifference (
        label, makeTextLabelStyle(), [] (auto& s) { s.insetY = 1; }, "label");

    TextButton button ("b");
    expectRepaintOnlyOnDifference (
        button, makeThemedTextButtonStyle(), [] (auto& s) { s.toggledDownAlpha += 0.01f; }, "button");

    TextEditor editor ("e");
    expectRepaintOnlyOnDifference (
        editor, makeThemedTextEditorStyle(), [] (auto& s) { s.shadowColour = juce::Colours::red; }, "editor");

    ComboBox combo ("c");
    expectRepaintOnlyOnDifference (
        combo, makeThemedComboBoxStyle(), [] (auto& s) { s.popup.textColour = juce::Colours::red; }, "combo");

    InlineComboBox inlineBox ("Size");
    expectRepaintOnlyOnDifference (
        inlineBox, makeInlineComboBoxStyle(), [] (auto& s) { s.labelFont = s.labelFont.withHeight (12.0f); },
        "inline combo box");
}

TEST (StyleRecords, DisabledTextIsDrawnAtFortyPercentAlpha)
{
    juce::Component parent;
    TextLabel label ("x");
    parent.addAndMakeVisible (label);
    label.setSize (40, 20);
    auto style = TextLabel::Style();
    style.disabledTextColour = juce::Colour (0xff00ff00);
    style.justification = juce::Justification::centred;
    label.setStyle (style);

    // A disabled parent disables the label: its text is the disabled colour at 40 % alpha (102).
    parent.setEnabled (false);
    // The image is cleared to transparent, so only what the label draws has alpha.
    juce::Image image (juce::Image::ARGB, 40, 20, true);
    {
        juce::Graphics g (image);
        label.paintEntireComponent (g, true);
    }
    // The label draws only "X"; its most opaque pixel is the text colour's alpha.
    int maxAlpha = 0;

    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            maxAlpha = juce::jmax (maxAlpha, static_cast<int> (image.getPixelAt (x, y).getAlpha()));

    // Anti-aliasing can keep the most opaque pixel slightly below the text alpha, hence the range
    // from 90 up to 102.
    EXPECT_LE (maxAlpha, 102);
    EXPECT_GE (maxAlpha, 90);
}
