/*
 * Builds the themed knobs of the pop-up cards and binds them to tree parameters. A knob from
 * createPanelKnob keeps its own range and step until attachKnob returns an attachment. From then
 * on, the slider attachment drives the knob from the parameter.
 */
#include "editor/panels/PanelKnobs.h"

namespace ui_panels
{
std::unique_ptr<ui_core::Rotary3DKnob> createPanelKnob (double minimum, double maximum, double step,
                                                        const juce::String& tooltip)
{
    auto knob = std::make_unique<ui_core::Rotary3DKnob>();
    knob->setStyle (ui_core::makeRotary3DKnobStyle());
    knob->setRange (minimum, maximum, step);
    knob->textEntry.style = ui_core::makeSliderTextEntryStyle();
    knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob->setTooltip (tooltip);
    return knob;
}

std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>
attachKnob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, ui_core::Rotary3DKnob& knob)
{
    // This check comes first because the SliderAttachment constructor needs the parameter to
    // exist. Returning null leaves the knob exactly as createPanelKnob set it up.
    if (state.getParameter (parameterId) == nullptr)
    {
        jassertfalse;
        return nullptr;
    }

    return std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, parameterId, knob);
}
} // namespace ui_panels
