#pragma once

#include "ui_core/controls/ParameterReadout.h"

#include <atomic>

namespace ui_core
{
//==============================================================================
/** Readout of the smoothing amount as a whole number under the label "Smoothing".

    Follows the parameter from any thread: the listener stores the new value atomically and triggers an
    asynchronous repaint.
*/
class SmoothingDisplay : public ParameterReadout
{
public:
    /** A 72 x 40 readout of one parameter of a tree; an ID the tree does not know shows 1. */
    SmoothingDisplay (juce::AudioProcessorValueTreeState& parameterTree, const juce::String& parameterId);
    /** Removes the listener registration. */
    ~SmoothingDisplay() override;

    /** A raw parameter value truncated toward zero (0 for values that are not finite). */
    static int toShownValue (float rawValue) noexcept;

    /** The value shown. */
    int getValue() const noexcept { return value.load (std::memory_order_relaxed); }

    /** Stores the new value and schedules a repaint; real-time safe. */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

protected:
    void paintTexts (juce::Graphics& g, const TextRows& rows, juce::Colour labelColour,
                     juce::Colour valueColour) override;

private:
    const juce::String paramId;
    std::atomic<int> value{1};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SmoothingDisplay)
};
} // namespace ui_core
