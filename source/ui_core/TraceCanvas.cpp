/*
 * Rasterises strokes and stretched images in software into an ARGB canvas whose pixels are
 * premultiplied bytes in B, G, R, A memory order. StrokeCoverage builds a coverage mask from
 * capsules, one per flattened path segment, and joins overlaps by taking the maximum. It also
 * records the span each row touched, so clearing and compositing visit only those pixels.
 * TraceCanvas::begin sizes the canvas and copies the background. strokePath then fills the mask
 * and composes the colour, scaled by coverage, over the canvas. drawStretched composes a
 * bilinearly resampled image, using per-row spans from findRowSpans to skip transparent source
 * pixels; its column tables and row buffer are members reused between calls.
 */
#include "ui_core/TraceCanvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
// SSE2 is part of every x86-64 target, so MSVC's _M_X64 turns the vector path on as well.
#define TZ_CANVAS_SSE2 1
#else
#define TZ_CANVAS_SSE2 0
#endif

namespace ui_core
{
namespace
{
// With alpha as the fourth byte, code that treats a pixel as four contiguous bytes finds alpha
// last.
static_assert (juce::PixelARGB::indexA == 3, "pixel bytes are expected in B, G, R, A order");
/** round(a x b / 255) for a, b in 0..255. */
inline juce::uint32 mul255 (juce::uint32 a, juce::uint32 b)
{
    // Adding 128 and then t >> 8 before the final shift gives exact rounding without a division,
    // e.g. a = b = 255: t = 65153, (65153 + 254) >> 8 = 255.
    const auto t = a * b + 128u;
    return (t + (t >> 8)) >> 8;
}

inline juce::uint8* pixelBytes (juce::Image::BitmapData& data, int x, int y)
{
    return data.getPixelPointer (x, y);
}

/** Premultiplied source bytes (in the pixel's memory order) composed over the destination pixel. */
inline void blendOver (juce::uint8* dst, const juce::uint32 (&src)[4])
{
    // Premultiplied source-over: each channel becomes src + dst x (255 - src alpha) / 255.
    const auto keep = 255u - src[juce::PixelARGB::indexA];
    for (int c = 0; c < 4; ++c)
        dst[c] = (juce::uint8) (src[c] + mul255 (dst[c], keep));
}

/** The premultiplied colour's bytes in the pixel's memory order. */
void premultipliedBytes (juce::Colour colour, juce::uint32 (&bytes)[4])
{
    // getPixelARGB yields premultiplied channels, so the bytes stored here are already scaled by
    // alpha.
    const auto pixel = colour.getPixelARGB();
    bytes[juce::PixelARGB::indexA] = pixel.getAlpha();
    bytes[juce::PixelARGB::indexR] = pixel.getRed();
    bytes[juce::PixelARGB::indexG] = pixel.getGreen();
    bytes[juce::PixelARGB::indexB] = pixel.getBlue();
}
/** A segment from (ax, ay) along (dx, dy), the reach of its coverage and the coverage's peak. */
struct Capsule
{
    // ax, ay is the start in pixels and dx, dy the vector to the end. A zero-length segment has
    // inverseLengthSquared 0, which keeps t at 0 and turns the capsule into a disk round its
    // start.
    float ax, ay, dx, dy, inverseLengthSquared, reach, peak;
};

inline juce::uint8 capsuleCoverage (const Capsule& k, float px, float py)
{
    // Projection of the pixel (relative to the start) onto the segment, clamped to the segment so
    // that its ends become round caps.
    const auto t = juce::jlimit (0.0f, 1.0f, (px * k.dx + py * k.dy) * k.inverseLengthSquared);
    const auto qx = px - t * k.dx;
    const auto qy = py - t * k.dy;
    // Coverage falls linearly with distance d: with reach 1.5 and peak 1, d <= 0.5 gives 1, d = 1
    // gives 0.5, d >= 1.5 gives 0.
    const auto c = juce::jlimit (0.0f, k.peak, k.reach - std::sqrt (qx * qx + qy * qy));
    return (juce::uint8) (c * 255.0f + 0.5f);
}

/** Raises row[start .. end) to the capsule's coverage at the pixel centres of a row py below the segment's start. */
void coverCapsuleRun (juce::uint8* row, int start, int end, const Capsule& k, float py)
{
    int x = start;

#if TZ_CANVAS_SSE2
    const auto dx = _mm_set1_ps (k.dx);
    const auto dy = _mm_set1_ps (k.dy);
    const auto pyv = _mm_set1_ps (py);
    const auto pydy = _mm_set1_ps (py * k.dy);
    const auto inv = _mm_set1_ps (k.inverseLengthSquared);
    const auto reach = _mm_set1_ps (k.reach);
    const auto peak = _mm_set1_ps (k.peak);
    const auto zero = _mm_setzero_ps();
    const auto one = _mm_set1_ps (1.0f);
    const auto scale = _mm_set1_ps (255.0f);
    const auto half = _mm_set1_ps (0.5f);
    const auto lanes = _mm_setr_ps (0.0f, 1.0f, 2.0f, 3.0f);

    for (; x + 4 <= end; x += 4)
    {
        // Four lanes hold the centres of pixels x..x+3, relative to the segment start.
        const auto px = _mm_add_ps (_mm_set1_ps ((float)x + 0.5f - k.ax), lanes);
        // py x dy is the same for the whole row, so it is computed once outside the loop.
        const auto t = _mm_min_ps (one, _mm_max_ps (zero, _mm_mul_ps (_mm_add_ps (_mm_mul_ps (px, dx), pydy), inv)));
        const auto qx = _mm_sub_ps (px, _mm_mul_ps (t, dx));
        const auto qy = _mm_sub_ps (pyv, _mm_mul_ps (t, dy));
        const auto d = _mm_sqrt_ps (_mm_add_ps (_mm_mul_ps (qx, qx), _mm_mul_ps (qy, qy)));
        const auto c = _mm_min_ps (peak, _mm_max_ps (zero, _mm_sub_ps (reach, d)));
        // c x 255 is never negative, so truncating after adding 0.5 rounds exactly as the scalar
        // path does.
        const auto values = _mm_cvttps_epi32 (_mm_add_ps (_mm_mul_ps (c, scale), half));
        // Values 0..255 survive both saturating packs unchanged; the low four bytes then hold the
        // four pixels.
        const auto bytes = _mm_packus_epi16 (_mm_packs_epi32 (values, _mm_setzero_si128()), _mm_setzero_si128());

        juce::uint32 existing;
        std::memcpy (&existing, row + x, 4);
        // The byte-wise maximum with the existing cells keeps the union of overlapping capsules
        // instead of summing them.
        const auto merged = (juce::uint32)_mm_cvtsi128_si32 (_mm_max_epu8 (bytes, _mm_cvtsi32_si128 ((int)existing)));
        std::memcpy (row + x, &merged, 4);
    }
#endif

    // Scalar tail for the last up-to-three pixels, or for all of them without SSE2.
    for (; x < end; ++x)
        row[x] = juce::jmax (row[x], capsuleCoverage (k, (float)x + 0.5f - k.ax, py));
}
} // namespace

//==============================================================================
void StrokeCoverage::reset (int newWidth, int newHeight)
{
    // Negative sizes give an empty buffer, which addStroke then ignores.
    newWidth = juce::jmax (newWidth, 0);
    newHeight = juce::jmax (newHeight, 0);

    if (newWidth != width || newHeight != height)
    {
        width = newWidth;
        height = newHeight;
        // A new size reallocates zero-filled cells and empty spans, so no clearing pass is needed.
        cells.assign ((size_t)width * (size_t)height, 0);
        spans.assign ((size_t)height, {});
        return;
    }

    // At the same size only the previous spans are zeroed; this relies on every non-zero cell
    // lying inside its row's span.
    for (int y = 0; y < height; ++y)
    {
        auto& span = spans[(size_t)y];
        if (!span.isEmpty())
            std::memset (cells.data() + (size_t)y * (size_t)width + (size_t)span.getStart(), 0,
                         (size_t)span.getLength());
        span = {};
    }
}

void StrokeCoverage::addStroke (const juce::Path& path, const juce::AffineTransform& toPixels, float strokeWidth)
{
    if (width <= 0 || height <= 0 || !(strokeWidth > 0.0f) || path.isEmpty())
        return;

    // The extra half pixel widens the stroke's edge into a one-pixel ramp centred on it. With
    // width 2 the coverage is 0.5 exactly at distance 1 from the centre line.
    const auto reach = strokeWidth * 0.5f + 0.5f;
    // Strokes thinner than one pixel are drawn fainter rather than narrower: width 0.5 peaks at
    // coverage 0.5 (byte 128).
    const auto peak = juce::jmin (1.0f, strokeWidth);

    // The iterator applies toPixels and yields straight pieces, so curves become chains of
    // capsules whose round caps join them.
    for (juce::PathFlatteningIterator it (path, toPixels); it.next();)
        addCapsule (it.x1, it.y1, it.x2, it.y2, reach, peak);
}

void StrokeCoverage::addCapsule (float ax, float ay, float bx, float by, float reach, float peak)
{
    // Non-finite ends would make the row and column arithmetic undefined, so such segments draw
    // nothing.
    if (!(std::isfinite (ax) && std::isfinite (ay) && std::isfinite (bx) && std::isfinite (by)))
        return;

    const auto top = juce::jmin (ay, by) - reach;
    const auto bottom = juce::jmax (ay, by) + reach;
    const auto left = juce::jmin (ax, bx) - reach;
    const auto right = juce::jmax (ax, bx) + reach;

    // Bounding boxes wholly outside the buffer are skipped before any row work.
    if (bottom < 0.0f || top > (float)height || right < 0.0f || left > (float)width)
        return;

    const auto yStart = (int)std::floor (juce::jmax (top, 0.0f));
    const auto yEnd = juce::jmin (height - 1, (int)std::ceil (juce::jmin (bottom, (float)height)));

    const auto dx = bx - ax;
    const auto dy = by - ay;
    const auto lengthSquared = dx * dx + dy * dy;
    const auto length = std::sqrt (lengthSquared);
    const auto inverseLengthSquared = lengthSquared > 0.0f ? 1.0f / lengthSquared : 0.0f;
    const auto crossesRows = std::abs (dy) > 1.0e-6f * length;
    // Half the horizontal width of the band within reach of the segment's line. Example: dx = dy =
    // 10, reach 1.5: 1.5 x 14.14 / 10 = 2.12.
    const auto halfRun = crossesRows ? reach * length / std::abs (dy) : 0.0f;

    for (int y = yStart; y <= yEnd; ++y)
    {
        const auto yc = (float)y + 0.5f;
        auto xl = left;
        auto xr = right;

        // The band crossing a row, clipped by the bounding box, contains the capsule there, caps
        // included. A nearly horizontal segment is handled instead by rows whose centre is within
        // reach of its height, over the box's full x range.
        if (crossesRows)
        {
            const auto crossing = ax + dx * (yc - ay) / dy;
            xl = juce::jmax (xl, crossing - halfRun);
            xr = juce::jmin (xr, crossing + halfRun);
        }
        else if (std::abs (yc - ay) > reach)
        {
            continue;
        }

        // x0 is the first pixel whose centre is at or right of xl, and x1 the last whose centre is
        // at or left of xr, both clamped into the row.
        const auto x0 = (int)std::ceil (juce::jmax (xl - 0.5f, 0.0f));
        const auto x1 = juce::jmin (width - 1, (int)std::floor (juce::jmin (xr - 0.5f, (float)width)));
        if (x0 > x1)
            continue;

        // py is measured from the segment start, matching the start-relative x that
        // coverCapsuleRun computes.
        coverCapsuleRun (cells.data() + (size_t)y * (size_t)width, x0, x1 + 1,
                         {ax, ay, dx, dy, inverseLengthSquared, reach, peak}, yc - ay);

        auto& span = spans[(size_t)y];
        // The union can include gaps between separate runs; those cells stay 0, so the span only
        // ever over-covers.
        span = span.isEmpty() ? juce::Range<int> (x0, x1 + 1) : span.getUnionWith ({x0, x1 + 1});
    }
}

void StrokeCoverage::writeTo (juce::Image& image, juce::Colour colour) const
{
    // The mask is indexed with the image's own coordinates, so a size mismatch writes nothing.
    if (!image.isValid() || image.getWidth() != width || image.getHeight() != height)
        return;

    juce::uint32 src[4];
    premultipliedBytes (colour, src);

    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);

    for (int y = 0; y < height; ++y)
    {
        const auto span = spans[(size_t)y];
        const auto* row = getRow (y);

        for (int x = span.getStart(); x < span.getEnd(); ++x)
        {
            auto* dst = pixelBytes (data, x, y);
            const auto c = (juce::uint32)row[x];
            for (int i = 0; i < 4; ++i)
                dst[i] = (juce::uint8)mul255 (src[i], c);
        }
    }
}

std::vector<juce::Range<int>> findRowSpans (const juce::Image& image)
{
    // The vector is sized before the checks, so callers always get one entry per row, empty for an
    // unusable image.
    std::vector<juce::Range<int>> spans ((size_t)juce::jmax (image.getHeight(), 0));
    if (!image.isValid() || image.getFormat() != juce::Image::ARGB)
        return spans;

    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < data.height; ++y)
    {
        const auto* row = reinterpret_cast<const juce::uint32*> (data.getLinePointer (y));
        int start = 0;
        // A pixel counts as empty only when all four bytes are 0, i.e. premultiplied fully
        // transparent.
        while (start < data.width && row[start] == 0)
            ++start;
        if (start == data.width)
            continue;

        int end = data.width;
        // This loop needs no lower bound: the pixel at start is non-zero, so it stops there at the
        // latest.
        while (row[end - 1] == 0)
            --end;

        spans[(size_t)y] = {start, end};
    }

    return spans;
}

//==============================================================================
void TraceCanvas::begin (const juce::Image& background, int width, int height, float newScale)
{
    // The scale is kept even for an empty canvas.
    scale = newScale;

    if (width < 1 || height < 1)
    {
        image = {};
        return;
    }

    // A canvas of the same size is reused and fully overwritten below.
    if (!image.isValid() || image.getWidth() != width || image.getHeight() != height)
        image = juce::Image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());

    if (!background.isValid() || background.getWidth() != width || background.getHeight() != height ||
        background.getFormat() != juce::Image::ARGB)
    {
        // Without a matching ARGB background the composition starts from transparent black.
        image.clear (image.getBounds());
        return;
    }

    const juce::Image::BitmapData src (background, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dst (image, juce::Image::BitmapData::writeOnly);

    // Rows are copied one by one because the two images' line strides need not match; width x 4 is
    // one row of 4-byte pixels.
    for (int y = 0; y < height; ++y)
        std::memcpy (dst.getLinePointer (y), src.getLinePointer (y), (size_t)width * 4);
}

void TraceCanvas::strokePath (const juce::Path& path, float strokeWidth, juce::Colour colour)
{
    if (!image.isValid() || path.isEmpty())
        return;

    // The mask is resized to the canvas; at an unchanged size only the previous stroke's spans are
    // cleared.
    coverage.reset (image.getWidth(), image.getHeight());
    // The path and width are in component units; both are scaled to physical pixels here.
    coverage.addStroke (path, juce::AffineTransform::scale (scale), strokeWidth * scale);

    juce::uint32 colourBytes[4];
    premultipliedBytes (colour, colourBytes);

    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);

    for (int y = 0; y < coverage.getHeight(); ++y)
    {
        const auto span = coverage.getSpan (y);
        const auto* row = coverage.getRow (y);

        for (int x = span.getStart(); x < span.getEnd(); ++x)
        {
            const auto c = (juce::uint32)row[x];
            // Uncovered cells inside a span are skipped and leave the canvas pixel unchanged.
            if (c == 0)
                continue;

            juce::uint32 src[4];
            // Scaling every premultiplied channel by coverage keeps it premultiplied; opaque
            // colour at coverage 128 gives alpha 128 and keeps half the destination.
            for (int i = 0; i < 4; ++i)
                src[i] = mul255 (colourBytes[i], c);

            blendOver (pixelBytes (data, x, y), src);
        }
    }
}

void TraceCanvas::drawStretched (const juce::Image& source, const std::vector<juce::Range<int>>& rowSpans,
                                 juce::Rectangle<float> dest)
{
    // rowSpans must hold exactly one entry per source row, since it is indexed by clamped source
    // row below.
    if (!image.isValid() || !source.isValid() || source.getFormat() != juce::Image::ARGB ||
        (int)rowSpans.size() != source.getHeight() || !(dest.getWidth() > 0.0f) || !(dest.getHeight() > 0.0f))
        return;

    const auto srcW = source.getWidth();
    const auto srcH = source.getHeight();
    // Source pixels per component pixel in each direction.
    const auto kx = (float)srcW / dest.getWidth();
    const auto ky = (float)srcH / dest.getHeight();

    // Canvas pixels whose centres lie inside dest.
    const auto firstPixel = [this] (float edge, int limit) {
        // Index of the first pixel whose centre lies at or past the edge: edge 10.2 at scale 2
        // gives ceil(19.9) = 20, centre 20.5. The inner clamp keeps huge edges in int range. Using
        // it for both edges yields the half-open range [x0, x1).
        return juce::jlimit (0, limit, (int)std::ceil (juce::jlimit (-1.0f, (float)limit + 1.0f, edge * scale - 0.5f)));
    };

    const auto x0 = firstPixel (dest.getX(), image.getWidth());
    const auto x1 = firstPixel (dest.getRight(), image.getWidth());
    const auto y0 = firstPixel (dest.getY(), image.getHeight());
    const auto y1 = firstPixel (dest.getBottom(), image.getHeight());
    if (x0 >= x1 || y0 >= y1)
        return;

    // Source sample position and weight of every canvas column.
    columnIndex.resize ((size_t)(x1 - x0));
    columnWeight.resize ((size_t)(x1 - x0));

    for (int x = x0; x < x1; ++x)
    {
        // Source sample coordinate of the pixel centre. With scale 1, dest x 0, dest width 100 and
        // srcW 50, kx is 0.5, so pixel 10 gives 10.5 x 0.5 - 0.5 = 4.75: i = 4, weight 192 of 256.
        const auto u = (((float)x + 0.5f) / scale - dest.getX()) * kx - 0.5f;
        auto i = (int)std::floor (u);
        auto w = juce::roundToInt ((u - (float)i) * 256.0f);
        // A fraction rounding up to 256 means the next sample entirely, e.g. u = 3.999 becomes i =
        // 4, weight 0.
        if (w >= 256)
        {
            ++i;
            w = 0;
        }
        columnIndex[(size_t)(x - x0)] = i;
        columnWeight[(size_t)(x - x0)] = (juce::uint16)w;
    }

    // The vertical blend is filled only between from and to, and the column loop reads only inside
    // that range.
    blendedRow.assign ((size_t)srcW * 4 + 8, 0);

    const juce::Image::BitmapData src (source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dst (image, juce::Image::BitmapData::readWrite);

    for (int y = y0; y < y1; ++y)
    {
        const auto v = (((float)y + 0.5f) / scale - dest.getY()) * ky - 0.5f;
        auto j = (int)std::floor (v);
        auto wy = juce::roundToInt ((v - (float)j) * 256.0f);
        if (wy >= 256)
        {
            ++j;
            wy = 0;
        }

        // Clamping repeats the edge rows above and below the image.
        const auto j0 = juce::jlimit (0, srcH - 1, j);
        const auto j1 = juce::jlimit (0, srcH - 1, j + 1);
        const auto span0 = rowSpans[(size_t)j0];
        const auto span1 = rowSpans[(size_t)j1];

        // Where both source rows are empty, the interpolated row is zero everywhere, so the canvas
        // row is left untouched.
        if (span0.isEmpty() && span1.isEmpty())
            continue;

        const auto span = span0.isEmpty() ? span1 : (span1.isEmpty() ? span0 : span0.getUnionWith (span1));

        // Vertical blend of the two source rows over the span and one pixel on either side (zero there).
        const auto from = juce::jmax (span.getStart() - 1, 0);
        // Each sum is at most 255 x 256 = 65280, so it fits in 16 bits.
        const auto to = juce::jmin (span.getEnd() + 1, srcW);
        const auto* r0 = src.getLinePointer (j0);
        const auto* r1 = src.getLinePointer (j1);
        const auto w1 = (juce::uint32)wy;
        const auto w0 = 256u - w1;

        for (int i = from * 4; i < to * 4; ++i)
            blendedRow[(size_t)i] = (juce::uint16) (r0[i] * w0 + r1[i] * w1);

        // Columns whose left sample lies in [span start - 1, span end).
        const auto firstColumn =
            std::lower_bound (columnIndex.begin(), columnIndex.end(), span.getStart() - 1) - columnIndex.begin();
        // columnIndex rises with x, so lower_bound applies. The first column's right sample is at
        // or past the span start, and endColumn is the first column whose left sample reaches the
        // span end. Every other column samples only empty pixels.
        const auto endColumn =
            std::lower_bound (columnIndex.begin(), columnIndex.end(), span.getEnd()) - columnIndex.begin();

        auto* line = dst.getLinePointer (y);

        for (auto column = firstColumn; column < endColumn; ++column)
        {
            const auto i = columnIndex[(size_t)column];
            // Clamping repeats the edge columns for samples at -1 or at srcW.
            const auto a = juce::jlimit (0, srcW - 1, i);
            const auto b = juce::jlimit (0, srcW - 1, i + 1);
            const auto wx1 = (juce::uint32)columnWeight[(size_t)column];
            const auto wx0 = 256u - wx1;
            const auto* pa = blendedRow.data() + (size_t)a * 4;
            const auto* pb = blendedRow.data() + (size_t)b * 4;

            juce::uint32 value[4];
            for (int c = 0; c < 4; ++c)
                value[c] = (pa[c] * wx0 + pb[c] * wx1 + 32768u) >> 16;

            if (value[juce::PixelARGB::indexA] == 0)
                continue;

            // The offset assumes 4 bytes per pixel, which holds for ARGB images.
            blendOver (line + (size_t)(x0 + column) * 4, value);
        }
    }
}
} // namespace ui_core
