/*
 * Runs an inline number editor over a slider. tryStart builds a TextEditor holding the current
 * value, places it on the owner or, with a separate host component, in the host above a Backdrop,
 * and wires focus loss, Return and Escape to finish. finish reads and snaps the text, closes the
 * editor, then passes the value to onCommit or clamps it and sets it on the owner. updateBounds
 * and paintBackdrop follow the owner's size, and each closed editor is deleted from the message
 * queue rather than inside its own callback.
 */
#include "ui_core/controls/SliderTextEntry.h"

#include "platform/SafeNumberReader.h"
#include "ui_core/theme/FontHelpers.h"
#include "ui_core/theme/Theme.h"

#include <cmath>

namespace ui_core
{
//==============================================================================
SliderTextEntry::Style::Style() : font (makeDefaultFont (14.0f)) {}

bool SliderTextEntry::Style::operator== (const Style& other) const noexcept
{
    return font == other.font && textColour == other.textColour && caretColour == other.caretColour &&
           backdropColour == other.backdropColour && cornerRadius == other.cornerRadius;
}

SliderTextEntry::Style makeSliderTextEntryStyle()
{
    SliderTextEntry::Style style;
    const auto& colours = Theme::colours();
    style.font = Theme::makeTextStyle (Theme::monoToken).font;
    style.textColour = colours[7];
    style.caretColour = colours[49];
    style.backdropColour = colours[4].withAlpha (static_cast<juce::uint8> (0xd9));
    style.cornerRadius = Theme::radii()[3];
    return style;
}

//==============================================================================
SliderTextEntry::Backdrop::Backdrop (const Style& entryStyle) : style (entryStyle) {}

void SliderTextEntry::Backdrop::paint (juce::Graphics& g)
{
    g.setColour (style.backdropColour);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), style.cornerRadius);
}

//==============================================================================
SliderTextEntry::SliderTextEntry (juce::Slider& ownerSlider) : owner (ownerSlider) {}

SliderTextEntry::~SliderTextEntry()
{
    valueForEdit = nullptr;
    onCommit = nullptr;
    backdrop.reset();
    editor.reset();
}

bool SliderTextEntry::isIntegerMode (double interval) noexcept
{
    // Any interval of about 1 or more counts as integer mode; the tolerance accepts an interval
    // stored as 0.999999999, while 0.5 stays in decimal mode.
    return interval >= 0.999999999;
}

int SliderTextEntry::maxTextLength (bool integerMode) noexcept
{
    return integerMode ? 6 : 8;
}

const char* SliderTextEntry::allowedCharacters() noexcept
{
    return "-0123456789.";
}

juce::String SliderTextEntry::formatForEdit (double value, bool integerMode)
{
    // A non-finite start value is shown as 0; integer mode rounds half away from zero, so 2.5
    // shows as 3.
    if (!std::isfinite (value))
        value = 0.0;
    if (integerMode)
        return juce::String (static_cast<juce::int64> (std::round (value)));
    return juce::String (value, 2);
}

double SliderTextEntry::snapToInterval (double value, double interval) noexcept
{
    // Rounds to the nearest multiple: 7.3 with interval 0.5 gives round(14.6) x 0.5 = 7.5; an
    // interval of 0 or less leaves the value as typed.
    if (interval > 0.0)
        return std::round (value / interval) * interval;
    return value;
}

double SliderTextEntry::parseEntry (const juce::String& text, double interval)
{
    // The number read from the text is snapped before any clamping, so onCommit also receives a
    // snapped value.
    return snapToInterval (platform::readLeadingNumber (text.toStdString()).value, interval);
}

double SliderTextEntry::clampToRange (double value, double minimum, double maximum) noexcept
{
    if (value < minimum)
        return minimum;
    return std::min (maximum, value);
}

juce::Rectangle<int> SliderTextEntry::editorArea (int ownerWidth, int ownerHeight) noexcept
{
    // At least 50 x 24 and centred on the owner, so on a 30 x 20 knob the area is (-10, -2, 50,
    // 24) and overhangs evenly.
    const auto w = juce::jmax (ownerWidth, 50);
    const auto h = juce::jmax (ownerHeight, 24);
    return {(ownerWidth - w) / 2, (ownerHeight - h) / 2, w, h};
}

void SliderTextEntry::releaseEditorLater (std::unique_ptr<juce::TextEditor> closedEditor)
{
    if (closedEditor == nullptr)
        return;

    // Hidden and detached now, but deleted only when the posted call's copy of the pointer goes,
    // since finish runs from the editor's own focus and key callbacks.
    closedEditor->setVisible (false);
    if (auto* parent = closedEditor->getParentComponent())
        parent->removeChildComponent (closedEditor.get());

    // The posted call owns the editor: it is deleted when the call has run (or when the queue drops it).
    std::shared_ptr<juce::TextEditor> owned (closedEditor.release());
    juce::MessageManager::callAsync ([owned] {});
}

bool SliderTextEntry::hasHost() const noexcept
{
    // A host set to the owner itself counts as no host.
    return host != nullptr && host != &owner;
}

juce::Rectangle<int> SliderTextEntry::hostArea (juce::Rectangle<int> ownerArea) const
{
    // Converts the owner-local area into the host's coordinates.
    return host->getLocalArea (&owner, ownerArea);
}

void SliderTextEntry::placeBackdrop (juce::Rectangle<int> area)
{
    // The backdrop extends 2 px beyond the editor on each side.
    if (backdrop != nullptr)
        backdrop->setBounds (area.getX() - 2, area.getY() - 2, juce::jmax (0, area.getWidth() + 4),
                             juce::jmax (0, area.getHeight() + 4));
}

bool SliderTextEntry::tryStart()
{
    // A second call while open returns false and opens nothing.
    if (active)
        return false;
    active = true;

    editor = std::make_unique<juce::TextEditor> (juce::String(), static_cast<juce::juce_wchar> (0));
    editor->setFont (style.font);
    editor->setColour (juce::TextEditor::textColourId, style.textColour);
    editor->setColour (juce::CaretComponent::caretColourId, style.caretColour);
    editor->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    editor->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    editor->setJustification (juce::Justification::centred);

    const auto integerMode = isIntegerMode (owner.getInterval());
    // Caps the length at 6 characters in integer mode and 8 otherwise, and limits input to digits,
    // minus and point.
    editor->setInputRestrictions (maxTextLength (integerMode), allowedCharacters());

    // A set valueForEdit supplies the start value in place of the owner's value.
    const auto startValue = valueForEdit != nullptr ? valueForEdit() : owner.getValue();
    editor->setText (formatForEdit (startValue, integerMode), false);
    // Selecting all lets the first keystroke replace the shown value.
    editor->selectAll();

    const auto area = editorArea (owner.getWidth(), owner.getHeight());
    // The backdrop is added before the editor so the editor sits above it; without a host the
    // owner's paint draws the backdrop through paintBackdrop.
    if (hasHost())
    {
        const auto inHost = hostArea (area);
        backdrop = std::make_unique<Backdrop> (style);
        host->addAndMakeVisible (*backdrop);
        placeBackdrop (inHost);
        host->addAndMakeVisible (*editor);
        editor->setBounds (inHost);
        editor->toFront (false);
    }
    else
    {
        owner.addAndMakeVisible (*editor);
        editor->setBounds (area);
    }

    editor->grabKeyboardFocus();

    // Each callback acts only while its own editor is the open one: a closed editor may still deliver a queued
    // focus loss before its posted deletion runs, and the entry may be gone by then.
    const juce::WeakReference<SliderTextEntry> self (this);
    auto* const opened = editor.get();
    const auto closeWith = [self, opened] (bool commit)
    {
        if (auto* entry = self.get())
            if (entry->editor.get() == opened)
                entry->finish (commit);
    };
    editor->onFocusLost = [closeWith] { closeWith (true); };
    editor->onReturnKey = [closeWith] { closeWith (true); };
    editor->onEscapeKey = [closeWith] { closeWith (false); };

    // Repaints the owner so its painted backdrop appears.
    owner.repaint();
    return true;
}

void SliderTextEntry::finish (bool commit)
{
    // Guards against repeated calls, such as a focus loss arriving after Return already closed the
    // entry.
    if (!active || editor == nullptr)
        return;

    const auto text = editor->getText();
    // The hooks are taken and cleared before closing, so an edit started from inside the commit
    // begins without them.
    auto commitHook = std::move (onCommit);
    onCommit = nullptr;
    valueForEdit = nullptr;

    // Close first: the commit below may run listeners that start a new edit or delete the owner.
    backdrop.reset();
    releaseEditorLater (std::move (editor));
    active = false;
    owner.repaint();

    if (!commit)
        return;

    const auto value = parseEntry (text, owner.getInterval());
    if (commitHook != nullptr)
    {
        commitHook (value);
        return;
    }

    const auto clamped = clampToRange (value, owner.getMinimum(), owner.getMaximum());
    // An unchanged value sends no notification and no gesture.
    if (clamped != owner.getValue())
    {
        // A typed value reaches the host as one complete change gesture.
        const juce::Slider::ScopedDragNotification gesture (owner);
        owner.setValue (clamped, juce::sendNotificationSync);
    }
}

void SliderTextEntry::updateBounds()
{
    if (!active || editor == nullptr)
        return;

    const auto area = editorArea (owner.getWidth(), owner.getHeight());
    if (hasHost())
    {
        const auto inHost = hostArea (area);
        editor->setBounds (inHost);
        placeBackdrop (inHost);
    }
    else
    {
        editor->setBounds (area);
    }
}

void SliderTextEntry::paintBackdrop (juce::Graphics& g) const
{
    // The owner paints the backdrop only when no host component carries one.
    if (!active || hasHost())
        return;

    const auto area = editorArea (owner.getWidth(), owner.getHeight());
    g.setColour (style.backdropColour);
    g.fillRoundedRectangle (juce::Rectangle<int> (area.getX() - 2, area.getY() - 2, juce::jmax (0, area.getWidth() + 4),
                                                  juce::jmax (0, area.getHeight() + 4))
                                .toFloat(),
                            style.cornerRadius);
}
} // namespace ui_core
