#pragma once

#include <juce_events/juce_events.h>
#include <functional>

namespace tz_test
{
/** Runs the message loop until the predicate holds or the time limit passes; returns the predicate's last value. */
inline bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 5000)
{
    auto* mm = juce::MessageManager::getInstance();
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    while (!done())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return done();
        mm->runDispatchLoopUntil (5);
    }
    return true;
}

/** Runs the message loop for the given time, delivering every posted call that becomes due. */
inline void pumpFor (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}
} // namespace tz_test
