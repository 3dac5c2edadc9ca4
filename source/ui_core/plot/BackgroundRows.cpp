/*
 * Builds the row-shared picture. reset drops all rows and counts a new version. addRows copies
 * each incoming row, or repeats the previous row's offset when the bytes match. assign runs reset
 * and then addRows over a whole image.
 */
#include "ui_core/plot/BackgroundRows.h"

#include <cstring>

namespace ui_core
{
void BackgroundRows::reset (int newWidth)
{
    width = juce::jmax (newWidth, 0);
    ++version;
    storage.clear();
    rowOffsets.clear();
}

void BackgroundRows::addRows (const juce::Image::BitmapData& rows, int numRows)
{
    // A bitmap of another format or width is ignored entirely, and the picture's rows stay as they
    // were.
    if (rows.pixelFormat != juce::Image::ARGB || rows.width != width)
        return;

    // Each ARGB pixel takes 4 bytes, so a width of 300 gives 1200 bytes per row.
    const auto rowBytes = static_cast<size_t> (width) * 4;

    for (int y = 0; y < juce::jmin (numRows, rows.height); ++y)
    {
        const auto* row = rows.getLinePointer (y);

        // The row is compared only with the last stored row. Only consecutive repeats share
        // storage, and an equal row further up is stored again.
        if (!rowOffsets.empty() && std::memcmp (storage.data() + rowOffsets.back(), row, rowBytes) == 0)
        {
            rowOffsets.push_back (rowOffsets.back());
            continue;
        }

        rowOffsets.push_back (storage.size());
        storage.insert (storage.end(), row, row + rowBytes);
    }
}

void BackgroundRows::assign (const juce::Image& image)
{
    // An invalid image gives width 0. A valid non-ARGB image keeps its width but gets no rows.
    reset (image.isValid() ? image.getWidth() : 0);

    if (image.isValid() && image.getFormat() == juce::Image::ARGB)
        addRows (juce::Image::BitmapData (image, juce::Image::BitmapData::readOnly), image.getHeight());
}
} // namespace ui_core
