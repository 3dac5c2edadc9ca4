#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace ui_core
{
//==============================================================================
/** A button that draws one single-colour SVG icon inside a rounded background.

    The icon is drawn in #000000; five tinted copies (normal, hover, down, disabled, toggled) replace that colour by
    the style's state colours. The copies are rebuilt when the icon or the style changes; painting only picks one.
*/
class IconButton : public juce::Button
{
public:
    /** State colours, fills and metrics of the button. */
    struct Style
    {
        juce::Colour iconColour{0xffd3d3d3};
        juce::Colour iconHoverColour{0xffffffff};
        juce::Colour iconDownColour{0xff808080};
        juce::Colour iconDisabledColour{0xff808080};
        /** Resting fill, drawn with its own alpha. */
        juce::Colour backgroundColour{0x00000000};
        juce::Colour hoverBackgroundColour{0x00000000};
        juce::Colour downBackgroundColour{0x00000000};
        juce::Colour focusRingColour{0x00000000};
        juce::Colour iconToggledColour{0x00000000};
        juce::Colour toggledOutlineColour{0x00000000};
        /** Replaces the hover fill's alpha. */
        float hoverBackgroundAlpha = 0.0f;
        /** Replaces the pressed fill's alpha. */
        float downBackgroundAlpha = 0.0f;
        float cornerRadius = 6.0f;
        /** Margin around the icon area. */
        int inset = 6;
        /** Side of the square the icon is fitted into. */
        int iconSize = 24;
        bool showFocusRing = false;

        bool operator== (const Style& other) const noexcept;
        bool operator!= (const Style& other) const noexcept { return !operator== (other); }
    };

    /** The square the icon is fitted into: iconSize wide, centred in the area inside the inset. */
    static juce::Rectangle<float> iconArea (int width, int height, int inset, int iconSize) noexcept;

    /** A copy of a drawable with the colour #000000 replaced by a tint everywhere in its fills and strokes. */
    static std::unique_ptr<juce::Drawable> createTintedCopy (const juce::Drawable& source, juce::Colour tint);

    /** A non-toggling button with the default style and no icon; it wants keyboard focus. */
    explicit IconButton (const juce::String& buttonName);
    ~IconButton() override;

    /** Parses an SVG document into the icon (no icon when it does not parse), then rebuilds the tinted copies. */
    void setIcon (const char* svgText);

    /** Takes a new style and rebuilds the tinted copies; does nothing when every field is equal. */
    void setStyle (const Style& newStyle);

    /** The current style. */
    const Style& getStyle() const noexcept { return style; }

    /** True when an icon is set. */
    bool hasIcon() const noexcept { return sourceIcon != nullptr; }

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void resized() override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;

private:
    void rebuildTintedIcons();
    void layoutIcons();

    Style style;
    std::unique_ptr<juce::Drawable> sourceIcon;
    std::unique_ptr<juce::Drawable> normalIcon;
    std::unique_ptr<juce::Drawable> hoverIcon;
    std::unique_ptr<juce::Drawable> downIcon;
    std::unique_ptr<juce::Drawable> disabledIcon;
    std::unique_ptr<juce::Drawable> toggledIcon;
    bool focusRingEnabled = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconButton)
};
} // namespace ui_core
