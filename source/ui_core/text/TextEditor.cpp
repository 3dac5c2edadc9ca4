/*
 * Wraps the framework's text editor so that its look follows a Style. applyStyle pushes font,
 * justification, colour IDs, scroll bar thumb colour, line mode, read-only flag and indents into
 * the base class, and runs at construction and on each changed style. keyPressed sends plain
 * Return, Escape, up and down keys to optional hooks before falling back to the base handling.
 * focusLost calls its hook only after the base class. Text colour is reapplied on every enablement
 * change, so disabled text is dimmed and restored.
 */
#include "ui_core/text/TextEditor.h"

#include "ui_core/theme/StyleAlpha.h"
#include "ui_core/theme/Theme.h"

namespace ui_core
{
TextEditor::TextEditor (const juce::String& name) : juce::TextEditor (name, 0)
{
    applyStyle();
}

TextEditor::~TextEditor()
{
    onReturn = nullptr;
    onEscape = nullptr;
    onUpKey = nullptr;
    onDownKey = nullptr;
    onFocusLost = nullptr;
}

void TextEditor::setStyle (const Style& newStyle)
{
    if (newStyle == style)
        return;

    style = newStyle;
    applyStyle();
}

void TextEditor::applyStyle()
{
    // Applied to the text already present too, so that a theme change restyles what the field shows.
    applyFontToAllText (style.font, true);

    const juce::Justification styleJustification (style.justification);

    if (getJustificationType() != styleJustification)
        setJustification (styleJustification);

    setColour (juce::CaretComponent::caretColourId, style.caretColour);
    applyTextColour();
    setColour (backgroundColourId, withStyleAlpha (style.backgroundColour, style.backgroundAlpha));
    setColour (highlightColourId, withStyleAlpha (style.highlightColour, style.highlightAlpha));
    setColour (outlineColourId, withStyleAlpha (style.outlineColour, style.outlineAlpha));
    setColour (focusedOutlineColourId, withStyleAlpha (style.focusedOutlineColour, style.focusedOutlineAlpha));
    setColour (shadowColourId, withStyleAlpha (style.shadowColour, style.shadowAlpha));
    setColour (juce::ScrollBar::thumbColourId, style.scrollbarThumbColour);
    // Besides the editor's own colour ID, every ScrollBar among its descendants gets the thumb
    // colour set directly.
    applyScrollbarThumbColour (*this);

    // One flag drives both multi-line mode and word wrap.
    setMultiLine (style.multiLine, style.multiLine);
    setReadOnly (style.readOnly);

    if (getLeftIndent() != style.insetX || getTopIndent() != style.insetY)
        setIndents (style.insetX, style.insetY);

    repaint();
}

void TextEditor::applyTextColour()
{
    // Called from applyStyle and enablementChanged. The true argument also makes this the colour
    // for newly typed text.
    applyColourToAllText (textColourWhenEnabled (style.textColour, isEnabled()), true);
}

// Recursive depth-first walk over all descendants, not only direct children.
void TextEditor::applyScrollbarThumbColour (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* scrollBar = dynamic_cast<juce::ScrollBar*> (child))
            scrollBar->setColour (juce::ScrollBar::thumbColourId, style.scrollbarThumbColour);

        applyScrollbarThumbColour (*child);
    }
}

bool TextEditor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    // A key with shift, ctrl or alt held skips the hooks and goes straight to the base class.
    if (!(mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown()))
    {
        // The framework's key constants: the cursor keys' codes differ between platforms.
        const auto code = key.getKeyCode();
        const std::function<void()>* hook = nullptr;

        if (code == juce::KeyPress::returnKey)
            hook = &onReturn;
        else if (code == juce::KeyPress::escapeKey)
            hook = &onEscape;
        else if (code == juce::KeyPress::upKey)
            hook = &onUpKey;
        else if (code == juce::KeyPress::downKey)
            hook = &onDownKey;

        // An unset hook also falls through to the base class, so keys without a hook keep their
        // default editing behaviour.
        if (hook != nullptr && *hook)
        {
            // A copy: the hook may delete this field.
            const auto callback = *hook;
            callback();
            return true;
        }
    }

    return juce::TextEditor::keyPressed (key);
}

void TextEditor::focusLost (FocusChangeType cause)
{
    // Base handling runs first, so the hook sees the field after the framework's focus-loss
    // processing. The callback is copied for the same reason as in keyPressed.
    juce::TextEditor::focusLost (cause);

    if (onFocusLost)
    {
        const auto callback = onFocusLost;
        callback();
    }
}

void TextEditor::enablementChanged()
{
    juce::TextEditor::enablementChanged();
    // After the base update, the text colour is dimmed or restored for the new enablement.
    applyTextColour();
}

TextEditor::Style makeThemedTextEditorStyle()
{
    TextEditor::Style style;
    const auto& palette = Theme::colours();
    const auto& surface = Theme::surfaceColours();

    style.font = Theme::makeTextStyle (Theme::inputToken).font;
    style.justification = juce::Justification::centredLeft;
    style.textColour = surface[1];
    style.highlightColour = surface[5];
    style.caretColour = palette[49];
    style.backgroundColour = surface[0];
    style.outlineColour = surface[3];
    style.focusedOutlineColour = surface[4];
    style.shadowColour = surface[6];
    // Only the background alpha comes from the theme; the other alphas are fixed, with the focused
    // outline stronger than the resting one (0.9 against 0.7).
    style.backgroundAlpha = Theme::opacities()[6];
    style.highlightAlpha = 0.3f;
    style.outlineAlpha = 0.7f;
    style.focusedOutlineAlpha = 0.9f;
    style.shadowAlpha = 0.5f;
    style.insetX = 8;
    style.insetY = 4;
    style.multiLine = false;
    style.readOnly = false;
    return style;
}
} // namespace ui_core
