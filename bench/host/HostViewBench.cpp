// The bundle's editor view in a Linux host (the raw host of the view tests, under an X server): a host's size or
// scale far past the editor's, from the view at its smallest size, until the view has painted it. Time per change,
// and the longest single call or dispatch (the measure: no paint over 200 ms), the first time and at worst.
// The X headers come after the benchmark's, whose names their macros (None, Bool, ...) would otherwise meet.
#include <benchmark/benchmark.h>

#include "Vst3ViewHost.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

namespace
{
using namespace std::chrono_literals;
using tz_test::Vst3ViewHost;

// One view of the built bundle, attached and painted once at its default size.
struct AttachedView
{
    AttachedView()
    {
        if (!bundle.error.empty() || !host.error.empty() || !host.attach() || !host.runUntilPainted (20s))
            ok = false;
    }

    // Runs the host's loop until the view has its window's size and has painted it.
    bool settle()
    {
        const auto settled = [this]
        {
            Steinberg::ViewRect view;
            host.getView()->getSize (&view);
            XWindowAttributes window{};
            XGetWindowAttributes (host.getDisplay(), host.getPlugInWindow(), &window);
            return Vst3ViewHost::widthOf (view) == window.width && Vst3ViewHost::heightOf (view) == window.height;
        };
        return host.runUntil (settled, 20s) && host.runUntilPainted (20s);
    }

    tz_test::Vst3BundleHost bundle{TZ_VST3_BINARY};
    Vst3ViewHost host{bundle};
    bool ok = true;
};

// The longest call or dispatch of an iteration's timed part: the first iteration's (the first time that view is that
// large) and the worst over all iterations.
struct Longest
{
    void note (AttachedView& view)
    {
        const auto ms = view.host.longest.count();
        if (iterations++ == 0)
            firstMs = ms;
        worstMs = std::max (worstMs, ms);
    }

    void report (benchmark::State& state) const
    {
        state.counters["first_dispatch_ms"] = firstMs;
        state.counters["longest_dispatch_ms"] = worstMs;
    }

    int iterations = 0;
    double firstMs = 0.0, worstMs = 0.0;
};

/** A host's onSize from the editor's smallest size to a square of the given side, until painted. */
void BM_HostSizeThenPaint (benchmark::State& state)
{
    AttachedView view;
    if (!view.ok)
    {
        state.SkipWithError ("the view did not open");
        return;
    }
    const auto side = static_cast<Steinberg::int32> (state.range (0));
    Longest longest;

    for (auto _ : state)
    {
        state.PauseTiming();
        view.host.resizeTo ({0, 0, 600, 400});
        view.settle();
        view.host.longest = {};
        state.ResumeTiming();

        view.host.resizeTo ({0, 0, side, side});
        view.settle();
        longest.note (view);
    }
    longest.report (state);
}

/** A host's content scale from 1 to the given one (in hundredths), from the editor's smallest size, and with a
    second argument of 1 a host's size of the whole display after it, until painted. */
void BM_HostScaleThenPaint (benchmark::State& state)
{
    AttachedView view;
    Steinberg::IPlugViewContentScaleSupport* scaling = nullptr;
    if (view.ok)
        view.host.getView()->queryInterface (Steinberg::IPlugViewContentScaleSupport_iid,
                                             reinterpret_cast<void**> (&scaling));
    if (scaling == nullptr)
    {
        state.SkipWithError ("the view did not open");
        return;
    }
    const auto scale = static_cast<float> (state.range (0)) / 100.0f;
    const auto toDisplay = state.range (1) != 0;
    Longest longest;

    for (auto _ : state)
    {
        state.PauseTiming();
        scaling->setContentScaleFactor (1.0f);
        view.host.resizeTo ({0, 0, 600, 400});
        view.settle();
        view.host.longest = {};
        state.ResumeTiming();

        view.host.timed ("setContentScaleFactor", [&] { scaling->setContentScaleFactor (scale); });
        if (toDisplay)
            view.host.resizeTo (view.host.getScreen());
        view.settle();
        longest.note (view);
    }
    scaling->release();
    longest.report (state);
}
} // namespace

// 8000 and 32767 are held to the editor's largest size, 1600 x 2000.
BENCHMARK (BM_HostSizeThenPaint)->Arg (8000)->Arg (32767)->Iterations (5)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_HostScaleThenPaint)
    ->ArgNames ({"scale", "display"})
    ->Args ({200, 0})
    ->Args ({200, 1})
    ->Args ({1600, 0})
    ->Args ({4000, 0})
    ->Iterations (5)
    ->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    // The plug-in reads and writes its settings files: keep them away from the user's own.
    const auto home = std::filesystem::temp_directory_path() / ("tz-host-view-bench-" + std::to_string (::getpid()));
    std::filesystem::create_directories (home);
    ::setenv ("HOME", home.c_str(), 1);

    benchmark::Initialize (&argc, argv);
    const auto result = benchmark::ReportUnrecognizedArguments (argc, argv) ? 1 : 0;
    if (result == 0)
        benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return result;
}
