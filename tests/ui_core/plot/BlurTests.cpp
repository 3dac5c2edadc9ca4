/*
 * Tests the stack blur against a slow reference kernel written in this file, for every pattern,
 * size and radius, through three entry points: the strategy object from makeStackBlur, the scalar
 * routine and the four-line routine. Images are built from packed 32-bit pixels and read back with
 * the library's own pixel copy helpers, so the comparison is of exact bytes. Further tests cover a
 * constant image, a null image, the kernel-to-radius mapping and blurring a clipped part of a
 * larger image.
 */
#include "ui_core/plot/PhosphorBlur.h"

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace
{
using Pixels = std::vector<juce::uint32>;

/** The stack blur written out as its kernel: every pixel becomes the triangle-weighted (1, 2, .., r + 1, .., 2, 1)
    mean of its 2r + 1 neighbours, the end pixels repeated, each channel divided down (truncated) after the
    horizontal and again after the vertical pass. */
Pixels referenceBlur (const Pixels& in, int w, int h, int radius)
{
    // Radius 0 is blurred as 1 and radius 40 as 31, which is why the radii list includes both.
    const int r = juce::jlimit (1, 31, radius);
    // The weights 1, 2, .., r + 1, .., 2, 1 add up to (r + 1)²; for r = 2 that is 1 + 2 + 3 + 2 +
    // 1 = 9.
    const int divisor = (r + 1) * (r + 1);

    const auto pass = [&] (const Pixels& src, bool horizontal)
    {
        Pixels out (src.size());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                juce::uint32 result = 0;
                // Each of the four bytes of a pixel is summed on its own; the shift picks byte c,
                // whichever channel it holds.
                for (int c = 0; c < 4; ++c)
                {
                    int sum = 0;
                    for (int k = -r; k <= r; ++k)
                    {
                        // Indices past either end are clamped, so an edge pixel counts once for
                        // each missing neighbour.
                        const int sx = horizontal ? juce::jlimit (0, w - 1, x + k) : x;
                        const int sy = horizontal ? y : juce::jlimit (0, h - 1, y + k);
                        const auto p = src[static_cast<size_t> (sy * w + sx)];
                        // The largest sum for a channel is 255 × (r + 1)², which is 261120 for r =
                        // 31 and well inside an int.
                        sum += static_cast<int> ((p >> (8 * c)) & 0xffu) * (r + 1 - std::abs (k));
                    }
                    // Integer division truncates, and the second pass works on these truncated
                    // values rather than on exact sums.
                    result |= static_cast<juce::uint32> (sum / divisor) << (8 * c);
                }
                out[static_cast<size_t> (y * w + x)] = result;
            }
        return out;
    };

    // Horizontal runs first, then vertical; the order matters because each pass truncates.
    return pass (pass (in, true), false);
}

juce::Image makeImage (const Pixels& pixels, int w, int h)
{
    // The image starts uninitialised, then every pixel is written from the vector with a row
    // stride of w × 4 bytes.
    juce::Image image (juce::Image::ARGB, w, h, false, juce::SoftwareImageType());
    ui_core::writeImagePixels (image, pixels.data(), w * 4, h);
    return image;
}

Pixels readPixels (const juce::Image& image)
{
    Pixels pixels (static_cast<size_t> (image.getWidth() * image.getHeight()));
    ui_core::readImagePixels (image, pixels.data(), image.getWidth() * 4, image.getHeight());
    return pixels;
}

/** Random bytes with runs of 0 and 255, so the largest and smallest sums occur. */
Pixels testPattern (int w, int h, int seed)
{
    // A fixed seed makes each pattern repeatable, so a failing case can be reproduced.
    juce::Random random (seed);
    Pixels pixels (static_cast<size_t> (w * h));
    for (auto& p : pixels)
    {
        switch (random.nextInt (4))
        {
            case 0:
                p = 0;
                break;
            case 1:
                p = 0xffffffffu;
                break;
            default:
                // Any 32-bit value, alpha included.
                p = static_cast<juce::uint32> (random.nextInt());
                break;
        }
    }
    return pixels;
}

/** A few pixels of the pattern on zeros, as a glow is: one at a corner, the others where a seed puts them, with
    whole rows and columns of zeros between them. */
Pixels sparsePattern (int w, int h, int seed)
{
    const auto dense = testPattern (w, h, seed);
    juce::Random random (seed);
    Pixels pixels (dense.size(), 0);
    pixels[static_cast<size_t> (w * h - 1)] = 0xffffffffu;
    for (int i = 0; i < 3; ++i)
    {
        const auto k = static_cast<size_t> (random.nextInt (w * h));
        // Alpha is forced to 0xff on the chosen pixels, whose positions come from the same seed as
        // the dense pattern.
        pixels[k] = dense[k] | 0xff000000u;
    }
    return pixels;
}

struct Size
{
    int w, h;
};

// The sizes include a single pixel and sides of three, smaller than most of the radii.
constexpr Size sizes[] = {{1, 1}, {3, 100}, {100, 3}, {4, 4}, {5, 7}, {33, 17}, {67, 9}, {129, 65}};
constexpr int radii[] = {0, 1, 2, 31, 40};
} // namespace

TEST (StackBlur, MatchesTheKernelBitForBitForEverySizeAndRadius)
{
    // The seed advances with each case, so no two cases share a pattern.
    int seed = 1;
    for (const auto makePattern : {testPattern, sparsePattern})
        for (const auto size : sizes)
            for (const auto radius : radii)
            {
                const auto pixels = makePattern (size.w, size.h, seed++);
                const auto expected = referenceBlur (pixels, size.w, size.h, radius);

                auto viaStrategy = makeImage (pixels, size.w, size.h);
                ui_core::makeStackBlur (radius)->apply (viaStrategy);
                EXPECT_EQ (readPixels (viaStrategy), expected) << size.w << "x" << size.h << " radius " << radius;

                auto lineByLine = makeImage (pixels, size.w, size.h);
                ui_core::stackBlurScalar (lineByLine, radius);
                EXPECT_EQ (readPixels (lineByLine), expected)
                    << "scalar " << size.w << "x" << size.h << " r " << radius;

                auto fourLines = makeImage (pixels, size.w, size.h);
                ui_core::stackBlurSimd4 (fourLines, radius);
                EXPECT_EQ (readPixels (fourLines), expected) << "simd " << size.w << "x" << size.h << " r " << radius;
            }
}

TEST (StackBlur, LeavesAConstantImageUnchanged)
{
    for (const auto radius : radii)
    {
        // Because the weights add up to the divisor, a constant channel v gives v × (r + 1)² / (r
        // + 1)² = v with nothing lost to truncation, for every radius.
        const Pixels constant (static_cast<size_t> (37 * 23), 0xc8964b19u);
        auto image = makeImage (constant, 37, 23);
        ui_core::makeStackBlur (radius)->apply (image);
        EXPECT_EQ (readPixels (image), constant) << "radius " << radius;
    }
}

TEST (StackBlur, IgnoresANullImage)
{
    juce::Image none;
    ui_core::makeStackBlur (3)->apply (none);
    // Applying the blur to a null image leaves it null.
    EXPECT_FALSE (none.isValid());
}

TEST (StackBlur, RadiusFromKernelEqualsTheKernelSize)
{
    for (int k = 2; k <= 31; ++k)
        EXPECT_EQ (ui_core::stackBlurRadiusForKernel (k), k);
}

TEST (StackBlur, BlursAPartOfALargerImageAloneAndLeavesTheRestAsItWas)
{
    // A part's rows lie a whole image's row apart: the blur must step by the image's rows, not by the part's width.
    const auto pixels = testPattern (40, 30, 99);
    const auto whole = makeImage (pixels, 40, 30);
    // The clipped image shares pixels with the whole image, starting at (5, 3) and sized 29 by 21.
    auto part = whole.getClippedImage ({5, 3, 29, 21});
    const auto partPixels = readPixels (part);

    for (const auto radius : {2, 31})
    {
        auto blurredWhole = whole.createCopy();
        // Blurring this part writes through into the copy, which is then checked outside the part.
        auto blurredPart = blurredWhole.getClippedImage ({5, 3, 29, 21});
        ui_core::makeStackBlur (radius)->apply (blurredPart);

        // The edges clamp to the part's own border, so the result equals the reference run on the
        // part's pixels alone.
        EXPECT_EQ (readPixels (blurredPart), referenceBlur (partPixels, 29, 21, radius)) << "radius " << radius;

        const auto after = readPixels (blurredWhole);
        for (int y = 0; y < 30; ++y)
        {
            for (int x = 0; x < 40; ++x)
            {
                if (!juce::Rectangle<int> (5, 3, 29, 21).contains (x, y))
                {
                    ASSERT_EQ (after[static_cast<size_t> (y * 40 + x)], pixels[static_cast<size_t> (y * 40 + x)])
                        << x << ", " << y << " radius " << radius;
                }
            }
        }
    }
}
