#pragma once

#include "plugin/PluginAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <utility>

namespace juce
{
// The framework's own step of its message loop: delivers one posted message, or returns false when none is
// pending and returnIfNoPendingMessages is set.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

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

/** Delivers posted messages until none is pending; false when they still keep coming after maxMessages. */
inline bool drainPostedMessages (int maxMessages = 10000)
{
    for (int i = 0; i < maxMessages; ++i)
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            return true;
    return false;
}

/** Counts the asynchronous updates of a slider's value. A slider that holds a NaN re-posts its update for ever, and
    the framework delivers messages posted meanwhile within the same dispatch, so the loop would never return: past
    a limit the watch breaks the cycle with a finite value and records that the slider spun. */
class SliderSpinWatch : private juce::Value::Listener
{
public:
    explicit SliderSpinWatch (juce::Slider& sliderToWatch) : slider (sliderToWatch)
    {
        value.referTo (slider.getValueObject());
        value.addListener (this);
    }

    ~SliderSpinWatch() override { value.removeListener (this); }

    bool spun = false;

private:
    void valueChanged (juce::Value&) override
    {
        if (++updates > 1000 && !spun)
        {
            spun = true;
            slider.setValue (0.0, juce::dontSendNotification);
        }
    }

    juce::Slider& slider;
    juce::Value value;
    int updates = 0;
};

/** Pushes a NaN into a slider through a parameter attachment, through its value object and through setValue; after
    each the message loop must settle with the slider still at its last finite value. */
inline void expectNaNIsIgnored (juce::Slider& slider)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    juce::AudioParameterFloat parameter (juce::ParameterID{"p", 1}, "P",
                                         juce::NormalisableRange<float> (0.0f, 512.0f, 0.01f), 12.5f);
    juce::SliderParameterAttachment attachment (parameter, slider);
    ASSERT_TRUE (drainPostedMessages());
    ASSERT_EQ (slider.getValue(), 12.5);

    const std::pair<const char*, std::function<void()>> routes[] = {
        {"through the attachment", [&] { parameter.setValueNotifyingHost (static_cast<float> (nan)); }},
        {"through the value object", [&] { slider.getValueObject() = nan; }},
        {"through setValue", [&] { slider.setValue (nan, juce::dontSendNotification); }},
    };
    for (const auto& [route, push] : routes)
    {
        SliderSpinWatch watch (slider);
        push();
        EXPECT_TRUE (drainPostedMessages()) << route;
        EXPECT_FALSE (watch.spun) << route;
        EXPECT_EQ (slider.getValue(), 12.5) << route;
        slider.setValue (12.5, juce::dontSendNotification);
        drainPostedMessages();
    }
}

} // namespace tz_test
