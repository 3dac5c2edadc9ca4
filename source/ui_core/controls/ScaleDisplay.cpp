/*
 * Shows two parameters as dB text in two columns, passing their latest values from the listener
 * thread to painting through relaxed atomics.
 */
#include "ui_core/controls/ScaleDisplay.h"

namespace ui_core
{
ScaleDisplay::ScaleDisplay (juce::AudioProcessorValueTreeState& parameterTree, const juce::String& parameterIdX,
                            const juce::String& parameterIdY)
    : ParameterReadout (parameterTree), paramIdX (parameterIdX), paramIdY (parameterIdY)
{
    // Each starts at the tree's current value, or 1.0 when the ID is unknown.
    valueX.store (listenTo (paramIdX, 1.0f), std::memory_order_relaxed);
    valueY.store (listenTo (paramIdY, 1.0f), std::memory_order_relaxed);
    setSize (120, 40);
}

ScaleDisplay::~ScaleDisplay()
{
    stopListeningTo (paramIdX);
    stopListeningTo (paramIdY);
}

juce::String ScaleDisplay::formatDecibels (float value)
{
    // Adding 0.0f turns negative zero into positive zero, so it prints as 0.0.
    return juce::String (value + 0.0f, 1) + " dB";
}

void ScaleDisplay::parameterChanged (const juce::String& parameterID, float newValue)
{
    // An unknown ID stores nothing but still triggers an update.
    if (parameterID == paramIdX)
        valueX.store (newValue, std::memory_order_relaxed);
    else if (parameterID == paramIdY)
        valueY.store (newValue, std::memory_order_relaxed);
    triggerAsyncUpdate();
}

void ScaleDisplay::paintTexts (juce::Graphics& g, const TextRows& rows, juce::Colour labelColour,
                               juce::Colour valueColour)
{
    // Both rows split at the same x: the left column gets half the width rounded down, so 101 px
    // gives 50 left and 51 right.
    const auto leftWidth = rows.label.getWidth() / 2;
    auto labelRight = rows.label;
    auto valueRight = rows.value;
    const auto labelLeft = labelRight.removeFromLeft (leftWidth);
    const auto valueLeft = valueRight.removeFromLeft (leftWidth);

    drawCell (g, "X", style.labelFont, labelColour, labelLeft);
    drawCell (g, "Y", style.labelFont, labelColour, labelRight);
    drawCell (g, formatDecibels (getValueX()), style.valueFont, valueColour, valueLeft);
    drawCell (g, formatDecibels (getValueY()), style.valueFont, valueColour, valueRight);
}
} // namespace ui_core
