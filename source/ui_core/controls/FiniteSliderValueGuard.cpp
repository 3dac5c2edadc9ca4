/*
 * Listens to a slider's shared value object, so every change, however it is made, passes through
 * restoreIfNotFinite. That method remembers each finite value and writes the last one back when a
 * non-finite value appears.
 */
#include "ui_core/controls/FiniteSliderValueGuard.h"

#include <cmath>

namespace ui_core
{
// Starts from 0 when the slider already holds a non-finite value.
FiniteSliderValueGuard::FiniteSliderValueGuard (juce::Slider& sliderToGuard)
    : slider (sliderToGuard),
      lastFiniteValue (std::isfinite (sliderToGuard.getValue()) ? sliderToGuard.getValue() : 0.0)
{
    // referTo shares the slider's own value, so changes made through either one reach
    // valueChanged.
    watchedValue.referTo (slider.getValueObject());
    watchedValue.addListener (this);
}

FiniteSliderValueGuard::~FiniteSliderValueGuard()
{
    watchedValue.removeListener (this);
}

bool FiniteSliderValueGuard::restoreIfNotFinite()
{
    const auto value = slider.getValue();
    if (std::isfinite (value))
    {
        lastFiniteValue = value;
        return false;
    }
    slider.setValue (lastFiniteValue, juce::dontSendNotification);
    return true;
}

void FiniteSliderValueGuard::valueChanged (juce::Value&)
{
    restoreIfNotFinite();
}
} // namespace ui_core
