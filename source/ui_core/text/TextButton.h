#pragma once

#include "ui_core/theme/FontHelpers.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui_core
{
/** A push button that draws its own text, fill and outline by state from its `Style`. */
class TextButton : public juce::Button
{
public:
    /** The look of a text button. Alpha floats replace the alpha of the fill colour they go with. */
    struct Style
    {
        juce::Font font = makeDefaultFont (14.0f);
        /** `juce::Justification` flags. */
        int justification = juce::Justification::centred;
        bool uppercase = false;
        juce::Colour textColour{0xffffffff};
        juce::Colour textHoverColour{0xffffffff};
        juce::Colour textDownColour{0xffd3d3d3};
        /** Text while disabled (drawn at 40 % of its alpha). */
        juce::Colour textDisabledColour{0xff808080};
        /** Text while toggled on; ignored while its alpha is 0. */
        juce::Colour textToggledColour{0x00000000};
        juce::Colour backgroundColour{0x00000000};
        juce::Colour backgroundHoverColour{0x00000000};
        juce::Colour backgroundDownColour{0x00000000};
        juce::Colour backgroundToggledColour{0x00000000};
        juce::Colour outlineColour{0x00000000};
        juce::Colour outlineHoverColour{0x00000000};
        juce::Colour outlineDownColour{0x00000000};
        juce::Colour outlineToggledColour{0x00000000};
        float backgroundAlpha = 0.0f;
        float backgroundHoverAlpha = 0.0f;
        float backgroundDownAlpha = 0.0f;
        float toggledAlpha = 0.0f;
        float toggledHoverAlpha = 0.0f;
        float toggledDownAlpha = 0.0f;
        float cornerRadius = 6.0f;
        int insetX = 10;
        int insetY = 6;
        /** Size hints carried for the owner's layout; the button does not size itself. */
        int minWidth = 48;
        int height = 28;

        /** Field-by-field equality: fonts by `juce::Font` equality, floats and colours exactly. */
        bool operator== (const Style&) const = default;
    };

    /** The state a button is drawn in. */
    struct DrawState
    {
        /** The button or an ancestor is disabled. */
        bool disabled = false;
        bool toggledOn = false;
        bool highlighted = false;
        bool down = false;
    };

    /** The three colours a state is drawn with (fill and outline as drawn, text with disabled dimming). */
    struct StateColours
    {
        juce::Colour fill;
        juce::Colour text;
        juce::Colour outline;
    };

    /** A button with the given component name, the default style and no text; clicking does not toggle it. */
    explicit TextButton (const juce::String& name);
    ~TextButton() override;

    /** Sets the text drawn on the button; does nothing when it is unchanged. */
    void setText (const juce::String& newText);

    /** The text drawn on the button. */
    const juce::String& getText() const noexcept { return text; }

    /** Takes a new style; does nothing when it equals the current one, else re-lays out and repaints. */
    void setStyle (const Style& newStyle);

    /** The current style. */
    const Style& getStyle() const noexcept { return style; }

    /** The area the text is fitted into, from the last layout. */
    juce::Rectangle<float> getTextArea() const noexcept { return textArea; }

    /** The fill, text and outline colours of a style in a state (down wins over highlighted). */
    static StateColours getStateColours (const Style& style, DrawState state);

    /** @internal */
    void resized() override;
    /** @internal */
    void focusGained (FocusChangeType cause) override;
    /** @internal */
    void focusLost (FocusChangeType cause) override;

protected:
    /** @internal */
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    void updateTextArea();

    Style style;
    juce::String text;
    juce::Rectangle<float> textArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextButton)
};

/** The themed text button: button text token, variant 3 text colours and metrics, surface fills and outlines. */
TextButton::Style makeThemedTextButtonStyle();
} // namespace ui_core
