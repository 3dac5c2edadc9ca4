#pragma once

#include "ui_core/plot/PhosphorBlur.h"
#include "ui_core/plot/TraceCanvas.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace ui_core
{
/** Where a glow image goes: its pixel size (half resolution) and the area it is stretched over. */
struct GlowGeometry
{
    int imageWidth = 1;
    int imageHeight = 1;
    juce::Rectangle<float> destArea;
};

/** Margin of the glow around the plot area: thickness + thickness x spread x spreadScale. */
float glowPadding (float thickness, float spread, float spreadScale);

/** Half-resolution image size and target area for a plot area grown by the glow padding. */
GlowGeometry computeGlowGeometry (juce::Rectangle<float> area, float padding);

/** Width of the wide stroke the glow is blurred from: (max(alpha x intensity, 0.01) x 0.8 + 0.8) x thickness. */
float glowStrokeWidth (float alpha, float intensity, float thickness);

/** Blur kernel size K of a trace glow: floor(thickness + 0.001), limited to 2..31. */
int glowBlurKernel (float thickness);

/** The phosphor glow of one trace: the path stroked wide into a half-resolution image and stack-blurred; the
    owner draws it back stretched under the trace's core stroke. */
struct GlowLayer
{
    /** Glow colour; only its red, green and blue are used. */
    juce::Colour colour{0xffffffff};
    /** Trace width the glow is built around. */
    float thickness = 2.0f;
    /** Glow strength. */
    float intensity = 0.05f;
    /** Margin around the trace in units of thickness. */
    float spread = 12.0f;
    /** Multiplier of spread. */
    float spreadScale = 1.0f;
    /** Opacity of the trace the glow belongs to; scales the stroke width. */
    float alpha = 1.0f;
    /** The half-resolution glow image. */
    juce::Image image;
    /** Where image is drawn, in the caller's coordinates. */
    juce::Rectangle<float> destArea;
    /** Frames still to be painted after a change; counts down by one per render. */
    int settleFrames = 0;
    /** Blur used for image. */
    std::unique_ptr<PhosphorBlur> blur;
    /** Kernel size K the blur was made for. */
    int blurRadius = 0;

    /** Renders the glow of path for the plot area into image (an empty path renders nothing and returns false);
        counts the settle period down by one. */
    bool render (const juce::Path& path, juce::Rectangle<float> area);

    /** Draws image stretched over destArea onto the canvas. */
    void drawTo (TraceCanvas& canvas) const;

    /** Drops the image and the target and ends the settle period; the blur stays. */
    void reset();

    /** The path, colour and stroke width the image holds the blurred glow of; while they, the target and the
        blur stay the same, a render keeps the image as it is. */
    juce::Path renderedPath;
    juce::uint32 renderedRgb = 0;
    float renderedStrokeWidth = 0.0f;
    bool imageHoldsGlow = false;
    /** Counts the changes of the image's content. */
    int imageVersion = 0;
    /** Non-empty pixels of every row of image. */
    std::vector<juce::Range<int>> rowSpans;
    /** Stroke coverage the image is drawn from. */
    StrokeCoverage coverage;
};
} // namespace ui_core
