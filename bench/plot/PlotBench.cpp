// Paints the plot the way the editor shows it (700 x 482, glow on) into an image, per scene and UI scale.
#include "EditorPlotStyle.h"
#include "ui_core/plot/GlowSpillOverlay.h"
#include "ui_core/plot/PhosphorBlur.h"
#include "ui_core/plot/TraceCanvas.h"
#include "ui_core/plot/WaveformVisualizer.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <random>

namespace
{
// The editor's plot size in logical pixels; fixtures scale the image, not these bounds.
constexpr int plotWidth = 700;
constexpr int plotHeight = 482;

using tz_test::editorPlotStyle;
constexpr auto device = tz_test::softClipDevice;

std::vector<juce::Point<double>> liveSine (int frame)
{
    std::vector<juce::Point<double>> points (2048);
    for (size_t i = 0; i < points.size(); ++i)
    {
        const auto x = 0.9 * std::sin (0.1309 * static_cast<double> (i) + 0.37 * static_cast<double> (frame));
        points[i] = {x, device (x)};
    }
    return points;
}

std::vector<juce::Point<double>> frozenCurve()
{
    std::vector<juce::Point<double>> points (16384);
    for (size_t i = 0; i < points.size(); ++i)
    {
        // Dividing by 16383 puts the first point at exactly -1 and the last at exactly +1.
        const auto x = -1.0 + 2.0 * static_cast<double> (i) / 16383.0;
        points[i] = {x, device (x)};
    }
    return points;
}

/** Independent white noise on both inputs: every segment crosses the plot. */
std::vector<juce::Point<double>> noise (std::mt19937& rng)
{
    std::uniform_real_distribution<double> u (-1.0, 1.0);
    std::vector<juce::Point<double>> points (2048);
    for (auto& p : points)
        p = {u (rng), u (rng)};
    return points;
}

/** White noise sent through the device: segments jump back and forth along the curve. */
std::vector<juce::Point<double>> noiseThroughDevice (std::mt19937& rng)
{
    std::uniform_real_distribution<double> u (-1.0, 1.0);
    std::vector<juce::Point<double>> points (2048);
    for (auto& p : points)
    {
        const auto x = u (rng);
        p = {x, device (x)};
    }
    return points;
}

// Paints the bare visualizer at logical size into an image enlarged by the UI scale: at scale 2
// the image is 1400 x 964 while the component stays 700 x 482.
struct PlotFixture
{
    explicit PlotFixture (float scale)
        : image (juce::Image::ARGB, juce::roundToInt (plotWidth * scale), juce::roundToInt (plotHeight * scale), true),
          uiScale (scale)
    {
        plot.setStyle (editorPlotStyle());
        plot.setBounds (0, 0, plotWidth, plotHeight);
    }

    void paint()
    {
        // Each paint draws over the same image, which was cleared only when the fixture was built.
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (uiScale));
        plot.paintEntireComponent (g, true);
    }

    ui_core::WaveformVisualizer plot;
    juce::Image image;
    float uiScale;
};

void BM_LiveSine (benchmark::State& state)
{
    // The argument is the UI scale in hundredths: 100 gives 1.0, 200 gives 2.0.
    PlotFixture f (static_cast<float> (state.range (0)) / 100.0f);
    int frame = 0;
    std::vector<std::vector<juce::Point<double>>> frames;
    // The 16 frames are made before timing, so the loop measures only setting points and painting.
    for (int i = 0; i < 16; ++i)
        frames.push_back (liveSine (i));

    for (auto _ : state)
    {
        // frame++ & 15 cycles through indices 0 to 15 and repeats.
        f.plot.setXYPoints (frames[static_cast<size_t> (frame++ & 15)]);
        f.paint();
    }
}

void BM_FrozenCurve (benchmark::State& state)
{
    PlotFixture f (static_cast<float> (state.range (0)) / 100.0f);
    f.plot.setXYPoints (frozenCurve());
    // One untimed paint first, so the timed iterations repaint a curve that no longer changes.
    f.paint();

    for (auto _ : state)
        f.paint();
}

template <auto makePoints> void BM_Noise (benchmark::State& state)
{
    PlotFixture f (static_cast<float> (state.range (0)) / 100.0f);
    // A fixed seed makes every run paint the same 16 frames.
    std::mt19937 rng (7);
    std::vector<std::vector<juce::Point<double>>> frames;
    for (int i = 0; i < 16; ++i)
        frames.push_back (makePoints (rng));

    int frame = 0;
    for (auto _ : state)
    {
        f.plot.setXYPoints (frames[static_cast<size_t> (frame++ & 15)]);
        f.paint();
    }
}

void BM_LiveTimeTraces (benchmark::State& state)
{
    PlotFixture f (static_cast<float> (state.range (0)) / 100.0f);
    std::vector<float> a (4096), b (4096);
    int frame = 0;

    for (auto _ : state)
    {
        // The traces are rebuilt inside the timed loop, so their 4096-sample generation is part of
        // each iteration's time; the phase advances 0.3 rad per frame.
        for (size_t i = 0; i < a.size(); ++i)
        {
            a[i] = static_cast<float> (0.9 * std::sin (0.02 * static_cast<double> (i) + 0.3 * frame));
            b[i] = static_cast<float> (device (a[i]));
        }
        ++frame;
        f.plot.setTimeTraces (a, b);
        f.paint();
    }
}

/** The editor's plot area: the plot above a 68-pixel bar with the glow spill on top, which here re-renders on
    every paint (in the editor at most every 33 ms). */
struct EditorFixture : public juce::Component
{
    // The image holds the plot plus the 68-pixel bar below it, scaled like PlotFixture's.
    explicit EditorFixture (float scale)
        : image (juce::Image::ARGB, juce::roundToInt (plotWidth * scale), juce::roundToInt ((plotHeight + 68) * scale),
                 true),
          uiScale (scale)
    {
        plot.setStyle (editorPlotStyle());
        addAndMakeVisible (plot);
        addAndMakeVisible (spill);
        spill.setVisualizer (&plot);
        spill.minRefreshIntervalMs = 0.0;
        spill.setVisible (true);
        // Sizing the component triggers resized, which lays out the plot and the overlay.
        setSize (plotWidth, plotHeight + 68);
    }

    void resized() override
    {
        // The plot's bounds are set before spill.updateBounds, which runs with the plot already in
        // place.
        plot.setBounds (0, 0, plotWidth, plotHeight);
        spill.updateBounds();
    }

    void paint()
    {
        // The overlay is refreshed before the paint, so its rendering counts in each timed
        // iteration.
        spill.refresh();
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (uiScale));
        paintEntireComponent (g, true);
    }

    ui_core::WaveformVisualizer plot;
    ui_core::GlowSpillOverlay spill;
    juce::Image image;
    float uiScale;
};

template <auto makePoints> void BM_EditorPlotWithSpill (benchmark::State& state)
{
    EditorFixture f (static_cast<float> (state.range (0)) / 100.0f);
    std::mt19937 rng (7);
    std::vector<std::vector<juce::Point<double>>> frames;
    for (int i = 0; i < 16; ++i)
        frames.push_back (makePoints (rng));

    int frame = 0;
    for (auto _ : state)
    {
        f.plot.setXYPoints (frames[static_cast<size_t> (frame++ & 15)]);
        f.paint();
    }
}

// Fits liveSine to the generator signature BM_EditorPlotWithSpill expects, using the generator
// only to pick one of 16 phases.
std::vector<juce::Point<double>> liveSineFrame (std::mt19937& rng)
{
    return liveSine (static_cast<int> (rng() & 15));
}

/** The core stroke's coverage alone: the noise trace at the editor's plot size, one pixel wide at the UI scale. */
void BM_StrokeCoverageNoise (benchmark::State& state)
{
    const auto scale = static_cast<float> (state.range (0)) / 100.0f;
    std::mt19937 rng (7);
    const auto points = noise (rng);

    juce::Path path;
    for (size_t i = 0; i < points.size(); ++i)
    {
        // Maps [-1, 1] onto the plot's inner area: X from 22 to 694 and Y from 476 up to 6, so +1
        // is at the top.
        const juce::Point<float> p (static_cast<float> (22.0 + (points[i].x + 1.0) * 0.5 * 672.0),
                                    static_cast<float> (6.0 + (1.0 - (points[i].y + 1.0) * 0.5) * 470.0));
        if (i == 0)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
    }

    ui_core::StrokeCoverage coverage;
    for (auto _ : state)
    {
        // The coverage is reset to the scaled size on each iteration, so every stroke starts on an
        // empty buffer of, at scale 2, 1400 x 964.
        coverage.reset (juce::roundToInt (plotWidth * scale), juce::roundToInt (plotHeight * scale));
        coverage.addStroke (path, juce::AffineTransform::scale (scale), scale);
    }
}

template <void (*blur) (juce::Image&, int)> void BM_Blur (benchmark::State& state)
{
    // Arguments are width, height, and the integer handed to blur.
    juce::Image image (juce::Image::ARGB, static_cast<int> (state.range (0)), static_cast<int> (state.range (1)), true);
    juce::Random random (3);
    // Every pixel gets a random 32-bit ARGB value, alpha included, from a fixed seed.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            image.setPixelAt (x, y, juce::Colour (static_cast<juce::uint32> (random.nextInt())));

    for (auto _ : state)
        blur (image, static_cast<int> (state.range (2)));
}
} // namespace

// Each plot benchmark runs at UI scales 1 and 2.
BENCHMARK (BM_LiveSine)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_FrozenCurve)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (BM_Noise, noise)->Name ("BM_NoiseXY")->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (BM_Noise, noiseThroughDevice)
    ->Name ("BM_NoiseThroughDevice")
    ->Arg (100)
    ->Arg (200)
    ->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (BM_EditorPlotWithSpill, liveSineFrame)
    ->Name ("BM_EditorSineWithSpill")
    ->Arg (100)
    ->Arg (200)
    ->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (BM_EditorPlotWithSpill, noise)
    ->Name ("BM_EditorNoiseXYWithSpill")
    ->Arg (100)
    ->Arg (200)
    ->Unit (benchmark::kMillisecond);
BENCHMARK (BM_StrokeCoverageNoise)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_LiveTimeTraces)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);
// The scalar and four-lane blurs run on the same sizes and arguments so their times compare
// directly.
BENCHMARK_TEMPLATE (BM_Blur, ui_core::stackBlurScalar)
    ->Name ("BM_BlurScalar")
    ->Args ({386, 285, 2})
    ->Args ({183, 133, 4})
    ->Unit (benchmark::kMicrosecond);
BENCHMARK_TEMPLATE (BM_Blur, ui_core::stackBlurSimd4)
    ->Name ("BM_BlurSimd4")
    ->Args ({386, 285, 2})
    ->Args ({183, 133, 4})
    ->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    // JUCE's GUI support stays initialised for the whole run, before any benchmark builds
    // components or images.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    benchmark::Initialize (&argc, argv);
    // Unrecognised arguments end the program with status 1 before any benchmark runs.
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
