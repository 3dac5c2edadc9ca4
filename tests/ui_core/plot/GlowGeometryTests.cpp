/*
 * Checks the plain-number helpers behind the glow and the spill overlay: padding, image size,
 * stroke width, blur kernel, gain, overlay bounds and edge fade. It also checks how the glow layer
 * caches its image. Each geometry test pins exact outputs for chosen inputs. The layer tests call
 * render directly with a two-point path and read back its public state: blur radius, settle frame
 * count, image and image version.
 */
#include "ui_core/plot/GlowLayer.h"
#include "ui_core/plot/GlowSpillOverlay.h"

#include <gtest/gtest.h>

TEST (GlowGeometry, PaddingImageSizeAndTarget)
{
    // The padding for these arguments is 50, and the geometry below adds it on every side.
    const auto pad = ui_core::glowPadding (2.0f, 24.0f, 1.0f);
    EXPECT_FLOAT_EQ (pad, 50.0f);

    // The image is half resolution: (800 + 2 × 50) / 2 = 450 and (400 + 2 × 50) / 2 = 250. It is
    // drawn back over the padded area starting at (8 - 50, 0 - 50).
    const auto geometry = ui_core::computeGlowGeometry ({8.0f, 0.0f, 800.0f, 400.0f}, pad);
    EXPECT_EQ (geometry.imageWidth, 450);
    EXPECT_EQ (geometry.imageHeight, 250);
    EXPECT_EQ (geometry.destArea, juce::Rectangle<float> (-42.0f, -50.0f, 900.0f, 500.0f));

    // An odd extent rounds the half-resolution image up and the target covers it exactly.
    const auto odd = ui_core::computeGlowGeometry ({0.0f, 0.0f, 101.0f, 0.0f}, 0.0f);
    // 101 / 2 rounds up to 51, and a zero height still gives one row; the target is then 2 × 51 =
    // 102 by 2 × 1 = 2.
    EXPECT_EQ (odd.imageWidth, 51);
    EXPECT_EQ (odd.imageHeight, 1);
    EXPECT_EQ (odd.destArea, juce::Rectangle<float> (0.0f, 0.0f, 102.0f, 2.0f));
}

TEST (GlowGeometry, StrokeWidthFollowsAlphaAndIntensity)
{
    struct Case
    {
        float alpha, intensity, expected;
    };
    // The expected widths follow (alpha × intensity × 0.8 + 0.8) × 2, with 2 as the last argument;
    // an intensity of 0 counts as 0.01.
    const Case cases[] = {{1.0f, 0.0f, (0.01f * 0.8f + 0.8f) * 2.0f},
                          {1.0f, 0.716f, (0.716f * 0.8f + 0.8f) * 2.0f},
                          {0.7f, 0.716f, (0.7f * 0.716f * 0.8f + 0.8f) * 2.0f}};

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (ui_core::glowStrokeWidth (c.alpha, c.intensity, 2.0f), c.expected);
}

TEST (GlowGeometry, BlurKernelFromThickness)
{
    // Kernels are kept between 2 and 31: 1 is raised to 2, 40 is limited to 31, and 2.9995 gives
    // 3.
    EXPECT_EQ (ui_core::glowBlurKernel (1.0f), 2);
    EXPECT_EQ (ui_core::glowBlurKernel (2.0f), 2);
    EXPECT_EQ (ui_core::glowBlurKernel (4.0f), 4);
    EXPECT_EQ (ui_core::glowBlurKernel (40.0f), 31);
    EXPECT_EQ (ui_core::glowBlurKernel (2.9995f), 3);
}

TEST (GlowLayer, SettlesOnlyOnRendersAndAfterABlurChange)
{
    ui_core::GlowLayer layer;
    juce::Path path;
    path.startNewSubPath (10.0f, 10.0f);
    path.lineTo (90.0f, 60.0f);
    const juce::Rectangle<float> area (0.0f, 0.0f, 100.0f, 80.0f);

    // A preset count shows whether a render touched it; an empty path returns false and leaves the
    // count alone.
    layer.settleFrames = 5;
    EXPECT_FALSE (layer.render ({}, area));
    EXPECT_EQ (layer.settleFrames, 5) << "an empty path renders nothing";

    // The first blur of a layer starts no settle period.
    layer.settleFrames = 0;
    EXPECT_TRUE (layer.render (path, area));
    EXPECT_EQ (layer.settleFrames, 0);
    EXPECT_EQ (layer.blurRadius, 2);

    layer.thickness = 4.0f;
    EXPECT_TRUE (layer.render (path, area));
    EXPECT_EQ (layer.blurRadius, 4);
    EXPECT_EQ (layer.settleFrames, 29) << "a new blur radius restarts the settle period, this render counts";
}

TEST (GlowLayer, KeepsTheImageWhileNothingChanges)
{
    ui_core::GlowLayer layer;
    juce::Path path;
    path.startNewSubPath (10.0f, 10.0f);
    path.lineTo (90.0f, 60.0f);
    const juce::Rectangle<float> area (0.0f, 0.0f, 100.0f, 80.0f);

    layer.render (path, area);
    // imageVersion changes only when render rebuilds the image; an identical path, area and colour
    // keep the same version.
    const auto version = layer.imageVersion;
    EXPECT_GT (layer.image.getPixelAt (38, 30).getAlpha(), 0) << "glow on the line's midpoint";

    layer.render (path, area);
    EXPECT_EQ (layer.imageVersion, version);

    // Extending the path changes its shape, so the image is rebuilt.
    path.lineTo (10.0f, 70.0f);
    layer.render (path, area);
    EXPECT_NE (layer.imageVersion, version);

    // A change of colour alone also rebuilds the image.
    layer.colour = juce::Colour (0xff00ff00);
    const auto beforeColour = layer.imageVersion;
    layer.render (path, area);
    EXPECT_NE (layer.imageVersion, beforeColour);
}

TEST (SpillGeometry, KernelStrokeAndGain)
{
    struct Case
    {
        float thickness, intensity;
        int kernel;
        float stroke, gain;
    };
    // The expected gains equal (kernel + 1) × 4 / stroke: 5 × 4 / 4 = 5 for the thin trace and 13
    // × 4 / 9.6 = 13 / 2.4 for the thick one. At thickness 2 the intensity does not change the
    // stroke.
    const Case cases[] = {
        {2.0f, 0.05f, 4, 4.0f, 5.0f}, {2.0f, 1.0f, 4, 4.0f, 5.0f}, {6.0f, 1.0f, 12, 9.6f, 13.0f / 2.4f}};

    for (const auto& c : cases)
    {
        const auto k = ui_core::spillBlurKernel (c.thickness, 4.0f);
        const auto stroke = ui_core::spillStrokeWidth (c.intensity, c.thickness);
        EXPECT_EQ (k, c.kernel);
        EXPECT_FLOAT_EQ (stroke, c.stroke);
        EXPECT_NEAR (ui_core::spillGain (k, stroke), c.gain, 1.0e-5f);
    }

    // Gains are held between 1 and 16. Under the same ratio, kernel 2 with stroke 400 would give
    // 0.03, and kernel 31 with stroke 0.1 would give 1280.
    EXPECT_FLOAT_EQ (ui_core::spillGain (2, 400.0f), 1.0f);
    EXPECT_FLOAT_EQ (ui_core::spillGain (31, 0.1f), 16.0f);
}

// With margins of 24, the first frame reaches x -16 and 716 and y -24; these are clamped to the
// 700-wide parent and to 0, while the bottom at 482 + 24 = 506 stays inside 550.
TEST (SpillGeometry, BoundsReachTheMarginsAndStopAtTheParentsEdges)
{
    // The editor: plot frame inset 8 at the sides, bar below.
    EXPECT_EQ (ui_core::spillOverlayBounds ({8.0f, 0.0f, 684.0f, 482.0f}, 24.0f, 24.0f, 24.0f, 700, 550),
               juce::Rectangle<int> (0, 0, 700, 506));
    // The three margins apply to top, bottom and sides. Vertically that gives 100 - 24 = 76 and
    // 150 + 10 = 160. Across it gives 100.5 - 5 = 95.5 and 150.5 + 5 = 155.5, rounded outwards to
    // 95 and 156.
    EXPECT_EQ (ui_core::spillOverlayBounds ({100.5f, 100.0f, 50.0f, 50.0f}, 24.0f, 10.0f, 5.0f, 700, 550),
               juce::Rectangle<int> (95, 76, 61, 84));
    // A frame of zero width gives empty bounds.
    EXPECT_TRUE (ui_core::spillOverlayBounds ({8.0f, 0.0f, 0.0f, 50.0f}, 24.0f, 24.0f, 24.0f, 700, 550).isEmpty());
}

TEST (SpillGeometry, GainScalesEveryChannelAndCaps)
{
    juce::Image image (juce::Image::ARGB, 2, 1, true);
    image.setPixelAt (0, 0, juce::Colour::fromRGBA (10, 20, 30, 40));
    image.setPixelAt (1, 0, juce::Colour::fromRGBA (60, 60, 60, 60));
    // Every channel is multiplied by 5: alpha 40 becomes 200, and 60 would become 300, so it is
    // capped at 255.
    ui_core::applyImageGain (image, 5.0f);

    const auto a = image.getPixelAt (0, 0);
    EXPECT_EQ (a.getAlpha(), 200);
    EXPECT_EQ (image.getPixelAt (1, 0).getAlpha(), 255);
}

TEST (SpillGeometry, EdgeFadeUsesTheSmoothstepMultipliers)
{
    // spillEdgeFade 8 -> n = 2 at quarter resolution: factors f(0.25) and f(0.75), multipliers 40 and 216.
    juce::Image image (juce::Image::ARGB, 205, 107, false);
    image.clear (image.getBounds(), juce::Colour (0xffffffff));
    ui_core::fadeImageEdges (image, 2);

    const auto alphaAt = [&image] (int x, int y) { return static_cast<int> (image.getPixelAt (x, y).getAlpha()); };
    EXPECT_EQ (alphaAt (100, 0), (255 * 40) >> 8);
    EXPECT_EQ (alphaAt (100, 1), (255 * 216) >> 8);
    EXPECT_EQ (alphaAt (100, 105), (255 * 216) >> 8);
    EXPECT_EQ (alphaAt (100, 106), (255 * 40) >> 8);
    EXPECT_EQ (alphaAt (0, 50), (255 * 40) >> 8);
    // The image is 205 wide, so column 204 is the last and column 203, second from the right edge,
    // takes the 216 multiplier.
    EXPECT_EQ (alphaAt (203, 50), (255 * 216) >> 8);
    EXPECT_EQ (alphaAt (100, 2), 255);
    EXPECT_EQ (alphaAt (0, 0), (((255 * 40) >> 8) * 40) >> 8) << "corners are faded as row and as column";
}
