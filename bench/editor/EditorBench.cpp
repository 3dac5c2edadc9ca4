// The editor as the host shows it: one live timer tick, the whole editor's paint, and opening it.
// Heap use is measured by wrapping the C allocator, so operator new, juce::HeapBlock and images all count.
#include "EditorTestSupport.h"
#include "PeakMemory.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <unistd.h>

extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);
}

namespace
{
// Counts allocations made on the thread that switched counting on.
thread_local bool countingThisThread = false;
std::atomic<long long> allocationCount{0};

void noteAllocation() noexcept
{
    if (countingThisThread)
        allocationCount.fetch_add (1, std::memory_order_relaxed);
}

/** Counts the heap allocations of this thread while it lives. */
struct AllocationScope
{
    AllocationScope() noexcept { countingThisThread = true; }
    ~AllocationScope() { countingThisThread = false; }
};

/** Bytes the C allocator hands out right now. */
double heapBytesInUse()
{
    return static_cast<double> (mallinfo2().uordblks);
}
} // namespace

extern "C"
{
    void* malloc (size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, size_t size)
    {
        noteAllocation();
        return __libc_realloc (p, size);
    }

    void* memalign (size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** out, size_t alignment, size_t size)
    {
        noteAllocation();
        *out = __libc_memalign (alignment, size);
        return *out != nullptr ? 0 : ENOMEM;
    }

    void free (void* p)
    {
        __libc_free (p);
    }
}

namespace
{
using Access = PluginProcessorEditorTestAccess;

constexpr int samplesPerTick = 2205; // 50 ms at 44.1 kHz

/** A processor with a full ring of the sine through the device, and its open editor. */
struct OpenEditor
{
    explicit OpenEditor (bool noise = false)
    {
        if (noise)
            tz_test::feedNoiseThroughTanh (*processor, processor->captureRing.capacity, ++seed);
        else
            feedSine (processor->captureRing.capacity);
    }

    void feedSine (int count)
    {
        tz_test::feedSineThroughTanh (*processor, fed, count);
        fed += count;
    }

    /** Paints the whole editor into an image at a UI scale, as the host's window would. */
    void paint (juce::Image& image, float scale)
    {
        Access::glowSpill (*editor).refresh();
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        editor->paintEntireComponent (g, true);
    }

    static inline juce::int64 seed = 0;
    long long fed = 0;
    std::unique_ptr<PluginAudioProcessor> processor = tz_test::makeEditorTestProcessor();
    std::unique_ptr<PluginProcessorEditor> editor = std::make_unique<PluginProcessorEditor> (*processor);
};

/** One timer tick while live in the X/Y view with a full ring, after the buffers have settled, with 50 ms of new
    audio arriving before each tick as it does while the host plays. */
void BM_TimerTickLive (benchmark::State& state)
{
    OpenEditor open;
    open.editor->stopTimer();
    for (int i = 0; i < 40; ++i)
        open.editor->timerCallback();

    long long allocations = 0;
    long long ticks = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        open.feedSine (samplesPerTick);
        state.ResumeTiming();

        allocationCount = 0;
        {
            AllocationScope scope;
            open.editor->timerCallback();
        }
        allocations += allocationCount.load();
        ++ticks;
    }

    state.counters["allocs_per_tick"] = static_cast<double> (allocations) / static_cast<double> (ticks);
    benchmark::DoNotOptimize (Access::visualizer (*open.editor).getXYPoints().data());
}

/** The whole editor painted at 700 x 550 after each tick of a live signal (new samples every frame), glow on. */
void BM_EditorPaintLive (benchmark::State& state)
{
    const auto scale = static_cast<float> (state.range (0)) / 100.0f;
    const auto noise = state.range (1) != 0;

    OpenEditor open (noise);
    open.editor->stopTimer();
    jassert (Access::visualizer (*open.editor).getStyle().glowEnabled);

    juce::Image image (juce::Image::ARGB, juce::roundToInt (700 * scale), juce::roundToInt (550 * scale), true);
    open.editor->timerCallback();
    open.paint (image, scale);

    for (auto _ : state)
    {
        state.PauseTiming();
        if (noise)
            tz_test::feedNoiseThroughTanh (*open.processor, samplesPerTick, ++OpenEditor::seed);
        else
            open.feedSine (samplesPerTick);
        open.editor->timerCallback();
        state.ResumeTiming();

        open.paint (image, scale);
    }
}

/** Opening the editor on a live processor until its first paint (construction, first tick, first paint), and the
    heap the open editor holds then and at its peak. */
void BM_ConstructionToFirstPaint (benchmark::State& state)
{
    auto processor = tz_test::makeEditorTestProcessor();
    tz_test::feedSineThroughTanh (*processor, 0, processor->captureRing.capacity);
    juce::Image image (juce::Image::ARGB, 700, 550, true);

    double held = 0.0;
    long long runs = 0;

    for (auto _ : state)
    {
        const auto before = heapBytesInUse();
        auto editor = std::make_unique<PluginProcessorEditor> (*processor);
        editor->timerCallback();
        {
            juce::Graphics g (image);
            editor->paintEntireComponent (g, true);
        }
        state.PauseTiming();
        held += heapBytesInUse() - before;
        ++runs;
        editor.reset();
        state.ResumeTiming();
    }

    state.counters["heap_MB_open"] = held / static_cast<double> (runs) / (1024.0 * 1024.0);
}
/** An 8000 x 8000 editor (set past its limits, as the wrapper no longer lets a host do) and the window's first
    paint after it, from a 700 x 550 editor with a live plot; the peak resident memory's growth over the run (the
    host window's image is made beforehand). */
void BM_HostSizeAndPaint (benchmark::State& state)
{
    OpenEditor open;
    open.editor->stopTimer();
    open.editor->timerCallback();

    juce::Image window (juce::Image::ARGB, 8000, 8000, false);
    window.clear (window.getBounds(), juce::Colours::black);
    tz_test::resetPeakResident();
    const auto before = tz_test::peakResidentKiB();

    for (auto _ : state)
    {
        state.PauseTiming();
        open.editor->setBounds (0, 0, 700, 550);
        state.ResumeTiming();

        open.editor->setBounds (0, 0, 8000, 8000);
        open.paint (window, 1.0f);
    }

    state.counters["peak_growth_MB"] = static_cast<double> (tz_test::peakResidentKiB() - before) / 1024.0;
}

/** The timed part of BM_FirstPaintAfterResize, a function of its own so that callgrind can count it alone
    (--toggle-collect='*resizeAndPaint*'). */
[[gnu::noinline]] void resizeAndPaint (OpenEditor& open, juce::Image& window, int width, int height, float scale)
{
    open.editor->setBounds (0, 0, width, height);
    open.paint (window, scale);
}

/** The whole editor's first paint after a host resizes it from its default 700 x 550 to the given size (logical
    pixels) at a UI scale, with a live plot of a sine or of noise: the layout and that paint, as one dispatch of
    the host's would run them (the window's image is made beforehand, as the host's window holds it). Each
    iteration goes from the default size, so every paint is a first one at the large size, on fresh memory. */
void BM_FirstPaintAfterResize (benchmark::State& state)
{
    const auto width = static_cast<int> (state.range (0));
    const auto height = static_cast<int> (state.range (1));
    const auto scale = static_cast<float> (state.range (2)) / 100.0f;

    OpenEditor open (state.range (3) != 0);
    open.editor->stopTimer();
    open.editor->timerCallback();

    juce::Image small (juce::Image::ARGB, juce::roundToInt (700 * scale), juce::roundToInt (550 * scale), true);
    juce::Image window (juce::Image::ARGB, juce::roundToInt (static_cast<float> (width) * scale),
                        juce::roundToInt (static_cast<float> (height) * scale), true);

    for (auto _ : state)
    {
        state.PauseTiming();
        open.editor->setBounds (0, 0, 700, 550);
        open.paint (small, scale);
        // The memory the large images held goes back to the system, so that they start on fresh pages as they
        // do in a host the first time (otherwise the allocator hands the same pages back, already mapped).
        malloc_trim (0);
        state.ResumeTiming();

        resizeAndPaint (open, window, width, height, scale);
    }
}
} // namespace

BENCHMARK (BM_TimerTickLive)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorPaintLive)
    ->ArgNames ({"scale", "noise"})
    ->Args ({100, 0})
    ->Args ({200, 0})
    ->Args ({100, 1})
    ->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ConstructionToFirstPaint)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_HostSizeAndPaint)->Iterations (3)->Unit (benchmark::kMillisecond);
// The editor's largest size at scale 1, and a view the size of a 1920 x 1080 display at scale 2; a sine through
// the device, and noise (every segment crosses the plot: the glow covers it all).
BENCHMARK (BM_FirstPaintAfterResize)
    ->ArgNames ({"w", "h", "scale", "noise"})
    ->Args ({1600, 2000, 100, 0})
    ->Args ({960, 540, 200, 0})
    ->Args ({1600, 2000, 100, 1})
    ->Args ({960, 540, 200, 1})
    ->Iterations (10)
    ->Repetitions (5)
    ->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    // The editor reads and writes its settings files: keep them away from the user's own.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("tz-editor-bench-" + juce::String (::getpid()));
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        benchmark::Initialize (&argc, argv);
        if (benchmark::ReportUnrecognizedArguments (argc, argv))
            result = 1;
        else
            benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }

    home.deleteRecursively();
    return result;
}
