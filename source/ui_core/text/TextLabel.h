#pragma once

#include "ui_core/theme/FontHelpers.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui_core
{
/** A static, styled one-line caption. Its text is fixed at construction; its look comes from its `Style`. */
class TextLabel : public juce::Component
{
public:
    /** The look of a label. */
    struct Style
    {
        juce::Font font = makeDefaultFont (14.0f);
        /** `juce::Justification` flags. */
        int justification = juce::Justification::centred;
        bool uppercase = false;
        juce::Colour textColour{0xffffffff};
        /** Text while the label or an ancestor is disabled (drawn at 40 % of its alpha). */
        juce::Colour disabledTextColour{0xff808080};
        /** Fill of the whole label; not drawn while its alpha is 0. */
        juce::Colour backgroundColour{0x00000000};
        int insetX = 0;
        int insetY = 0;
        bool showFocusOutline = false;
        juce::Colour focusOutlineColour{0x00000000};
        float focusOutlineThickness = 1.0f;
        /** Lower bound of the preferred height. */
        int minHeight = 0;

        /** Field-by-field equality: fonts by `juce::Font` equality, floats and colours exactly. */
        bool operator== (const Style&) const = default;
    };

    /** A label showing the given text with the default style; it ignores mouse clicks and keyboard focus. */
    explicit TextLabel (const juce::String& text);
    ~TextLabel() override;

    /** Takes a new style; does nothing when it equals the current one, else re-lays out and repaints. */
    void setStyle (const Style& newStyle);

    /** The current style. */
    const Style& getStyle() const noexcept { return style; }

    /** The label's text as given to the constructor. */
    const juce::String& getText() const noexcept { return text; }

    /** The height an owner may give the label: ceil (max (minHeight, font height + 2 insetY)). */
    int getPreferredHeight() const;

    /** The area the text is fitted into, from the last layout. */
    juce::Rectangle<float> getTextArea() const noexcept { return textArea; }

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;
    /** @internal */
    void focusGained (FocusChangeType cause) override;
    /** @internal */
    void focusLost (FocusChangeType cause) override;

private:
    void updateTextArea();

    Style style;
    juce::String text;
    juce::Rectangle<float> textArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextLabel)
};

/** The area inside a component of the given size that insets leave for text (never negative in size). */
juce::Rectangle<float> getInsetTextArea (int width, int height, int insetX, int insetY) noexcept;

/** The themed caption style: Inter Medium 11 with 0.1 tracking, upper case, centred, minimum height 14. */
TextLabel::Style makeTextLabelStyle();
} // namespace ui_core
