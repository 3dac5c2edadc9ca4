#pragma once

#include "ui_core/controls/Rotary3DKnob.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace ui_panels
{
/** A themed knob of a pop-up card: the given range and step, the themed inline entry, no text box, a tooltip. */
std::unique_ptr<ui_core::Rotary3DKnob> createPanelKnob (double minimum, double maximum, double step,
                                                        const juce::String& tooltip);

/** Binds a knob to the parameter with the given ID. An ID the tree does not hold is a programming error: it
    asserts in debug builds and returns nothing, leaving the knob unattached with its own range. */
std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>
attachKnob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, ui_core::Rotary3DKnob& knob);
} // namespace ui_panels
