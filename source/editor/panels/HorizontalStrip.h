#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui_panels
{
/** The background of the control bar: a rounded, outlined, softly shadowed rectangle behind the bar's widgets. */
class HorizontalStrip : public juce::Component
{
public:
    /** Colours and metrics of the strip. Alpha floats replace the alpha of the colour they go with. */
    struct Style
    {
        juce::Colour backgroundColour{0xff000000};
        float backgroundAlpha = 1.0f;
        juce::Colour outlineColour{0xffffffff};
        /** 0 draws no outline. */
        float outlineAlpha = 0.0f;
        float outlineThickness = 1.0f;
        /** 0 or less gives square corners. */
        float cornerRadius = 8.0f;
        /** 0 draws no shadow. */
        float shadowAlpha = 0.08f;
        int shadowOffsetY = 1;
        int shadowRadius = 2;

        /** Field-by-field equality, floats compared exactly. */
        bool operator== (const Style&) const = default;
    };

    /** A strip with the default style and a size of 600 x 40. */
    HorizontalStrip();
    ~HorizontalStrip() override;

    /** Takes a new style and repaints; does nothing when every field is equal. */
    void setStyle (const Style& newStyle);

    /** The current style. */
    const Style& getStyle() const noexcept { return style; }

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

private:
    void rebuildCache (float scale);

    Style style;
    juce::Image cache;
    float cacheScale = 1.0f;
    bool cacheValid = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HorizontalStrip)
};
} // namespace ui_panels
