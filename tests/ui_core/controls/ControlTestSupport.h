#pragma once

#include "plugin/PluginAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <string>

namespace tz_test
{
/** A mouse event on a component at a position, as the framework would deliver it. */
inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position,
                                      juce::ModifierKeys mods = {}, bool draggedSincePress = false, int clicks = 1,
                                      juce::Point<float> pressPosition = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, pressPosition, now,
                             clicks, draggedSincePress);
}

/** Records what the host sees of a processor's parameters: 'B' gesture begin, 'C' value change, 'E' gesture end. */
class HostEventRecorder : public juce::AudioProcessorListener
{
public:
    explicit HostEventRecorder (juce::AudioProcessor& processorToWatch) : processor (processorToWatch)
    {
        processor.addListener (this);
    }

    ~HostEventRecorder() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { events += 'C'; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { events += 'B'; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { events += 'E'; }

    /** The events so far with runs of value changes collapsed to one 'C'. */
    std::string collapsed() const
    {
        std::string result;
        for (auto c : events)
            if (result.empty() || c != 'C' || result.back() != 'C')
                result += c;
        return result;
    }

    std::string events;

private:
    juce::AudioProcessor& processor;
};

/** Sets a parameter of a processor's tree to a plain value as the host would. */
inline void setParameterFromHost (PluginAudioProcessor& processor, const juce::String& id, float plainValue)
{
    auto* parameter = processor.parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

} // namespace tz_test
