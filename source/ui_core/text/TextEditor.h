#pragma once

#include "ui_core/theme/FontHelpers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ui_core
{
/** A single- or multi-line text field whose look is set through the framework's colour IDs from its `Style`,
    with hooks for Return, Escape, cursor up/down and focus loss. */
class TextEditor : public juce::TextEditor
{
public:
    /** The look of a text field. Colours paired with an alpha float have their alpha replaced by it. */
    struct Style
    {
        juce::Font font = makeDefaultFont (14.0f);
        /** `juce::Justification` flags. */
        int justification = juce::Justification::centredLeft;
        juce::Colour textColour{0xffffffff};
        juce::Colour highlightColour{0xffadd8e6};
        juce::Colour caretColour{0xffffffff};
        juce::Colour backgroundColour{0xff555555};
        juce::Colour outlineColour{0xff808080};
        juce::Colour focusedOutlineColour{0xffadd8e6};
        juce::Colour shadowColour{0x00000000};
        /** Thumb of the editor's scroll bars. */
        juce::Colour scrollbarThumbColour{0x4c808080};
        float backgroundAlpha = 0.8f;
        float highlightAlpha = 0.3f;
        float outlineAlpha = 0.7f;
        float focusedOutlineAlpha = 0.8f;
        float shadowAlpha = 0.5f;
        /** Left and top indents of the text. */
        int insetX = 8;
        int insetY = 4;
        /** Multi-line with word wrap. */
        bool multiLine = false;
        bool readOnly = false;

        /** Field-by-field equality: fonts by `juce::Font` equality, floats and colours exactly. */
        bool operator== (const Style&) const = default;
    };

    /** A field with the given component name, no password character, empty hooks and the default style. */
    explicit TextEditor (const juce::String& name);
    ~TextEditor() override;

    /** Takes a new style; does nothing when it equals the current one, else applies it. */
    void setStyle (const Style& newStyle);

    /** The current style. */
    const Style& getStyle() const noexcept { return style; }

    /** Called on Return without shift, ctrl or alt; the key is then used up. */
    std::function<void()> onReturn;
    /** Called on Escape without shift, ctrl or alt; the key is then used up. */
    std::function<void()> onEscape;
    /** Called on cursor up without shift, ctrl or alt; the key is then used up. */
    std::function<void()> onUpKey;
    /** Called on cursor down without shift, ctrl or alt; the key is then used up. */
    std::function<void()> onDownKey;
    /** Called after the field's own focus-loss handling. */
    std::function<void()> onFocusLost;

    /** @internal */
    bool keyPressed (const juce::KeyPress& key) override;
    /** @internal */
    void focusLost (FocusChangeType cause) override;
    /** @internal */
    void enablementChanged() override;

private:
    void applyStyle();
    void applyTextColour();
    void applyScrollbarThumbColour (juce::Component& parent);

    Style style;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextEditor)
};

/** The themed text field: input text token, surface colours, focused outline at 0.9. */
TextEditor::Style makeThemedTextEditorStyle();
} // namespace ui_core
