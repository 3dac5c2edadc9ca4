#include "update/SlowNameLookup.h"

#include "editor/update/UpdateCheckThread.h"

#include <benchmark/benchmark.h>

#include <chrono>

// An update check whose name lookup the name server never answers (the benchmark's own getaddrinfo holds it), with
// the plug-in's time-outs: how long the check's thread takes to end after `cancel`, or after its start when nothing
// cancels it, and how many of its threads are left while the lookup is still held.
namespace
{
void checkDuringAHeldLookup (benchmark::State& state, bool cancel)
{
    using Clock = std::chrono::steady_clock;
    int threadsLeft = 0;

    for (auto _ : state)
    {
        tz_test::SlowNameLookup lookup;
        UpdateCheckThread thread (
            "1.1.6", UpdateCheckThread::Request{"https://" + juce::String (tz_test::SlowNameLookup::hostName)},
            nullptr);
        auto start = Clock::now();
        thread.startThread (juce::Thread::Priority::low);
        lookup.waitForLookups (1);

        if (cancel)
        {
            start = Clock::now();
            thread.cancel();
        }

        thread.waitForThreadToExit (-1);
        state.SetIterationTime (std::chrono::duration<double> (Clock::now() - start).count());
        threadsLeft = tz_test::threadsNamed ("UpdateCheck");
    }

    state.counters["threadsLeftWhileHeld"] = threadsLeft;
}

const int registered = []
{
    benchmark::RegisterBenchmark ("UpdateCheckThread/heldNameLookup/cancel",
                                  [] (benchmark::State& state) { checkDuringAHeldLookup (state, true); })
        ->UseManualTime()
        ->Unit (benchmark::kMillisecond)
        ->Iterations (20);
    benchmark::RegisterBenchmark ("UpdateCheckThread/heldNameLookup/connectionTimeOut",
                                  [] (benchmark::State& state) { checkDuringAHeldLookup (state, false); })
        ->UseManualTime()
        ->Unit (benchmark::kMillisecond)
        ->Iterations (1);
    return 0;
}();
} // namespace
