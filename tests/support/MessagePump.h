#pragma once

#include <juce_events/juce_events.h>
#include <functional>

namespace juce
{
// Delivers the next message of the system queue; false when there was none. JUCE's Linux plug-in client pumps its
// message thread with it, so it works in a build without modal loops (MessageManager::runDispatchLoopUntil needs
// JUCE_MODAL_LOOPS_PERMITTED, which the plug-in and every library it is built from leave off).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace tz_test
{
/** Delivers every posted call that becomes due within the given time. */
inline void pumpFor (int ms)
{
    const auto end = juce::Time::currentTimeMillis() + ms;
    do
    {
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    } while (juce::Time::currentTimeMillis() < end);
}

/** Runs the message loop until the predicate holds or the time limit passes; returns the predicate's last value. */
inline bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    while (!done())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return done();
        pumpFor (5);
    }
    return true;
}
} // namespace tz_test
