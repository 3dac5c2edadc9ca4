/*
 * Shows one parameter of a tree as a whole number under an upper-case "SMOOTHING" label. The
 * constructor registers for the parameter and seeds the atomic value, and the destructor removes
 * that registration. parameterChanged may run on any thread: it only stores the truncated value
 * and triggers an asynchronous update. paintTexts reads the value back when the readout is drawn.
 */
#include "ui_core/controls/SmoothingDisplay.h"

#include <cmath>
#include <limits>

namespace ui_core
{
SmoothingDisplay::SmoothingDisplay (juce::AudioProcessorValueTreeState& parameterTree, const juce::String& parameterId)
    : ParameterReadout (parameterTree), paramId (parameterId)
{
    value.store (toShownValue (listenTo (paramId, 1.0f)), std::memory_order_relaxed);
    setSize (72, 40);
}

SmoothingDisplay::~SmoothingDisplay()
{
    stopListeningTo (paramId);
}

int SmoothingDisplay::toShownValue (float rawValue) noexcept
{
    if (!std::isfinite (rawValue))
        return 0;
    // The value is clamped before the cast because converting a float outside int's range is
    // undefined behaviour. For example, 3.9 shows 3, -3.9 shows -3, and 1e10 shows 2147483520.
    constexpr auto lowest = static_cast<float> (std::numeric_limits<int>::min());
    constexpr auto highest = 2147483520.0f; // the largest float below 2^31
    return static_cast<int> (std::trunc (juce::jlimit (lowest, highest, rawValue)));
}

void SmoothingDisplay::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == paramId)
        value.store (toShownValue (newValue), std::memory_order_relaxed);
    // An update is triggered for every reported change, including changes of other parameter IDs.
    triggerAsyncUpdate();
}

void SmoothingDisplay::paintTexts (juce::Graphics& g, const TextRows& rows, juce::Colour labelColour,
                                   juce::Colour valueColour)
{
    drawCell (g, juce::String ("Smoothing").toUpperCase(), style.labelFont, labelColour, rows.label);
    drawCell (g, juce::String (getValue()), style.valueFont, valueColour, rows.value);
}
} // namespace ui_core
