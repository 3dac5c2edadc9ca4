#pragma once

#include "ui_core/controls/Rotary3DKnob.h"
#include "ui_core/text/TextLabel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace ui_panels
{
/** The pop-up card with the two visualisation gain knobs "Scale X" and "Scale Y", each under its caption. Its top
    corners are rounded and its bottom edge is square, so that it sits on the readout it opens from. */
class ScaleControlsPanel : public juce::Component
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
        /** Horizontal gap between the two knobs. */
        int knobGap = 16;
        /** Vertical gap between a caption and its knob. */
        int labelGap = 4;

        /** Field-by-field equality, floats compared exactly. */
        bool operator== (const Style&) const = default;
    };

    /** A 180 x 100 card with the default style and two themed knobs ranging -36..36 in steps of 0.1. */
    ScaleControlsPanel();
    ~ScaleControlsPanel() override;

    /** Takes a new style, re-styles the knobs and captions from the current theme and repaints. The new metrics
        take effect at the next layout. */
    void setStyle (const Style& newStyle);

    /** The current style. */
    const Style& getStyle() const noexcept { return style; }

    /** Binds the knobs to two parameters of a tree; each then takes its parameter's range. An ID the tree does not
        hold leaves that knob unattached. */
    void attachToParameters (juce::AudioProcessorValueTreeState& state, const juce::String& parameterIdX = "scaleX",
                             const juce::String& parameterIdY = "scaleY");

    /** The knob of the sidechain (X) gain. */
    ui_core::Rotary3DKnob& getKnobX() noexcept { return *knobX; }

    /** The knob of the main input (Y) gain. */
    ui_core::Rotary3DKnob& getKnobY() noexcept { return *knobY; }

    /** The caption above the X knob. */
    ui_core::TextLabel& getLabelX() noexcept { return *labelX; }

    /** The caption above the Y knob. */
    ui_core::TextLabel& getLabelY() noexcept { return *labelY; }

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    Style style;
    std::unique_ptr<ui_core::Rotary3DKnob> knobX;
    std::unique_ptr<ui_core::Rotary3DKnob> knobY;
    std::unique_ptr<ui_core::TextLabel> labelX;
    std::unique_ptr<ui_core::TextLabel> labelY;
    std::unique_ptr<SliderAttachment> attachmentX;
    std::unique_ptr<SliderAttachment> attachmentY;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScaleControlsPanel)
};
} // namespace ui_panels
