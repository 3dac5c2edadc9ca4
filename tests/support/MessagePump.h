#pragma once

#include <juce_events/juce_events.h>
#include <algorithm>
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

/** What a timed run of the message loop saw: whether the predicate came true, and its longest single delivery. */
struct TimedPump
{
    bool done = false;
    double longestDispatchMs = 0.0;
};

/** Runs the message loop until the predicate holds or the time limit passes, as pumpUntil does, timing every
    delivery of the system queue (one delivery handles every X event queued by then). */
inline TimedPump pumpTimingUntil (const std::function<bool()>& done, int timeoutMs = 5000)
{
    TimedPump run;
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (!(run.done = done()) && juce::Time::getMillisecondCounterHiRes() < end)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto delivered = juce::dispatchNextMessageOnSystemQueue (true);
        run.longestDispatchMs = std::max (run.longestDispatchMs, juce::Time::getMillisecondCounterHiRes() - start);
        if (!delivered)
            juce::Thread::sleep (1);
    }
    return run;
}
} // namespace tz_test
