#pragma once

#include <juce_graphics/juce_graphics.h>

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
    const juce::uint8* getRow (int y) const { return cells.data() + (size_t)y * (size_t)width; }
    /** Touched pixels [start, end) of row y; empty when the row holds no coverage. */
    juce::Range<int> getSpan (int y) const
    {
        const auto start = spanStart[(size_t)y];
        const auto end = spanEnd[(size_t)y];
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
    the whole picture reaches the screen as one image blit. */
class TraceCanvas
{
public:
    /** Starts a composition of width x height pixels at the physical scale, from a copy of the background image
        (which must have that size) or from transparent when it is null. */
    void begin (const juce::Image& background, int width, int height, float scale);

    /** Draws the stroke of path (component coordinates, round joins and caps) in colour over the canvas. */
    void strokePath (const juce::Path& path, float strokeWidth, juce::Colour colour);

    /** Draws an ARGB image stretched over dest (component coordinates) with bilinear filtering over the canvas;
        rowSpans gives the non-empty pixels of each source row, outside of which nothing is drawn. */
    void drawStretched (const juce::Image& source, const std::vector<juce::Range<int>>& rowSpans,
                        juce::Rectangle<float> dest);

    /** The composed picture (physical pixels). */
    const juce::Image& getImage() const { return image; }
    /** Physical pixels per component pixel. */
    float getScale() const { return scale; }

private:
    juce::Image image;
    float scale = 1.0f;
    StrokeCoverage coverage;
    struct UpsampledRow
    {
        int row = -1;
        juce::Range<int> columns;
        std::vector<juce::uint8> pixels;
    };

    std::vector<int> columnIndex;
    std::vector<StretchColumn> stretchColumns;
    UpsampledRow upsampled[2];
    std::vector<juce::uint8> mixedRow;
};
} // namespace ui_core
