/*
 * Implements a slider drawn as a labelled numeric box whose value changes by vertical drag or
 * through a temporary text editor. The mouse handlers set hover, drag and edit flags that paint
 * reads to choose its fill and border. mouseDrag turns pixel travel into a value through
 * getDragValue, and a press released without a drag calls startTextEditing, whose editor callbacks
 * end in finishTextEditing. Drags and typed commits both wrap their value changes in a
 * ScopedDragNotification, so listeners see one begin and end per gesture. valueChanged consults
 * the finite-value guard before reporting a truncated int.
 */
#include "ui_core/controls/NumberBox.h"

#include "ui_core/theme/StyleAlpha.h"
#include "ui_core/theme/FontHelpers.h"
#include "ui_core/controls/SliderTextEntry.h"
#include "ui_core/theme/Theme.h"

#include <cmath>
#include <limits>

namespace ui_core
{
namespace
{
// Non-finite input gives 0. Other values are clamped to the int range before truncation, so the
// cast cannot overflow: 3.9 gives 3, -3.9 gives -3, and 1e12 gives the int maximum.
int truncateToInt (double value) noexcept
{
    if (!std::isfinite (value))
        return 0;
    constexpr auto lowest = static_cast<double> (std::numeric_limits<int>::min());
    constexpr auto highest = static_cast<double> (std::numeric_limits<int>::max());
    return static_cast<int> (std::trunc (juce::jlimit (lowest, highest, value)));
}
} // namespace

//==============================================================================
NumberBox::Style::Style() : valueFont (makeDefaultFont (14.0f)), labelFont (makeDefaultFont (14.0f)) {}

// Compares every field, so setStyle skips the repaint only when nothing differs. A field added to
// Style must also be added here, or a change to that field alone is ignored.
bool NumberBox::Style::operator== (const Style& other) const noexcept
{
    return valueFont == other.valueFont && labelFont == other.labelFont && justification == other.justification &&
           labelColour == other.labelColour && valueColour == other.valueColour &&
           editorTextColour == other.editorTextColour && labelGap == other.labelGap &&
           backgroundColour == other.backgroundColour && backgroundAlpha == other.backgroundAlpha &&
           hoverBackgroundColour == other.hoverBackgroundColour && hoverBackgroundAlpha == other.hoverBackgroundAlpha &&
           dragBackgroundColour == other.dragBackgroundColour && dragBackgroundAlpha == other.dragBackgroundAlpha &&
           editBackgroundColour == other.editBackgroundColour && editBackgroundAlpha == other.editBackgroundAlpha &&
           borderColour == other.borderColour && borderAlpha == other.borderAlpha &&
           activeBorderColour == other.activeBorderColour && activeBorderAlpha == other.activeBorderAlpha &&
           editBorderColour == other.editBorderColour && editBorderAlpha == other.editBorderAlpha &&
           borderThickness == other.borderThickness && cornerRadius == other.cornerRadius && insetX == other.insetX &&
           insetY == other.insetY && pixelsPerPercent == other.pixelsPerPercent && suffix == other.suffix;
}

// Starts from the default Style and overrides every field with theme colours, fonts and spacing.
// The idle background and border both have alpha 0, so paint draws neither and the box frame
// appears only on hover, drag or edit.
NumberBox::Style makeNumberBoxStyle()
{
    NumberBox::Style style;
    const auto& colours = Theme::colours();
    const auto& spacing = Theme::spacing();
    style.valueFont = makeMonoFont (15.0f);
    style.labelFont = withTracking (makeFont (interMedium, 11.0f), 0.1f);
    style.justification = juce::Justification::centred;
    style.labelColour = colours[11];
    style.valueColour = colours[45];
    style.editorTextColour = colours[9];
    style.labelGap = 2;
    style.backgroundColour = juce::Colour (0x00000000);
    style.backgroundAlpha = 0.0f;
    style.hoverBackgroundColour = colours[2];
    style.hoverBackgroundAlpha = 0.3f;
    style.dragBackgroundColour = colours[2];
    style.dragBackgroundAlpha = 0.5f;
    style.editBackgroundColour = colours[0];
    style.editBackgroundAlpha = 0.8f;
    style.borderColour = juce::Colour (0x00000000);
    style.borderAlpha = 0.0f;
    style.activeBorderColour = colours[17];
    style.activeBorderAlpha = 0.6f;
    style.editBorderColour = colours[45];
    style.editBorderAlpha = 0.8f;
    style.borderThickness = 1.0f;
    style.cornerRadius = 4.0f;
    style.insetX = spacing[4];
    style.insetY = spacing[4];
    style.pixelsPerPercent = 4.0f;
    style.suffix = juce::String();
    return style;
}

//==============================================================================
NumberBox::Rows NumberBox::layoutRows (float width, float height, int insetX, int insetY, int labelGap) noexcept
{
    // For example, 80 x 40 with insets 10 and 6 and gap 2 gives content {10, 6, 60, 28},
    // labelHeight (28 - 2) / 2 = 13, rest 15, label {10, 6, 60, 13} and value {10, 21, 60, 13}.
    // With a content height of 1, the label height clamps to 0, the gap shrinks to 1 and the value
    // row has height 0.
    Rows rows;
    rows.content = {static_cast<float> (insetX), static_cast<float> (insetY),
                    juce::jmax (0.0f, width - 2.0f * static_cast<float> (insetX)),
                    juce::jmax (0.0f, height - 2.0f * static_cast<float> (insetY))};
    const auto contentHeight = rows.content.getHeight();
    const auto labelHeight =
        juce::jmax (0.0f, juce::jmin (contentHeight, (contentHeight - static_cast<float> (labelGap)) * 0.5f));
    const auto rest = contentHeight - labelHeight;
    const auto gap = juce::jmin (rest, static_cast<float> (labelGap));
    rows.label = rows.content.withHeight (labelHeight);
    rows.value = {rows.content.getX(), rows.content.getY() + labelHeight + gap, rows.content.getWidth(), rest - gap};
    return rows;
}

// The negated test also sends NaN to 1 place. For example, 0.05 has floor(log10) = -2 and gets 3
// places, and 0.5 gets 2. Tiny magnitudes such as 1e-12 are capped at 9.
int NumberBox::decimalPlacesFor (double magnitude) noexcept
{
    if (!(magnitude > 0.0 && magnitude < 1.0))
        return 1;
    return juce::jlimit (1, 9, 1 - static_cast<int> (std::floor (std::log10 (magnitude))));
}

juce::String NumberBox::formatValueText (double value, double interval, const juce::String& suffix)
{
    if (SliderTextEntry::isIntegerMode (interval))
        return SliderTextEntry::formatForEdit (value, true) + suffix;
    // Places come from the absolute value, so -0.05 and 0.05 both get 3 decimals.
    return juce::String (value, decimalPlacesFor (std::abs (value))) + suffix;
}

int NumberBox::maxEntryLength (bool integerMode, bool allowNegatives) noexcept
{
    return 5 + (allowNegatives ? 1 : 0) + (integerMode ? 0 : 2);
}

const char* NumberBox::allowedEntryCharacters (bool allowNegatives) noexcept
{
    return allowNegatives ? "0123456789.-" : "0123456789.";
}

//==============================================================================
NumberBox::NumberBox (const juce::String& labelText) : label (labelText)
{
    // There is no built-in text box because paint draws the label and value itself. The mouse
    // overrides below do not call the Slider base, so its own drag handling is not used.
    setSliderStyle (juce::Slider::LinearVertical);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    setRange (0.0, 1024.0, 1.0);
    setValue (0.0, juce::dontSendNotification);
    setSize (80, 40);
}

NumberBox::~NumberBox()
{
    // The gesture ends in the body while the box is still fully alive, so its end notification
    // runs against an intact slider. The editor is dropped after it.
    dragGesture.reset();
    editor.reset();
}

void NumberBox::setStyle (const Style& newStyle)
{
    if (newStyle == style)
        return;

    style = newStyle;
    repaint();
}

juce::String NumberBox::getValueText() const
{
    if (formatValue != nullptr)
        return formatValue (getValue());
    return formatValueText (getValue(), getInterval(), style.suffix);
}

double NumberBox::getDragValue (int dy)
{
    // With pixelsPerPercent 4, the whole range spans 400 pixels, or 4000 in fine mode. For
    // example, range 0..1024 starting at 512 (proportion 0.5) with dy = 100 gives 0.75, which is
    // 768 after snapping to the interval of 1. The proportion goes through the slider's own value
    // mapping, so a skewed range is honoured.
    const auto pixelsForRange = static_cast<double> (style.pixelsPerPercent) * 100.0 * (fineMode ? 10.0 : 1.0);
    const auto minimum = getMinimum();
    const auto maximum = getMaximum();

    auto value = dragStartValue;
    // An empty range or a non-positive pixel span keeps the start value instead of dividing by
    // zero.
    if (maximum - minimum > 0.0 && pixelsForRange > 0.0)
    {
        const auto proportion = juce::jlimit (
            0.0, 1.0, valueToProportionOfLength (dragStartValue) + static_cast<double> (dy) / pixelsForRange);
        value = proportionOfLengthToValue (proportion);
    }
    value = SliderTextEntry::clampToRange (value, minimum, maximum);
    return SliderTextEntry::snapToInterval (value, getInterval());
}

juce::Rectangle<int> NumberBox::editorBounds() const
{
    // The editor covers the whole inset content area, both rows together, rounded to whole pixels.
    const auto content = layoutRows (static_cast<float> (getWidth()), static_cast<float> (getHeight()), style.insetX,
                                     style.insetY, style.labelGap)
                             .content;
    return {juce::roundToInt (content.getX()), juce::roundToInt (content.getY()), juce::roundToInt (content.getWidth()),
            juce::roundToInt (content.getHeight())};
}

//==============================================================================
void NumberBox::startTextEditing()
{
    if (editing)
        return;
    editing = true;

    // A password character of 0 means the editor shows the typed text unmasked.
    editor = std::make_unique<juce::TextEditor> (juce::String(), static_cast<juce::juce_wchar> (0));
    editor->setFont (style.valueFont);
    editor->setColour (juce::TextEditor::textColourId, style.editorTextColour);
    editor->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    editor->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    editor->setJustification (juce::Justification::centred);

    const auto integerMode = SliderTextEntry::isIntegerMode (getInterval());
    const auto allowNegatives = getMinimum() < 0.0;
    // The restrictions bound only length and characters. Text such as "1.2.3" can still be typed,
    // and parseEntry decides what it becomes.
    editor->setInputRestrictions (maxEntryLength (integerMode, allowNegatives),
                                  allowedEntryCharacters (allowNegatives));
    // The text is set without a change message and fully selected, so the first keystroke replaces
    // it.
    editor->setText (SliderTextEntry::formatForEdit (getValue(), integerMode), false);
    editor->selectAll();

    editor->setBounds (editorBounds());
    addAndMakeVisible (*editor);
    editor->grabKeyboardFocus();

    // A closed editor may still deliver a queued focus loss: only the open editor's callbacks act.
    const juce::Component::SafePointer<NumberBox> self (this);
    // The raw pointer is only compared against the current editor for identity and is never
    // dereferenced.
    auto* const opened = editor.get();
    const auto closeWith = [self, opened] (bool commit)
    {
        if (auto* box = self.getComponent())
            if (box->editor.get() == opened)
                box->finishTextEditing (commit);
    };
    editor->onReturnKey = [closeWith] { closeWith (true); };
    // Losing focus commits just like Return, while Escape discards the typed text.
    editor->onFocusLost = [closeWith] { closeWith (true); };
    editor->onEscapeKey = [closeWith] { closeWith (false); };

    repaint();
}

void NumberBox::finishTextEditing (bool commit)
{
    if (!editing || editor == nullptr)
        return;

    // The text is read before ownership moves to releaseEditorLater. The editor is handed off
    // rather than reset here because this runs from inside the editor's own key and focus
    // callbacks.
    const auto text = editor->getText();
    SliderTextEntry::releaseEditorLater (std::move (editor));
    editing = false;
    repaint();

    if (!commit)
        return;

    // The parsed entry is clamped to the range. A result equal to the current value sends no
    // notification and opens no gesture.
    const auto value =
        SliderTextEntry::clampToRange (SliderTextEntry::parseEntry (text, getInterval()), getMinimum(), getMaximum());
    if (value != getValue())
    {
        // A typed value reaches the host as one complete change gesture.
        const juce::Slider::ScopedDragNotification gesture (*this);
        setValue (value, juce::sendNotificationSync);
    }
}

//==============================================================================
void NumberBox::paint (juce::Graphics& g)
{
    const auto enabled = isEnabled();

    auto fill = style.backgroundColour;
    auto fillAlpha = style.backgroundAlpha;
    auto border = style.borderColour;
    auto borderAlpha = style.borderAlpha;
    // When disabled, the idle colours apply. Otherwise editing wins over dragging, and dragging
    // wins over hover; dragging and hover share the active border.
    if (enabled)
    {
        if (editing)
        {
            fill = style.editBackgroundColour;
            fillAlpha = style.editBackgroundAlpha;
            border = style.editBorderColour;
            borderAlpha = style.editBorderAlpha;
        }
        else if (dragging || hovered)
        {
            fill = dragging ? style.dragBackgroundColour : style.hoverBackgroundColour;
            fillAlpha = dragging ? style.dragBackgroundAlpha : style.hoverBackgroundAlpha;
            border = style.activeBorderColour;
            borderAlpha = style.activeBorderAlpha;
        }
    }

    const auto bounds = getLocalBounds().toFloat();
    if (fillAlpha > 0.0f)
    {
        g.setColour (withStyleAlpha (fill, fillAlpha));
        g.fillRoundedRectangle (bounds, style.cornerRadius);
    }
    if (borderAlpha > 0.0f)
    {
        g.setColour (withStyleAlpha (border, borderAlpha));
        g.drawRoundedRectangle (bounds, style.cornerRadius, style.borderThickness);
    }

    // While editing, the editor covers the content area, so the label and value text are not
    // drawn.
    if (editing)
        return;

    const auto factor = textAlphaFactor (enabled);
    const auto rows = layoutRows (bounds.getWidth(), bounds.getHeight(), style.insetX, style.insetY, style.labelGap);
    const juce::Justification justification (style.justification);

    if (label.isNotEmpty())
    {
        g.setFont (style.labelFont);
        g.setColour (withAlphaScaledBy (style.labelColour, factor));
        // The label is upper-cased only when drawn; the stored text keeps its case. An empty label
        // leaves its row blank, and the value stays in the lower row.
        g.drawText (label.toUpperCase(), rows.label, justification, true);
    }

    g.setFont (style.valueFont);
    g.setColour (withAlphaScaledBy (style.valueColour, factor));
    g.drawText (getValueText(), rows.value, justification, true);
}

void NumberBox::resized()
{
    juce::Slider::resized();
    // Keeps an open editor matching the content area after a size change.
    if (editing && editor != nullptr)
        editor->setBounds (editorBounds());
}

void NumberBox::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void NumberBox::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void NumberBox::mouseDown (const juce::MouseEvent& e)
{
    if (!isEnabled() || editing)
        return;

    // A press only sets the anchor. dragging stays false until the pointer passes the threshold,
    // and Shift at press time picks fine mode.
    dragStartY = e.y;
    dragStartValue = getValue();
    dragging = false;
    fineMode = e.mods.isShiftDown();
    repaint();
}

void NumberBox::mouseDrag (const juce::MouseEvent& e)
{
    if (!isEnabled() || editing)
        return;

    const auto shift = e.mods.isShiftDown();
    // Toggling Shift mid-drag re-anchors at the current position and value, so the value continues
    // from where it is instead of jumping to the new sensitivity.
    if (dragging && shift != fineMode)
    {
        dragStartY = e.y;
        dragStartValue = getValue();
        fineMode = shift;
    }

    // dy is positive when the pointer moves up, since screen y grows downward. The test below
    // needs a move of at least 3 pixels.
    const auto dy = dragStartY - e.y;
    if (!dragging && std::abs (dy) > 2)
    {
        dragging = true;
        // Every value set during the drag reaches the host inside this one gesture.
        dragGesture = std::make_unique<juce::Slider::ScopedDragNotification> (*this);
        // onDragStart runs after the gesture has opened, so any value it sets falls inside the
        // gesture.
        if (onDragStart != nullptr)
            onDragStart();
        repaint();
    }

    if (dragging)
        setValue (getDragValue (dy), juce::sendNotificationSync);
}

void NumberBox::mouseUp (const juce::MouseEvent& e)
{
    // A release while the editor is open just drops any open gesture and leaves the editor alone.
    if (editing)
    {
        dragGesture.reset();
        return;
    }

    const auto wasDragging = dragging;
    // A press released without a drag opens the editor, so a double-click finds it already open.
    if (isEnabled() && !dragging && !e.mouseWasDraggedSinceMouseDown())
        startTextEditing();
    // onDragEnd runs before the gesture is reset, so it still sees the gesture open.
    if (wasDragging && onDragEnd != nullptr)
        onDragEnd();
    dragGesture.reset();
    dragging = false;
    repaint();
}

void NumberBox::mouseDoubleClick (const juce::MouseEvent&)
{
    if (isEnabled() && !editing)
        startTextEditing();
}

void NumberBox::valueChanged()
{
    // When the guard reports a non-finite value, this returns before onValueChange or a repaint,
    // so that value is never reported.
    if (finiteValueGuard.restoreIfNotFinite())
        return;
    if (onValueChange != nullptr)
        onValueChange (truncateToInt (getValue()));
    repaint();
}

void NumberBox::enablementChanged()
{
    repaint();
}
} // namespace ui_core
