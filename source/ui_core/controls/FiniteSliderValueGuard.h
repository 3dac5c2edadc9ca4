#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui_core
{
/** Keeps a slider's value finite. A NaN never compares equal to itself, so a slider holding one re-posts its value
    update for ever; the guard puts the last finite value back (without a change notification) as soon as a
    non-finite one arrives, through setValue or through the slider's value object. Message thread only. */
class FiniteSliderValueGuard : private juce::Value::Listener
{
public:
    /** Watches the slider's value object; the slider must outlive the guard. */
    explicit FiniteSliderValueGuard (juce::Slider& sliderToGuard);
    ~FiniteSliderValueGuard() override;

    /** Puts the last finite value back when the slider holds a non-finite one; true when it did so. */
    bool restoreIfNotFinite();

private:
    void valueChanged (juce::Value&) override;

    juce::Slider& slider;
    juce::Value watchedValue;
    double lastFiniteValue;

    JUCE_DECLARE_NON_COPYABLE (FiniteSliderValueGuard)
};
} // namespace ui_core
