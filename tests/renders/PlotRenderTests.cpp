/*
 * Renders the waveform plot alone for a transfer curve, a noisy live capture drawn as lines and as
 * dots, and a pair of time traces, mostly with and without glow. PlotSheet makes the plot 68
 * pixels shorter than the sheet, and the glow spill overlay follows the plot after every resize.
 * Each render is saved at both scales and must light at least one pixel on a fixed row.
 */
#include "EditorPlotStyle.h"
#include "RenderSupport.h"

#include "ui_core/plot/GlowSpillOverlay.h"
#include "ui_core/plot/WaveformVisualizer.h"

#include <cmath>

namespace
{
using ui_core::WaveformVisualizer;

using tz_test::editorPlotStyle;
constexpr auto device = tz_test::softClipDevice;

/** The plot as the editor lays it out: above a 68-pixel bar, with the glow spill on top. */
class PlotSheet : public juce::Component
{
public:
    explicit PlotSheet (bool glow)
    {
        plot.setStyle (editorPlotStyle (glow));
        addAndMakeVisible (plot);
        addAndMakeVisible (spill);
        // setVisualizer runs before setSize, so the resized call that setSize triggers finds the
        // plot when updateBounds runs.
        spill.setVisualizer (&plot);
        setSize (700, 550);
    }

    void resized() override
    {
        plot.setBounds (0, 0, getWidth(), getHeight() - 68);
        // The spill takes the plot's new bounds, so it must run after setBounds.
        spill.updateBounds();
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff1c1d1f));
        g.setColour (juce::Colour (0xff232427));
        g.fillRoundedRectangle (getLocalBounds().removeFromBottom (68).toFloat(), 6.0f);
    }

    WaveformVisualizer plot;
    ui_core::GlowSpillOverlay spill;
};

std::vector<juce::Point<double>> transferCurve()
{
    // The 16384 points span x from -1 to 1 inclusive: i = 0 gives -1, i = 16383 gives 1, and i =
    // 8192 gives 1/16383, about 0.00006.
    std::vector<juce::Point<double>> points (16384);
    for (size_t i = 0; i < points.size(); ++i)
    {
        const auto x = -1.0 + 2.0 * static_cast<double> (i) / 16383.0;
        points[i] = {x, device (x)};
    }
    return points;
}

std::vector<juce::Point<double>> liveCapture()
{
    // The fixed seed makes the jitter, and therefore the render, the same on every run.
    juce::Random random (11);
    std::vector<juce::Point<double>> points (2048);
    for (size_t i = 0; i < points.size(); ++i)
    {
        // An amplitude of 1.08 drives x beyond the range -1 to 1, with small jitter added on both
        // axes.
        const auto x = 1.08 * std::sin (0.0731 * static_cast<double> (i)) + 0.04 * (random.nextDouble() - 0.5);
        points[i] = {x, device (x) + 0.03 * (random.nextDouble() - 0.5)};
    }
    return points;
}

void renderScene (PlotSheet& sheet, const juce::String& name)
{
    for (const auto scale : {1.0f, 2.0f})
    {
        const auto image = tz_test::renderComponent (sheet, scale);
        tz_test::saveRender (image, name + (scale == 1.0f ? "_1x" : "_2x"));

        // The middle of the plot is not just background: something was drawn there.
        int lit = 0;
        const auto background = juce::Colour (0xff0e0f10);
        for (int x = 0; x < image.getWidth(); ++x)
            lit += image.getPixelAt (x, image.getHeight() * 482 / 550 / 2) != background ? 1 : 0;
        EXPECT_GT (lit, 0) << name;
    }
}
} // namespace

TEST (PlotRenders, TransferCurve)
{
    for (const auto glow : {false, true})
    {
        PlotSheet sheet (glow);
        sheet.plot.setXYPoints (transferCurve());
        renderScene (sheet, glow ? "plot_curve_glow" : "plot_curve_plain");
    }
}

TEST (PlotRenders, LiveCaptureAsLinesAndDots)
{
    for (const auto dots : {false, true})
    {
        PlotSheet sheet (true);
        sheet.plot.setDotMode (dots);
        sheet.plot.setXYPoints (liveCapture());
        sheet.plot.setGraticuleOpacity (3.0f);
        renderScene (sheet, dots ? "plot_live_dots_glow" : "plot_live_lines_glow");
    }
}

TEST (PlotRenders, TimeTraces)
{
    std::vector<float> x (4096), y (4096);
    for (size_t i = 0; i < x.size(); ++i)
    {
        x[i] = static_cast<float> (0.9 * std::sin (0.012 * static_cast<double> (i)));
        y[i] = static_cast<float> (device (x[i]));
    }

    for (const auto glow : {false, true})
    {
        PlotSheet sheet (glow);
        sheet.plot.setTimeTraces (x, y);
        renderScene (sheet, glow ? "plot_time_glow" : "plot_time_plain");
    }
}
