/*
 * Makes one trace's glow: the path is stroked wide into a half-resolution image, stack-blurred,
 * and drawn back stretched through drawTo. render redraws the image only when the target, blur,
 * path, colour or stroke width changed. A blur replaced by a different kernel starts a 30-frame
 * settle period. The free functions supply the padding, geometry, stroke width and kernel.
 */
#include "ui_core/plot/GlowLayer.h"

#include <cmath>

namespace ui_core
{
float glowPadding (float thickness, float spread, float spreadScale)
{
    // With thickness 2, spread 12 and spreadScale 1, the padding is 26.
    return thickness + thickness * spread * spreadScale;
}

GlowGeometry computeGlowGeometry (juce::Rectangle<float> area, float padding)
{
    GlowGeometry geometry;
    // The image is half the padded size, rounded up and at least 1. The target is twice that size,
    // so it can exceed the padded area by a pixel. For example, 301 + 52 = 353 gives a 177-pixel
    // image and a 354-wide target.
    geometry.imageWidth =
        juce::jmax (1, static_cast<int> (std::ceil (juce::jmax (area.getWidth() + 2.0f * padding, 0.0f) * 0.5f)));
    geometry.imageHeight =
        juce::jmax (1, static_cast<int> (std::ceil (juce::jmax (area.getHeight() + 2.0f * padding, 0.0f) * 0.5f)));
    geometry.destArea = {area.getX() - padding, area.getY() - padding,
                         static_cast<float> (juce::jmax (2 * geometry.imageWidth, 0)),
                         static_cast<float> (juce::jmax (2 * geometry.imageHeight, 0))};
    return geometry;
}

float glowStrokeWidth (float alpha, float intensity, float thickness)
{
    const auto a = juce::jmax (alpha * intensity, 0.01f);
    // With alpha 1, intensity 0.05 and thickness 2, the width is (0.04 + 0.8) x 2 = 1.68.
    return (a * 0.8f + 0.8f) * thickness;
}

int glowBlurKernel (float thickness)
{
    // thickness x 2 x 0.5 equals the thickness, and the 0.001 catches values just under a whole
    // number. Thickness 2 gives 2, 1 is raised to 2, and 40 is capped at 31.
    return juce::jlimit (2, 31, static_cast<int> (std::floor (thickness * 2.0f * 0.5f + 0.001f)));
}

bool GlowLayer::render (const juce::Path& path, juce::Rectangle<float> area)
{
    if (path.isEmpty())
        return false;

    const auto geometry = computeGlowGeometry (area, glowPadding (thickness, spread, spreadScale));

    // A new size or target replaces the image, and clearing imageHoldsGlow forces the redraw that
    // clears it.
    if (!image.isValid() || image.getWidth() != geometry.imageWidth || image.getHeight() != geometry.imageHeight ||
        geometry.destArea != destArea)
    {
        // Cleared below, before the glow is drawn into it.
        image = juce::Image (juce::Image::ARGB, geometry.imageWidth, geometry.imageHeight, false,
                             juce::SoftwareImageType());
        destArea = geometry.destArea;
        imageHoldsGlow = false;
    }

    const auto strokeWidth = glowStrokeWidth (alpha, intensity, thickness);
    // Alpha is forced to 255, so only red, green and blue take part in the comparison and the
    // drawing.
    const auto rgb = colour.withAlpha (static_cast<juce::uint8> (255)).getARGB();
    const auto kernel = glowBlurKernel (thickness);

    // The blur is rebuilt when the kernel changes. Only replacing an existing blur starts the
    // settle period; the first blur does not.
    if (blur == nullptr || kernel != blurRadius)
    {
        const auto hadBlur = blur != nullptr;
        blur = makeStackBlur (stackBlurRadiusForKernel (kernel));
        blurRadius = kernel;
        imageHoldsGlow = false;

        if (hadBlur)
            settleFrames = 30;
    }

    // The image is redrawn only when it is stale, or when the colour, stroke width or path differs
    // from the last render.
    if (!imageHoldsGlow || rgb != renderedRgb || strokeWidth != renderedStrokeWidth || path != renderedPath)
    {
        image.clear (image.getBounds());

        // Image pixel = (caller position - target origin) / 2.
        const juce::AffineTransform toImage (0.5f, 0.0f, -destArea.getX() * 0.5f, 0.0f, 0.5f, -destArea.getY() * 0.5f);
        coverage.reset (image.getWidth(), image.getHeight());
        coverage.addStroke (path, toImage, strokeWidth * 0.5f);
        coverage.writeTo (image, juce::Colour (rgb));

        blur->apply (image);
        // Row spans are taken after blurring, so they cover the spread-out glow that drawStretched
        // needs.
        rowSpans = findRowSpans (image);

        renderedPath = path;
        renderedRgb = rgb;
        renderedStrokeWidth = strokeWidth;
        imageHoldsGlow = true;
        ++imageVersion;
    }

    // Every render of a non-empty path counts down, including renders that keep the cached image.
    if (settleFrames > 0)
        --settleFrames;

    return true;
}

void GlowLayer::drawTo (TraceCanvas& canvas) const
{
    if (image.isValid())
        canvas.drawStretched (image, rowSpans, destArea);
}

void GlowLayer::reset()
{
    // blur and blurRadius survive the reset. A later render with the same kernel therefore keeps
    // the blur and does not start a settle period.
    image = {};
    destArea = {};
    settleFrames = 0;
    imageHoldsGlow = false;
    renderedPath.clear();
    rowSpans.clear();
    ++imageVersion;
}
} // namespace ui_core
