#pragma once

#include "ui_core/controls/ParameterReadout.h"

#include <atomic>

namespace ui_core
{
//==============================================================================
/** Readout of two gain parameters in dB side by side, under the labels "X" and "Y".

    Follows both parameters from any thread: the listener stores the new value atomically and triggers an
    asynchronous repaint.
*/
class ScaleDisplay : public ParameterReadout
{
public:
    /** A 120 x 40 readout of two parameters of a tree; an ID the tree does not know shows 1.0 dB. */
    ScaleDisplay (juce::AudioProcessorValueTreeState& parameterTree, const juce::String& parameterIdX,
                  const juce::String& parameterIdY);
    /** Removes the listener registrations. */
    ~ScaleDisplay() override;

    /** A value as shown: exactly 1 decimal place (negative zero as 0.0) followed by " dB". */
    static juce::String formatDecibels (float value);

    /** The value shown in the left column. */
    float getValueX() const noexcept { return valueX.load (std::memory_order_relaxed); }

    /** The value shown in the right column. */
    float getValueY() const noexcept { return valueY.load (std::memory_order_relaxed); }

    /** Stores the new value of either parameter and schedules a repaint; real-time safe. */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

protected:
    void paintTexts (juce::Graphics& g, const TextRows& rows, juce::Colour labelColour,
                     juce::Colour valueColour) override;

private:
    const juce::String paramIdX;
    const juce::String paramIdY;
    std::atomic<float> valueX{1.0f};
    std::atomic<float> valueY{1.0f};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScaleDisplay)
};
} // namespace ui_core
