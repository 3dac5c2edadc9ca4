#pragma once

#include "ui_core/plot/BackgroundRows.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <vector>

namespace ui_core
{
/** Per-pixel coverage (0..255) of stroked paths with round joins and round caps: the union of one capsule per
    segment, anti-aliased over one pixel, with the span of touched pixels of every row. */
class StrokeCoverage
{
public:
    /** Sizes the buffer to width x height pixels and clears it (only the rows the last strokes touched). */
    void reset (int width, int height);

    /** Adds the stroke of path, mapped into pixels by toPixels, of the given width in pixels. */
    void addStroke (const juce::Path& path, const juce::AffineTransform& toPixels, float strokeWidth);

    /** Width of the buffer in pixels. */
    int getWidth() const { return width; }
    /** Height of the buffer in pixels. */
    int getHeight() const { return height; }
    /** Coverage of row y. */
    const juce::uint8* getRow (int y) const
    {
        return cells.data() + static_cast<size_t> (y) * static_cast<size_t> (width);
    }
    /** Touched pixels [start, end) of row y; empty when the row holds no coverage. */
    juce::Range<int> getSpan (int y) const
    {
        const auto start = spanStart[static_cast<size_t> (y)];
        const auto end = spanEnd[static_cast<size_t> (y)];
        return start < end ? juce::Range<int> (start, end) : juce::Range<int>();
    }

    /** Writes colour x coverage (premultiplied) into the touched pixels of an ARGB image of the same size. */
    void writeTo (juce::Image& image, juce::Colour colour) const;

private:
    void addCapsule (float ax, float ay, float bx, float by, float reach, float peak);
    void coverInteriorRows (int yFrom, int yTo, float ax, float ay, float slope, float halfRun, float a0, float aStep,
                            float b, float reach, float peak);

    int width = 0, height = 0;
    std::vector<juce::uint8> cells;
    std::vector<int> spanStart, spanEnd;
};

/** The two source pixels (already limited to the image) and the weight (0..256) of the right one that a canvas
    column interpolates between. */
struct StretchColumn
{
    int left = 0, right = 0, weight = 0;
};

/** Non-empty pixels [start, end) of every row of an ARGB image. */
std::vector<juce::Range<int>> findRowSpans (const juce::Image& image);

/** The plot's traces composed in software at the display's physical resolution over the cached background, so
    the whole picture reaches the screen as plain image blits. Drawing steps are collected and composed row by row
    when the picture is asked for. Where the background is opaque the picture is held as an RGB image and four
    ARGB borders around it, without a whole ARGB copy, which is put together only when it is asked for. */
class TraceCanvas
{
public:
    /** Starts a composition of width x height pixels at the physical scale, from the background (used when it has
        that size, else the composition starts from transparent). The background must stay unchanged until the
        picture has been composed; each of its versions is examined once. */
    void begin (const BackgroundRows& background, int width, int height, float scale);

    /** Draws the stroke of path (component coordinates, round joins and caps) in colour over the canvas. */
    void strokePath (const juce::Path& path, float strokeWidth, juce::Colour colour);

    /** Draws an ARGB image stretched over dest (component coordinates) with bilinear filtering over the canvas;
        rowSpans gives the non-empty pixels of each source row, outside of which nothing is drawn. The image must
        stay unchanged until the picture has been composed. */
    void drawStretched (const juce::Image& source, const std::vector<juce::Range<int>>& rowSpans,
                        juce::Rectangle<float> dest);

    /** The composed picture (physical pixels); composes the steps drawn since begin first, and puts the whole
        image together from its parts when the picture is held in parts. */
    const juce::Image& getImage();

    /** Draws the composed picture into g at the component's origin, scaled back from the physical pixels. The
        part the background fills opaquely goes as an RGB image (a plain copy on an RGB target), the rest as ARGB.
        The first picture at a size is composed and drawn a band of rows at a time, over the rows g's clip reaches;
        the ones after it are kept in the parts' images. */
    void drawTo (juce::Graphics& g);
    /** Physical pixels per component pixel. */
    float getScale() const { return scale; }

private:
    struct UpsampledRow
    {
        int row = -1;
        juce::Range<int> columns;
        std::vector<juce::uint8> pixels;
    };

    struct StrokeStep
    {
        StrokeCoverage coverage;
        juce::uint32 colour[4] = {};
    };

    struct StretchStep
    {
        juce::Image source;
        std::vector<juce::Range<int>> rowSpans;
        float top = 0.0f, ky = 1.0f;
        int x0 = 0, y0 = 0, y1 = 0;
        std::vector<int> columnIndex;
        std::vector<StretchColumn> columns;
        UpsampledRow upsampled[2];
    };

    struct Step
    {
        bool stroke;
        size_t index;
    };

    /** Pixels [x, x + count) of a canvas row as the mix of two upsampled glow rows with the weight of the lower. */
    struct GlowRun
    {
        int x = 0, count = 0;
        const juce::uint8* upper = nullptr;
        const juce::uint8* lower = nullptr;
        juce::uint32 weight = 0;
    };

    void compose();
    void composeRow (juce::uint8* line, int y, const std::vector<std::unique_ptr<juce::Image::BitmapData>>& sources);
    void assembleImage();
    void findOpaqueArea();
    void makeParts();
    void drawInBands (juce::Graphics& g);
    GlowRun stretchRow (StretchStep& step, const juce::Image::BitmapData& source, int y);

    // The whole picture: where the composition goes when there is no opaque area, else put together from the
    // parts only when it is asked for.
    juce::Image image;
    const BackgroundRows* background = nullptr;
    int width = 0, height = 0;
    float scale = 1.0f;
    bool composed = true;
    bool imageHoldsPicture = false;
    std::vector<juce::uint8> lineBuffer;
    std::vector<Step> steps;
    std::vector<std::unique_ptr<StrokeStep>> strokes;
    std::vector<std::unique_ptr<StretchStep>> stretches;
    size_t strokesUsed = 0, stretchesUsed = 0;

    // Pixels that the background fills opaquely stay opaque under every step: that area is kept as an RGB image,
    // and the border around it as four ARGB images, made for the second picture at a size (the first is drawn
    // straight to the target a band of rows at a time).
    const BackgroundRows* opaqueAreaSource = nullptr;
    int opaqueAreaSourceVersion = 0;
    juce::Rectangle<int> opaqueArea;
    juce::Image opaqueImage;
    struct Border
    {
        juce::Rectangle<int> area;
        juce::Image image;
    };
    Border borders[4];
    bool drawnInBands = false;
};
} // namespace ui_core
