#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace ui_core
{
/** An ARGB picture held as its distinct rows: every row refers to a stored row, and a row equal to the one above
    it shares that one's storage. The plot's background (a fill crossed by a few lines) takes a few dozen rows
    however tall it is. */
class BackgroundRows
{
public:
    /** Starts an empty picture of the given width (no rows); counts a new version. */
    void reset (int width);

    /** Appends the first numRows rows of an ARGB bitmap of the picture's width as the picture's next rows. */
    void addRows (const juce::Image::BitmapData& rows, int numRows);

    /** Holds the rows of an ARGB image (an image of another format gives an empty picture). */
    void assign (const juce::Image& image);

    /** Width in pixels. */
    int getWidth() const { return width; }
    /** Number of rows. */
    int getHeight() const { return static_cast<int> (rowOffsets.size()); }
    /** The width ARGB pixels of row y. */
    const juce::uint8* getRow (int y) const { return storage.data() + rowOffsets[static_cast<size_t> (y)]; }
    /** Counts the pictures held: one that a reader examined is told apart from a new one by it. */
    int getVersion() const { return version; }

private:
    int width = 0;
    int version = 0;
    std::vector<juce::uint8> storage;
    std::vector<size_t> rowOffsets;
};
} // namespace ui_core
