#pragma once

#include "ui_core/controls/Rotary3DKnob.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace ui_panels
{
/** The pop-up card with the curve smoothing knob, drawn like the scale card: top corners rounded, bottom square. */
class SmoothingControlsPanel : public juce::Component
{
public:
    /** Colours and metrics of the card. Alpha floats replace the alpha of the colour they go with. */
    struct Style
    {
        juce::Colour backgroundColour{0xff555555};
        float backgroundAlpha = 0.95f;
        juce::Colour outlineColour{0xff808080};
        float outlineAlpha = 0.5f;
        float outlineThickness = 1.0f;
        /** Radius of the two top corners. */
        float cornerRadius = 8.0f;
        float shadowAlpha = 0.3f;
        /** Negative: the shadow falls upwards. */
        int shadowOffsetY = -2;
        int shadowRadius = 8;
        /** Inset of the content from every edge. */
        int contentInset = 12;

        /** Field-by-field equality, floats compared exactly. */
        bool operator== (const Style&) const = default;
    };

    /** A 90 x 100 card with the default style and a themed knob ranging 1..1024 in whole steps. */
    SmoothingControlsPanel();
    ~SmoothingControlsPanel() override;

    /** Takes a new style, re-styles the knob from the current theme and repaints. The new inset takes effect at the
        next layout. */
    void setStyle (const Style& newStyle);

    /** The current style. */
    const Style& getStyle() const noexcept { return style; }

    /** Binds the knob to a parameter of a tree; it then takes the parameter's range. An ID the tree does not hold
        leaves the knob unattached. */
    void attachToParameter (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId = "smoothing");

    /** The smoothing knob. */
    ui_core::Rotary3DKnob& getKnob() noexcept { return *knob; }

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

private:
    Style style;
    std::unique_ptr<ui_core::Rotary3DKnob> knob;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SmoothingControlsPanel)
};
} // namespace ui_panels
