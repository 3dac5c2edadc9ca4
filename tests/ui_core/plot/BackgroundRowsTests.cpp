/*
 * Checks that the row store gives back every row added to it band by band, shares storage between
 * a row and the one above only when their bytes match, and holds only ARGB images.
 */
#include "ui_core/plot/BackgroundRows.h"

#include <gtest/gtest.h>

#include <cstring>

TEST (BackgroundRows, GiveBackEveryRowAndShareOnlyRowsEqualToTheOneAbove)
{
    // Rows A A B A' C C (A' is A with another last pixel), added in bands of two rows as the plot adds them.
    const juce::uint32 colours[] = {0xff102030, 0xff102030, 0x80ffffff, 0xff102030, 0x00000000, 0x00000000};
    juce::Image image (juce::Image::ARGB, 5, 6, true);
    for (int y = 0; y < 6; ++y)
        image.clear ({0, y, 5, 1}, juce::Colour (colours[y]));
    // Only the last pixel of row 3 changes, so row 3 equals row 0 everywhere except there.
    image.setPixelAt (4, 3, juce::Colour (0xff405060));

    ui_core::BackgroundRows rows;
    // The width is set before any rows are added; each band of two rows is read from a clipped
    // view of the image.
    rows.reset (5);
    for (int top = 0; top < 6; top += 2)
        rows.addRows (
            juce::Image::BitmapData (image.getClippedImage ({0, top, 5, 2}), juce::Image::BitmapData::readOnly), 2);

    ASSERT_EQ (rows.getWidth(), 5);
    ASSERT_EQ (rows.getHeight(), 6);

    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < 6; ++y)
        EXPECT_EQ (std::memcmp (rows.getRow (y), data.getLinePointer (y), 5 * 4), 0) << "row " << y;

    // Equal pointers mean a row reuses the storage of the one above; rows 1 and 5 match the rows
    // before them inside the same band.
    EXPECT_EQ (rows.getRow (1), rows.getRow (0));
    EXPECT_EQ (rows.getRow (5), rows.getRow (4));
    EXPECT_NE (rows.getRow (3), rows.getRow (0)) << "row 3 differs from row 0 in its last pixel";

    const auto version = rows.getVersion();
    // An RGB picture leaves the store empty but still counts as a change to its version.
    rows.assign (juce::Image (juce::Image::RGB, 5, 6, true));
    EXPECT_EQ (rows.getHeight(), 0) << "only ARGB pictures are held";
    EXPECT_NE (rows.getVersion(), version);
}
