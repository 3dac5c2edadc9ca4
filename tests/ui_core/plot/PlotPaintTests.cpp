/*
 * Tests the waveform plot's repaint scheduling, its detection of style changes, and its rendering
 * of bezel corners, graticule opacity, the grid outline, degenerate data and the glow spill
 * overlay. The repaint tests need a real desktop window so display refreshes drive the repaints,
 * which are counted through the plot's onRepainted hook. The render tests paint components to
 * images at several scales with a test helper and compare pixels to exact colours or to a
 * reference rendering of a plain line. The spill test places an overlay above the plot in a host
 * and compares renders with the overlay shown and hidden.
 */
#include "MessagePump.h"
#include "RenderSupport.h"

#include "ui_core/plot/GlowSpillOverlay.h"
#include "ui_core/plot/WaveformVisualizer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using ui_core::WaveformVisualizer;

// Gives evenly spaced x from -1 to 1 with y = 0.8 tanh(2x); n must be at least 2, since the step
// divides by n - 1.
std::vector<juce::Point<double>> softClipCurve (int n)
{
    std::vector<juce::Point<double>> points (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
    {
        const auto x = -1.0 + 2.0 * i / (n - 1);
        points[static_cast<size_t> (i)] = {x, 0.8 * std::tanh (2.0 * x)};
    }
    return points;
}

/** A plot in its own desktop window, so the display refresh drives its repaints. */
struct OnScreenPlot
{
    OnScreenPlot()
    {
        plot.setBounds (100, 100, 240, 160);
        plot.addToDesktop (0);
        plot.setVisible (true);
        // Each repaint records its time in milliseconds and raises the count, which tests may
        // reset between phases.
        plot.onRepainted = [this]
        {
            repaintTimes.push_back (juce::Time::getMillisecondCounterHiRes());
            ++repaints;
        };
    }

    ~OnScreenPlot() { plot.removeFromDesktop(); }

    /** Pumps until no repaint was issued for quietMs (or the limit passes); true when it went quiet. */
    bool waitUntilQuiet (int quietMs = 250, int limitMs = 5000)
    {
        // Both the quiet period and the limit are measured with the high-resolution millisecond
        // counter.
        const auto end = juce::Time::getMillisecondCounterHiRes() + limitMs;
        auto seen = repaints;
        auto lastChange = juce::Time::getMillisecondCounterHiRes();

        while (juce::Time::getMillisecondCounterHiRes() < end)
        {
            tz_test::pumpFor (10);
            const auto now = juce::Time::getMillisecondCounterHiRes();
            // Any new repaint restarts the quiet period; only a full quietMs without one returns
            // true.
            if (repaints != seen)
            {
                seen = repaints;
                lastChange = now;
            }
            else if (now - lastChange >= quietMs)
            {
                return true;
            }
        }
        // Reaching the limit while repaints keep coming returns false.
        return false;
    }

    WaveformVisualizer plot;
    int repaints = 0;
    std::vector<double> repaintTimes;
};

// Turns the glow on with intensity 0.716 and spread 24; the glow tests share this style.
WaveformVisualizer::Style glowStyle()
{
    WaveformVisualizer::Style s;
    s.glowEnabled = true;
    s.glowIntensity = 0.716f;
    s.glowSpread = 24.0f;
    return s;
}

juce::uint32 argbAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getARGB();
}

/** The bezel colour 0xff336699 as the rasteriser fills it (within its rounding of full coverage). */
bool isBezel (juce::uint32 argb)
{
    // Requires alpha of at least 250 and each colour channel within 2 of 0x33, 0x66 and 0x99.
    const auto c = juce::Colour (argb);
    return c.getAlpha() >= 250 && std::abs (c.getRed() - 0x33) <= 2 && std::abs (c.getGreen() - 0x66) <= 2 &&
           std::abs (c.getBlue() - 0x99) <= 2;
}

/** The red channel of a 1-pixel white line at the given opacity filled over black, as the rasteriser draws it. */
int whiteLineOverBlack (float opacity)
{
    // The fill covers the middle column of a 3 by 3 image completely, so the sample at (1, 1) has
    // no edge blending.
    juce::Image image (juce::Image::ARGB, 3, 3, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colours::white.withAlpha (opacity));
    g.fillRect (juce::Rectangle<float> (1.0f, 0.0f, 1.0f, 3.0f));
    return image.getPixelAt (1, 1).getRed();
}
} // namespace

TEST (PlotRepaints, RequestsWithinOneRefreshIntervalGiveOneRepaint)
{
    OnScreenPlot s;
    const auto line = softClipCurve (64);

    bool measured = false;
    // Allows up to five attempts, since a busy machine can push the two requests too far apart to
    // test their merging.
    for (int attempt = 0; attempt < 5 && !measured; ++attempt)
    {
        const auto before = s.repaints;
        s.plot.setXYPoints (line);
        // Waits for the repaint of the first request, which fixes the time the next interval
        // counts from.
        ASSERT_TRUE (tz_test::pumpUntil ([&] { return s.repaints == before + 1; }, 2000));

        // Two requests 5 ms apart, both within 16 ms of the repaint just issued.
        const auto issued = s.repaintTimes.back();
        s.plot.setXYPoints (line);
        tz_test::pumpFor (5);
        s.plot.setXYPoints (line);
        const auto secondRequestAt = juce::Time::getMillisecondCounterHiRes();

        ASSERT_TRUE (s.waitUntilQuiet (150));

        if (secondRequestAt - issued >= 15.0)
            continue; // the machine stalled between the requests; try again

        measured = true;
        EXPECT_EQ (s.repaints, before + 2) << "both requests are served by one repaint";
        EXPECT_GE (s.repaintTimes.back() - issued, 16.0) << "and not sooner than 16 ms after the last";
    }

    EXPECT_TRUE (measured);
}

TEST (PlotRepaints, StopOnceTheGlowHasSettled)
{
    OnScreenPlot s;

    // Glow on without data: nothing glows, so a single repaint follows the style change.
    s.plot.setStyle (glowStyle());
    ASSERT_TRUE (s.waitUntilQuiet());
    EXPECT_EQ (s.repaints, 1);

    // X/Y data: only the main glow layer renders; its settle period of 30 frames ends the repaints.
    s.repaints = 0;
    s.plot.setXYPoints (softClipCurve (2048));
    ASSERT_TRUE (s.waitUntilQuiet()) << "the plot kept repainting itself";
    EXPECT_GE (s.repaints, 20);
    EXPECT_LE (s.repaints, 31);

    const auto settled = s.repaints;
    // A further 300 ms without repaints shows the plot stopped by itself rather than just slowing
    // down.
    tz_test::pumpFor (300);
    EXPECT_EQ (s.repaints, settled);

    // The time view renders both layers and settles as well.
    s.repaints = 0;
    const std::vector<float> a (500, 0.5f), b (500, -0.25f);
    s.plot.setTimeTraces (a, b);
    ASSERT_TRUE (s.waitUntilQuiet()) << "the time view kept repainting itself";
    EXPECT_LE (s.repaints, 31);
}

TEST (PlotStyle, EqualStyleChangesNothing)
{
    WaveformVisualizer plot;
    int changes = 0;
    // Counts the style changes the plot treats as real.
    plot.onContentChanged = [&changes] { ++changes; };

    // Setting the current style again must not notify; after one real change, setting that same
    // style again must not notify either.
    plot.setStyle (plot.getStyle());
    EXPECT_EQ (changes, 0);

    auto style = plot.getStyle();
    style.glowIntensity = 0.5f;
    plot.setStyle (style);
    EXPECT_EQ (changes, 1);
    plot.setStyle (style);
    EXPECT_EQ (changes, 1);
}

TEST (PlotRender, BezelFillsTheCornersAtEveryScale)
{
    WaveformVisualizer plot;
    auto style = glowStyle();
    style.backgroundColour = juce::Colour (0xff000000);
    style.drawBezel = true;
    style.bezelColour = juce::Colour (0xff336699);
    style.drawInnerShadow = true;
    style.innerShadowSize = 6.0f;
    style.innerShadowStrength = 1.0f;
    style.cornerRadius = 6.0f;
    style.marginLeft = style.marginRight = 8.0f;
    style.showGrid = false;
    plot.setStyle (style);
    plot.setBounds (0, 0, 300, 200);
    plot.setXYPoints (softClipCurve (512));

    // At scale 1.25, logical edges fall between device pixels.
    for (const auto scale : {1.0f, 1.25f, 2.0f})
    {
        const auto image = tz_test::renderComponent (plot, scale);
        const auto w = image.getWidth();
        const auto h = image.getHeight();
        // Maps logical coordinates to device pixels by truncation; the bottom-right corner is
        // sampled directly as the last pixel.
        const auto at = [&] (float x, float y)
        { return argbAt (image, static_cast<int> (x * scale), static_cast<int> (y * scale)); };

        for (const auto corner : {at (0, 0), at (299.5f, 0), at (0, 199.5f), argbAt (image, w - 1, h - 1)})
            EXPECT_TRUE (isBezel (corner))
                << juce::String::toHexString (static_cast<int> (corner)) << " scale " << scale;

        // The frame's own corner pixels lie outside its rounded corner.
        EXPECT_TRUE (isBezel (at (8.2f, 0.2f))) << "scale " << scale;
        EXPECT_TRUE (isBezel (at (291.5f, 199.5f))) << "scale " << scale;
        // Away from the trace the frame shows the background.
        EXPECT_EQ (at (30, 180), 0xff000000u) << "scale " << scale;
    }
}

TEST (PlotRender, GraticuleOpacityFollowsTheStrength)
{
    WaveformVisualizer plot;
    WaveformVisualizer::Style style;
    style.showGrid = false;
    style.showGraticule = true;
    style.graticuleMinorAlpha = 0.05f;
    style.graticuleMajorAlpha = 0.1f;
    style.graticuleCentreAlpha = 0.15f;
    style.borderAlpha = 0.0f;
    plot.setStyle (style);
    plot.setBounds (0, 0, 200, 200);

    struct Case
    {
        float strength, minorAlpha;
    };

    // The strength multiplies every graticule alpha, capped at 1: 6 × 0.15 gives 0.9, while 6 ×
    // 0.5 gives 3 and is held at 1 for the minor lines.
    for (const auto c : {Case{1.0f, 0.05f}, Case{3.0f, 0.05f}, Case{6.0f, 0.05f}, Case{6.0f, 0.5f}})
    {
        style.graticuleMinorAlpha = c.minorAlpha;
        plot.setStyle (style);
        plot.setGraticuleOpacity (c.strength);
        const auto image = tz_test::renderComponent (plot, 1.0f);

        // The expected red comes from a rendered line rather than a formula, so it matches the
        // rasteriser's own rounding exactly.
        const auto expected = [&c] (float alpha) { return whiteLineOverBlack (juce::jmin (alpha * c.strength, 1.0f)); };

        // Lines at x = 100 (centre), 20 (major, k = -4) and 40 (minor, k = -3); row 10 holds no horizontal line.
        EXPECT_EQ (image.getPixelAt (100, 10).getRed(), expected (0.15f)) << "strength " << c.strength;
        EXPECT_EQ (image.getPixelAt (20, 10).getRed(), expected (0.1f)) << "strength " << c.strength;
        EXPECT_EQ (image.getPixelAt (40, 10).getRed(), expected (c.minorAlpha)) << "strength " << c.strength;
        EXPECT_EQ (image.getPixelAt (30, 10).getRed(), 0) << "between the lines";
    }
}

TEST (PlotRender, GridWithoutDivisionsDrawsOnlyItsOutline)
{
    WaveformVisualizer plot;
    WaveformVisualizer::Style style;
    style.gridColour = juce::Colour (0xffffffff);
    plot.setBounds (0, 0, 120, 80);

    // Zero and negative division counts both draw no inner lines: the centre stays black and the
    // left edge shows the white outline.
    for (const auto divisions : {0, -3})
    {
        style.gridDivisions = divisions;
        plot.setStyle (style);
        const auto image = tz_test::renderComponent (plot, 1.0f);
        EXPECT_EQ (argbAt (image, 60, 40), 0xff000000u);
        EXPECT_EQ (argbAt (image, 0, 40), 0xffffffffu);
    }
}

TEST (PlotRender, DegenerateDataDrawsNoTrace)
{
    WaveformVisualizer plot;
    plot.setStyle (glowStyle());
    plot.setBounds (0, 0, 120, 80);

    // The two traces hold 1000 and 999 samples, and no trace is built from traces of unequal
    // length.
    plot.setTimeTraces (std::vector<float> (1000, 0.5f), std::vector<float> (999, 0.5f));
    tz_test::renderComponent (plot, 1.0f);
    EXPECT_TRUE (plot.getMainTracePath().isEmpty());

    // A single point draws no trace.
    plot.setXYPoints ({{0.0, 0.0}});
    tz_test::renderComponent (plot, 1.0f);
    EXPECT_TRUE (plot.getMainTracePath().isEmpty());

    // Only non-finite points: nothing to draw, and nothing breaks.
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    plot.setXYPoints ({{nan, 0.0}, {0.0, std::numeric_limits<double>::infinity()}, {nan, nan}});
    const auto image = tz_test::renderComponent (plot, 2.0f);
    EXPECT_TRUE (plot.getMainTracePath().isEmpty());
    // Device pixel (130, 90) at scale 2 is logical (65, 45), which shows the black background.
    EXPECT_EQ (argbAt (image, 130, 90), 0xff000000u);
}

namespace
{
/** The plot with a spill overlay above it, on a panel that shows the bezel colour around it. */
struct SpillHost : public juce::Component
{
    // The overlay is linked to the plot. The bezel colour matches the host's fill, so any pixels
    // that change around the frame can only come from the overlay.
    SpillHost()
    {
        addAndMakeVisible (plot);
        addAndMakeVisible (spill);
        spill.setVisualizer (&plot);

        auto style = glowStyle();
        style.glowIntensity = 1.0f;
        style.spillOpacity = 1.0f;
        style.traceColour = juce::Colour (0xffff8040);
        style.drawBezel = true;
        style.bezelColour = juce::Colour (0xff202020);
        style.cornerRadius = 6.0f;
        style.marginLeft = style.marginRight = 8.0f;
        style.showGrid = false;
        plot.setStyle (style);

        setSize (400, 300);
    }

    // updateBounds follows the plot's bounds, so it runs after the plot has been placed.
    void resized() override
    {
        plot.setBounds (40, 40, 300, 200);
        spill.updateBounds();
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff202020)); }

    WaveformVisualizer plot;
    ui_core::GlowSpillOverlay spill;
};
} // namespace

TEST (PlotRender, SpillStaysWithinItsMarginOutsideTheFrame)
{
    SpillHost host;
    // A line across the whole plot and past its sides, and a diagonal into the corners.
    host.plot.setXYPoints ({{-1.5, 0.1}, {1.5, 0.1}, {1.0, 1.0}, {-1.0, -1.0}});

    // The frame is the plot's 300 by 200 less side margins of 8, so x runs from 48 to 332 and y
    // from 40 to 240. Adding 24 on every side gives 24, 16, 332 and 248.
    EXPECT_EQ (host.spill.getBounds(), juce::Rectangle<int> (24, 16, 332, 248));

    for (const auto scale : {1.0f, 2.0f})
    {
        // Rendering with the overlay shown and then hidden isolates its effect pixel by pixel.
        host.spill.setVisible (true);
        const auto withSpill = tz_test::renderComponent (host, scale);
        host.spill.setVisible (false);
        const auto withoutSpill = tz_test::renderComponent (host, scale);

        // The rounded frame, one pixel in from its edge (where the clip's edge is anti-aliased).
        const auto frame = host.spill.getFrameInLocalCoords() + host.spill.getPosition().toFloat();
        juce::Path inner;
        // Radius 5, one less than the corner radius 6, suits the frame reduced by one pixel.
        inner.addRoundedRectangle (frame.reduced (1.0f), 5.0f);
        const auto spillArea = host.spill.getBounds().toFloat();

        int changedInMargin = 0;
        for (int y = 0; y < withSpill.getHeight(); ++y)
            for (int x = 0; x < withSpill.getWidth(); ++x)
            {
                // The centre of each device pixel, mapped back to logical coordinates.
                const juce::Point<float> p ((static_cast<float> (x) + 0.5f) / scale,
                                            (static_cast<float> (y) + 0.5f) / scale);
                const auto same = withSpill.getPixelAt (x, y) == withoutSpill.getPixelAt (x, y);

                // Outside the overlay's bounds and inside the frame nothing may change; only the
                // margin between them may.
                if (!spillArea.contains (p) || inner.contains (p.x, p.y))
                    ASSERT_TRUE (same) << "pixel " << x << ", " << y << " at scale " << scale;
                else if (!same)
                    ++changedInMargin;
            }

        EXPECT_GT (changedInMargin, 100) << "the glow spills over the bezel at scale " << scale;
    }
}
