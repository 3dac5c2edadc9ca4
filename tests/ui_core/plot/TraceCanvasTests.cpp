/*
 * Tests for StrokeCoverage and TraceCanvas. StrokeCoverage holds one byte of coverage per pixel
 * plus a span of touched columns per row: reset sizes and clears it, addStroke rasterises a path,
 * and getRow and getSpan read the result; the tests compare it with a pixel-by-pixel distance
 * formula. TraceCanvas is set up with begin from a BackgroundRows copy of a background and a size
 * and scale, then draws glows with drawStretched and lines with strokePath. Its output is compared
 * with JUCE's own Graphics rendering, both through getImage and through drawTo into opaque and
 * transparent targets under different clips.
 */
#include "ui_core/plot/TraceCanvas.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/** Coverage of one pixel written out: the distance from its centre to the segment against the stroke's half
    width, anti-aliased over one pixel, at most the stroke width. */
int referenceCoverage (juce::Line<float> segment, float width, int x, int y)
{
    // Coverage is sampled at the pixel centre, half a pixel in from its corner.
    const juce::Point<float> centre (static_cast<float> (x) + 0.5f, static_cast<float> (y) + 0.5f);
    const auto a = segment.getStart();
    const auto d = segment.getEnd() - a;
    const auto lengthSquared = d.x * d.x + d.y * d.y;
    // t projects the centre onto the segment and is clamped to 0..1, so the distance is to the
    // segment, not to its extended line; a zero-length segment measures from its start.
    const auto t = lengthSquared > 0.0f
                       ? juce::jlimit (0.0f, 1.0f, ((centre - a).x * d.x + (centre - a).y * d.y) / lengthSquared)
                       : 0.0f;
    const auto distance = centre.getDistanceFrom (a + d * t);
    // Coverage falls linearly from 1 to 0 across one pixel around the stroke's edge, capped at the
    // width so a stroke thinner than a pixel never reaches full. Width 1: distance 0 gives 1,
    // distance 0.5 gives 0.5 and distance 1 gives 0.
    const auto c = juce::jlimit (0.0f, juce::jmin (1.0f, width), width * 0.5f + 0.5f - distance);
    // Rounds to the nearest of 0 to 255, so 0.5 becomes 128.
    return static_cast<int> (c * 255.0f + 0.5f);
}

int coverageAt (const ui_core::StrokeCoverage& coverage, int x, int y)
{
    // Reads row y, then column x within it.
    return coverage.getRow (y)[x];
}
} // namespace

TEST (StrokeCoverage, EverySegmentMatchesTheDistanceToItWithinOneStep)
{
    struct Case
    {
        juce::Line<float> segment;
        float width;
    };
    // Segments that run outside the 100 by 80 buffer check clipping; the others check steep,
    // shallow, thin and degenerate shapes.
    const Case cases[] = {
        {{5.0f, 5.0f, 90.0f, 70.0f}, 1.0f},     // diagonal
        {{40.2f, -10.0f, 47.9f, 95.0f}, 2.0f},  // steep, beyond the top and bottom
        {{-30.0f, 20.3f, 130.0f, 31.1f}, 1.5f}, // shallow, beyond both sides
        {{10.0f, 40.5f, 80.0f, 40.5f}, 1.0f},   // horizontal on pixel centres
        {{60.0f, 10.0f, 60.0f, 70.0f}, 3.0f},   // vertical on a pixel edge
        {{33.3f, 44.4f, 33.31f, 44.4f}, 2.75f}, // a dot
        {{50.0f, 50.0f, 51.0f, 52.0f}, 0.5f},   // short and thinner than a pixel
        {{98.7f, 5.0f, 96.2f, 75.0f}, 2.0f},    // steep, against the right edge
        {{0.4f, 70.0f, 3.0f, 2.0f}, 1.0f},      // steep, against the left edge
        {{5.0f, 10.0f, 95.0f, 40.0f}, 2.0f},    // runs of nine to sixteen pixels
        {{59.4f, 6.2f, -7.8f, 20.1f}, 1.0f},    // shallow, its line carried on past the end inside
        {{47.4f, 55.6f, 52.4f, 57.1f}, 1.0f},   // short and shallow
    };

    for (const auto& c : cases)
    {
        ui_core::StrokeCoverage coverage;
        // Each case starts from a cleared buffer, so no earlier stroke leaks into its pixels.
        coverage.reset (100, 80);

        juce::Path path;
        path.startNewSubPath (c.segment.getStart());
        path.lineTo (c.segment.getEnd());
        // {} is the identity transform, so path coordinates are pixel coordinates.
        coverage.addStroke (path, {}, c.width);

        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 100; ++x)
            {
                const auto expected = referenceCoverage (c.segment, c.width, x, y);
                // One step of 255 is allowed for rounding.
                ASSERT_NEAR (coverageAt (coverage, x, y), expected, 1)
                    << x << ", " << y << " for " << c.segment.getStartX() << "," << c.segment.getStartY();

                // Pixels with real coverage must fall inside their row's span; coverage of 1 or
                // less is too faint to be required there.
                if (expected > 1)
                {
                    ASSERT_TRUE (coverage.getSpan (y).contains (x)) << x << ", " << y;
                }
            }
    }
}

TEST (StrokeCoverage, OverlapsTakeTheHigherCoverageAndResetClearsEverything)
{
    ui_core::StrokeCoverage coverage;
    coverage.reset (40, 40);

    juce::Path path;
    path.startNewSubPath (5.0f, 20.5f);
    path.lineTo (35.0f, 20.5f);
    // Retracing and crossing put the same pixels under the stroke twice; the checks below expect
    // the higher value, 255, not a sum.
    path.lineTo (5.0f, 20.5f); // retraced
    path.startNewSubPath (20.5f, 5.0f);
    path.lineTo (20.5f, 35.0f); // crossing
    coverage.addStroke (path, juce::AffineTransform(), 1.0f);

    // The centre (10.5, 20.5) is on the line, so width 1 gives full coverage.
    EXPECT_EQ (coverageAt (coverage, 10, 20), 255);
    // The centre of row 19 is 1 pixel from the line, giving 1 * 0.5 + 0.5 - 1 = 0.
    EXPECT_EQ (coverageAt (coverage, 10, 19), 0);
    EXPECT_EQ (coverageAt (coverage, 20, 20), 255);
    EXPECT_EQ (coverageAt (coverage, 20, 10), 255);

    // Resetting to the same size must still clear both values and spans.
    coverage.reset (40, 40);
    for (int y = 0; y < 40; ++y)
    {
        EXPECT_TRUE (coverage.getSpan (y).isEmpty());
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ (coverageAt (coverage, x, y), 0);
    }
}

TEST (StrokeCoverage, SkipsNonFiniteSegments)
{
    ui_core::StrokeCoverage coverage;
    coverage.reset (20, 20);

    juce::Path path;
    path.startNewSubPath (5.0f, 5.0f);
    path.lineTo (15.0f, 15.0f);
    // Scaling by float max and then by 10 overflows to infinity, so every transformed point is
    // non-finite and no row may gain a span.
    const auto huge = juce::AffineTransform::scale (std::numeric_limits<float>::max()).scaled (10.0f);
    coverage.addStroke (path, huge, 1.0f);

    for (int y = 0; y < 20; ++y)
        EXPECT_TRUE (coverage.getSpan (y).isEmpty());
}

TEST (TraceCanvas, StretchedGlowMatchesTheFrameworksBilinearDraw)
{
    // A soft blob well inside a half-resolution image, as a glow is.
    juce::Image glow (juce::Image::ARGB, 40, 30, true);
    {
        juce::Graphics g (glow);
        // A radial gradient from opaque at the centre to transparent 10 units out.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffff8040), 20.0f, 15.0f, juce::Colour (0x00ff8040),
                                                 30.0f, 15.0f, true));
        g.fillEllipse (8.0f, 4.0f, 24.0f, 22.0f);
    }

    // The canvas is sized in physical pixels, 100 by 80 times the scale, while dest is in logical
    // units and starts left of the image at x -6.
    for (const auto scale : {1.0f, 1.25f, 2.0f})
    {
        const auto w = juce::roundToInt (100.0f * scale);
        const auto h = juce::roundToInt (80.0f * scale);
        const juce::Rectangle<float> dest (-6.0f, 4.0f, 80.0f, 60.0f);

        juce::Image background (juce::Image::ARGB, w, h, true);
        background.clear (background.getBounds(), juce::Colour (0xff101418));

        ui_core::BackgroundRows backgroundRows;
        backgroundRows.assign (background);
        ui_core::TraceCanvas canvas;
        canvas.begin (backgroundRows, w, h, scale);
        canvas.drawStretched (glow, ui_core::findRowSpans (glow), dest);

        auto reference = background.createCopy();
        {
            juce::Graphics g (reference);
            g.addTransform (juce::AffineTransform::scale (scale));
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            g.drawImage (glow, dest, juce::RectanglePlacement::stretchToFit);
        }

        // The largest per-channel difference from JUCE's high quality resampling; alpha is not
        // compared.
        int worst = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const auto a = canvas.getImage().getPixelAt (x, y);
                const auto b = reference.getPixelAt (x, y);
                worst = juce::jmax (worst, std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                    std::abs (a.getBlue() - b.getBlue()));
            }

        EXPECT_LE (worst, 3) << "scale " << scale;
    }
}

TEST (TraceCanvas, StrokeComposesTheColourOverTheBackground)
{
    juce::Image background (juce::Image::ARGB, 30, 20, true);
    background.clear (background.getBounds(), juce::Colour (0xff000000));

    ui_core::BackgroundRows backgroundRows;
    backgroundRows.assign (background);
    ui_core::TraceCanvas canvas;
    // The background is 30 by 20, so at 60 by 40 the canvas starts transparent.
    canvas.begin (backgroundRows, 60, 40, 2.0f);
    EXPECT_EQ (canvas.getImage().getPixelAt (0, 0).getAlpha(), 0) << "a background of another size is not used";

    canvas.begin (backgroundRows, 30, 20, 1.0f);
    juce::Path line;
    line.startNewSubPath (2.0f, 10.5f);
    line.lineTo (28.0f, 10.5f);
    canvas.strokePath (line, 1.0f, juce::Colour (0x80ffffff));

    // A line through the pixel centres covers its row fully: the premultiplied colour over black.
    const auto grey = juce::Colour (0x80ffffff).getPixelARGB().getRed();
    EXPECT_EQ (canvas.getImage().getPixelAt (15, 10).getARGB(), juce::Colour (grey, grey, grey).getARGB());
    // The centre of row 12 is 2 pixels from the line, so coverage is 0 and the black background
    // shows.
    EXPECT_EQ (canvas.getImage().getPixelAt (15, 12).getARGB(), 0xff000000u);
}

TEST (TraceCanvas, DrawingGivesThePictureOnOpaqueAndTransparentTargets)
{
    // A rounded frame with transparent margins, as the plot's background is, and traces that reach past the frame.
    const auto scale = 2.0f;
    // A 120 by 80 physical image drawn at scale 2: the logical frame from x 4 to 56 leaves
    // transparent columns at each side and in the rounded corners.
    juce::Image background (juce::Image::ARGB, 120, 80, true);
    {
        juce::Graphics g (background);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.setColour (juce::Colour (0xff101418));
        g.fillRoundedRectangle ({4.0f, 0.0f, 52.0f, 40.0f}, 5.0f);
        g.setColour (juce::Colour (0x40ffffff));
        // Half a logical unit at scale 2 is one physical column of faint white.
        g.fillRect (30.0f, 0.0f, 0.5f, 40.0f);
    }

    juce::Image glow (juce::Image::ARGB, 20, 16, true);
    glow.clear ({3, 3, 14, 10}, juce::Colour (0x80ff4020));

    juce::Path trace;
    // The trace starts left of the canvas at x -3 and ends past the frame at x 63.
    trace.startNewSubPath (-3.0f, 37.0f);
    trace.lineTo (20.0f, 3.5f);
    trace.lineTo (63.0f, 20.0f);

    ui_core::BackgroundRows backgroundRows;
    backgroundRows.assign (background);

    // The first picture at a size is drawn in bands straight to the target, the ones after it from the parts it
    // is kept in; a first paint may reach only some rows.
    for (const auto format : {juce::Image::RGB, juce::Image::ARGB})
    {
        // Either all 40 logical rows or only rows 3 to 11.
        for (const auto clipRows : {juce::Range<int> (0, 40), juce::Range<int> (3, 11)})
        {
            ui_core::TraceCanvas canvas;
            canvas.begin (backgroundRows, 120, 80, scale);
            canvas.drawStretched (glow, ui_core::findRowSpans (glow), {-4.0f, -2.0f, 40.0f, 32.0f});
            canvas.strokePath (trace, 1.5f, juce::Colour (0xffffd9cf));

            // A semi-transparent target, in an RGB and an ARGB format, so the test sees how drawTo
            // combines with what is already there.
            juce::Image blank (format, 120, 80, false, juce::SoftwareImageType());
            blank.clear (blank.getBounds(), juce::Colour (0xc0336699));
            // The clip is in logical units, since each paint's Graphics is scaled by 2.
            const juce::Rectangle<int> clip (0, clipRows.getStart(), 60, clipRows.getLength());

            std::vector<juce::Image> paints;
            // Two paints from the same canvas, so both the first drawing path and the later one
            // are compared.
            for (int paint = 0; paint < 2; ++paint)
            {
                paints.push_back (blank.createCopy());
                juce::Graphics g (paints.back());
                g.addTransform (juce::AffineTransform::scale (scale));
                g.reduceClipRegion (clip);
                canvas.drawTo (g);
            }

            auto reference = blank.createCopy();
            {
                juce::Graphics g (reference);
                // The reference draws unscaled, so the clip is doubled into physical pixels;
                // drawTo must give exactly a plain draw of getImage under that clip.
                g.reduceClipRegion (clip * 2);
                g.drawImageAt (canvas.getImage(), 0, 0);
            }

            for (size_t paint = 0; paint < paints.size(); ++paint)
                for (int y = 0; y < 80; ++y)
                    for (int x = 0; x < 120; ++x)
                        ASSERT_EQ (paints[paint].getPixelAt (x, y).getARGB(), reference.getPixelAt (x, y).getARGB())
                            << x << ", " << y << (format == juce::Image::RGB ? " on RGB" : " on ARGB") << ", paint "
                            << paint << ", rows " << clipRows.getStart() << " to " << clipRows.getEnd();
        }
    }
}
