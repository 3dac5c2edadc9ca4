/*
 * Rasterises strokes into one coverage byte per pixel and composes a picture from them row by row.
 * StrokeCoverage builds a stroke as the per-pixel maximum of capsules around the flattened path's
 * segments, and notes per row the span of pixels it wrote. TraceCanvas records steps after begin
 * (strokes, and glow images stretched bilinearly onto a rectangle), and compose fills each row
 * from the background row and then applies the steps in order. When the background has a large
 * opaque rectangle around its centre, the picture is kept as an RGB image of that rectangle plus
 * up to four ARGB border images, and a whole ARGB image is assembled only when getImage asks for
 * one.
 */
#include "ui_core/plot/TraceCanvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TZ_CANVAS_SSE2 1
#else
#define TZ_CANVAS_SSE2 0
#endif

namespace ui_core
{
namespace
{
// overPixels and the other four-byte vector code take byte 3 of every pixel as its alpha.
static_assert (juce::PixelARGB::indexA == 3, "pixel bytes are expected in B, G, R, A order");
/** round(a x b / 255) for a, b in 0..255. */
inline juce::uint32 mul255 (juce::uint32 a, juce::uint32 b)
{
    // Example: a = b = 255 gives t = 65153 and t >> 8 = 254, so (65153 + 254) >> 8 = 255. a = 128,
    // b = 255 gives exactly 128.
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
    // Premultiplied "over": each byte becomes src + dst x (255 - src alpha) / 255. With a
    // premultiplied source every channel is at most its alpha, so the sum stays within 255.
    const auto keep = 255u - src[juce::PixelARGB::indexA];
    for (int c = 0; c < 4; ++c)
        dst[c] = static_cast<juce::uint8> (src[c] + mul255 (dst[c], keep));
}

/** The premultiplied colour's bytes in the pixel's memory order. */
void premultipliedBytes (juce::Colour colour, juce::uint32 (&bytes)[4])
{
    // getPixelARGB gives the premultiplied pixel, so a colour with alpha below 255 has its
    // channels scaled down here.
    const auto pixel = colour.getPixelARGB();
    bytes[juce::PixelARGB::indexA] = pixel.getAlpha();
    bytes[juce::PixelARGB::indexR] = pixel.getRed();
    bytes[juce::PixelARGB::indexG] = pixel.getGreen();
    bytes[juce::PixelARGB::indexB] = pixel.getBlue();
}
/** round(x / 255) for x up to 255 x 255, in every 16-bit lane: with t = x + 128, (t + (t >> 8)) >> 8, which equals
    the high half of t x 257. */
#if TZ_CANVAS_SSE2
inline __m128i divide255 (__m128i x)
{
    // x + 128 is at most 65153, so it fits the unsigned 16-bit lanes that _mm_mulhi_epu16 reads.
    return _mm_mulhi_epu16 (_mm_add_epi16 (x, _mm_set1_epi16 (128)), _mm_set1_epi16 (257));
}

/** Composes premultiplied sources (16-bit lanes, two pixels) over two destination pixels (16-bit lanes). */
inline __m128i overPixels (__m128i src, __m128i dst)
{
    // Byte 3 (alpha) of each pixel is copied into all four of its lanes. dst x keep is at most
    // 65025, which _mm_mullo_epi16 keeps exactly as an unsigned 16-bit value for divide255.
    auto alpha = _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (src, _MM_SHUFFLE (3, 3, 3, 3)), _MM_SHUFFLE (3, 3, 3, 3));
    const auto keep = _mm_sub_epi16 (_mm_set1_epi16 (255), alpha);
    return _mm_add_epi16 (src, divide255 (_mm_mullo_epi16 (dst, keep)));
}
#endif

/** Composes colour x coverage over the pixels [start, end) of a line. */
void blendCoverageRun (juce::uint8* line, const juce::uint8* cover, int start, int end, const juce::uint32 (&colour)[4])
{
    int x = start;

#if TZ_CANVAS_SSE2
    const auto zero = _mm_setzero_si128();
    // The colour appears twice in 16-bit lanes, one copy per pixel of a pair. colour8 holds it
    // four times as bytes, ready to store over four fully covered pixels.
    const auto colour16 =
        _mm_setr_epi16 (static_cast<short> (colour[0]), static_cast<short> (colour[1]), static_cast<short> (colour[2]),
                        static_cast<short> (colour[3]), static_cast<short> (colour[0]), static_cast<short> (colour[1]),
                        static_cast<short> (colour[2]), static_cast<short> (colour[3]));
    const auto colour8 = _mm_packus_epi16 (colour16, colour16);
    const auto opaque = colour[juce::PixelARGB::indexA] == 255u;

    for (; x + 4 <= end; x += 4)
    {
        juce::uint32 four;
        // Four coverage bytes are read as one word; zero means the four pixels stay as they are.
        std::memcpy (&four, cover + x, 4);
        if (four == 0)
        {
            // Skip empty stretches eight pixels at a time.
            while (x + 12 <= end)
            {
                // The loop looks only at cover[x + 4 .. x + 12), which lies inside the run while x
                // + 12 <= end. After it, the for loop's step passes the last zero group.
                juce::uint64 next;
                std::memcpy (&next, cover + x + 4, 8);
                if (next != 0)
                    break;
                x += 8;
            }
            continue;
        }

        if (four == 0xffffffffu && opaque)
        {
            // Fully covered by an opaque colour: the colour itself.
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (line + static_cast<size_t> (x) * 4), colour8);
            continue;
        }

        // Spreads the four coverage bytes so that each pixel's byte fills its four 16-bit lanes
        // (c0 c0 c0 c0 c1 c1 c1 c1 for the low pair). The colour is multiplied by them and divided
        // by 255, giving each pixel's premultiplied source.
        const auto pairs = _mm_unpacklo_epi8 (_mm_cvtsi32_si128 (static_cast<int> (four)), zero);
        const auto doubled = _mm_unpacklo_epi16 (pairs, pairs);
        const auto srcLo = divide255 (_mm_mullo_epi16 (colour16, _mm_unpacklo_epi32 (doubled, doubled)));
        const auto srcHi = divide255 (_mm_mullo_epi16 (colour16, _mm_unpackhi_epi32 (doubled, doubled)));

        auto* p = reinterpret_cast<__m128i*> (line + static_cast<size_t> (x) * 4);
        const auto dst = _mm_loadu_si128 (p);
        _mm_storeu_si128 (p, _mm_packus_epi16 (overPixels (srcLo, _mm_unpacklo_epi8 (dst, zero)),
                                               overPixels (srcHi, _mm_unpackhi_epi8 (dst, zero))));
    }
#endif

    // Handles the pixels left after the groups of four, or every pixel without SSE2, one at a time
    // in the same way.
    for (; x < end; ++x)
    {
        const auto c = static_cast<juce::uint32> (cover[x]);
        if (c == 0)
            continue;

        juce::uint32 src[4];
        for (int i = 0; i < 4; ++i)
            src[i] = mul255 (colour[i], c);

        blendOver (line + static_cast<size_t> (x) * 4, src);
    }
}

/** Composes the mix (a x (256 - w) + b x w) / 256 (rounded, per byte) of two rows of count premultiplied pixels over
    the destination pixels. */
void blendMixedRun (juce::uint8* dst, const juce::uint8* a, const juce::uint8* b, int count, juce::uint32 w)
{
    int k = 0;

#if TZ_CANVAS_SSE2
    const auto zero = _mm_setzero_si128();
    // The weights 256 - w and w add up to 256, so for w in 0..256 a mixed lane is at most 255 x
    // 256 + 128, within 16 bits, and the logical shift divides it back. A mix of premultiplied
    // pixels is still premultiplied, so overPixels applies.
    const auto wa = _mm_set1_epi16 (static_cast<short> (256 - w));
    const auto wb = _mm_set1_epi16 (static_cast<short> (w));
    const auto round = _mm_set1_epi16 (128);
    const auto mix = [&] (__m128i x, __m128i y) {
        return _mm_srli_epi16 (_mm_add_epi16 (_mm_add_epi16 (_mm_mullo_epi16 (x, wa), _mm_mullo_epi16 (y, wb)), round),
                               8);
    };

    for (; k + 4 <= count; k += 4)
    {
        const auto va = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (a + static_cast<size_t> (k) * 4));
        const auto vb = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (b + static_cast<size_t> (k) * 4));
        // Four pixels that are zero in both rows mix to zero and leave the destination unchanged.
        if (_mm_movemask_epi8 (_mm_cmpeq_epi8 (_mm_or_si128 (va, vb), zero)) == 0xffff)
            continue;

        auto* p = reinterpret_cast<__m128i*> (dst + static_cast<size_t> (k) * 4);
        const auto d = _mm_loadu_si128 (p);
        const auto lo = mix (_mm_unpacklo_epi8 (va, zero), _mm_unpacklo_epi8 (vb, zero));
        const auto hi = mix (_mm_unpackhi_epi8 (va, zero), _mm_unpackhi_epi8 (vb, zero));
        _mm_storeu_si128 (p, _mm_packus_epi16 (overPixels (lo, _mm_unpacklo_epi8 (d, zero)),
                                               overPixels (hi, _mm_unpackhi_epi8 (d, zero))));
    }
#endif

    for (; k < count; ++k)
    {
        juce::uint32 value[4];
        for (int c = 0; c < 4; ++c)
        {
            const auto i = static_cast<size_t> (k) * 4 + static_cast<size_t> (c);
            value[c] = (a[i] * (256u - w) + b[i] * w + 128u) >> 8;
        }

        if (value[juce::PixelARGB::indexA] != 0)
            blendOver (dst + static_cast<size_t> (k) * 4, value);
    }
}

/** Composes the mix of two glow rows (as blendMixedRun) and then colour x coverage (as blendCoverageRun) over count
    destination pixels: the same as the two one after the other, in one pass. */
void blendGlowAndCoverageRun (juce::uint8* dst, const juce::uint8* a, const juce::uint8* b, juce::uint32 w,
                              const juce::uint8* cover, int count, const juce::uint32 (&colour)[4])
{
    int k = 0;

#if TZ_CANVAS_SSE2
    const auto zero = _mm_setzero_si128();
    const auto wa = _mm_set1_epi16 (static_cast<short> (256 - w));
    const auto wb = _mm_set1_epi16 (static_cast<short> (w));
    const auto round = _mm_set1_epi16 (128);
    const auto colour16 =
        _mm_setr_epi16 (static_cast<short> (colour[0]), static_cast<short> (colour[1]), static_cast<short> (colour[2]),
                        static_cast<short> (colour[3]), static_cast<short> (colour[0]), static_cast<short> (colour[1]),
                        static_cast<short> (colour[2]), static_cast<short> (colour[3]));
    const auto colour8 = _mm_packus_epi16 (colour16, colour16);
    const auto opaque = colour[juce::PixelARGB::indexA] == 255u;
    const auto mix = [&] (__m128i x, __m128i y) {
        return _mm_srli_epi16 (_mm_add_epi16 (_mm_add_epi16 (_mm_mullo_epi16 (x, wa), _mm_mullo_epi16 (y, wb)), round),
                               8);
    };

    for (; k + 4 <= count; k += 4)
    {
        auto* p = reinterpret_cast<__m128i*> (dst + static_cast<size_t> (k) * 4);

        juce::uint32 four;
        std::memcpy (&four, cover + k, 4);
        // Coverage 255 with an opaque colour hides the glow as well, so both blends are skipped
        // and the colour is written.
        if (four == 0xffffffffu && opaque)
        {
            // Fully covered by an opaque colour: nothing below shows.
            _mm_storeu_si128 (p, colour8);
            continue;
        }

        const auto va = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (a + static_cast<size_t> (k) * 4));
        const auto vb = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (b + static_cast<size_t> (k) * 4));
        // noGlow: the four pixels are zero in both glow rows, so the glow step would change
        // nothing.
        const auto noGlow = _mm_movemask_epi8 (_mm_cmpeq_epi8 (_mm_or_si128 (va, vb), zero)) == 0xffff;
        if (noGlow && four == 0)
            continue;

        const auto d = _mm_loadu_si128 (p);
        auto lo = _mm_unpacklo_epi8 (d, zero);
        auto hi = _mm_unpackhi_epi8 (d, zero);

        // The glow goes first and the stroke over it, the same order as the two steps composed one
        // after the other.
        if (!noGlow)
        {
            lo = overPixels (mix (_mm_unpacklo_epi8 (va, zero), _mm_unpacklo_epi8 (vb, zero)), lo);
            hi = overPixels (mix (_mm_unpackhi_epi8 (va, zero), _mm_unpackhi_epi8 (vb, zero)), hi);
        }

        if (four != 0)
        {
            const auto pairs = _mm_unpacklo_epi8 (_mm_cvtsi32_si128 (static_cast<int> (four)), zero);
            const auto doubled = _mm_unpacklo_epi16 (pairs, pairs);
            lo = overPixels (divide255 (_mm_mullo_epi16 (colour16, _mm_unpacklo_epi32 (doubled, doubled))), lo);
            hi = overPixels (divide255 (_mm_mullo_epi16 (colour16, _mm_unpackhi_epi32 (doubled, doubled))), hi);
        }

        _mm_storeu_si128 (p, _mm_packus_epi16 (lo, hi));
    }
#endif

    // The last one to three pixels take the glow over all of them and then the stroke, through the
    // two separate runs. dst and cover are both already offset to the glow's first pixel, so the
    // coverage run starts at k.
    if (k < count)
    {
        blendMixedRun (dst + static_cast<size_t> (k) * 4, a + static_cast<size_t> (k) * 4,
                       b + static_cast<size_t> (k) * 4, count - k, w);
        blendCoverageRun (dst, cover, k, count, colour);
    }
}

/** A segment from (ax, ay) along (dx, dy), the reach of its coverage and the coverage's peak. */
struct Capsule
{
    // ax, ay is the segment's start, and dx, dy runs from start to end. inverseLengthSquared is 0
    // for a segment of no length, which makes the start the nearest point for every pixel and
    // draws a round dot.
    float ax, ay, dx, dy, inverseLengthSquared, reach, peak;
};

inline juce::uint8 capsuleCoverage (const Capsule& k, float px, float py)
{
    // t is the projection of the point (given relative to the start) onto the segment, limited to
    // its ends, and q is the offset from that nearest point. Coverage falls linearly from peak to
    // 0 over the last pixel of reach. With reach 1.5 and peak 1 (a stroke of width 2), a centre
    // 0.5 away gets 255, and one 1.0 away gets 0.5 x 255 + 0.5, which is 128.
    const auto t = juce::jlimit (0.0f, 1.0f, (px * k.dx + py * k.dy) * k.inverseLengthSquared);
    const auto qx = px - t * k.dx;
    const auto qy = py - t * k.dy;
    const auto c = juce::jlimit (0.0f, k.peak, k.reach - std::sqrt (qx * qx + qy * qy));
    return static_cast<juce::uint8> (c * 255.0f + 0.5f);
}

/** Raises row[start .. end) to the capsule's coverage at the pixel centres of a row py below the segment's start. */
forcedinline void coverCapsuleRun (juce::uint8* row, int start, int end, const Capsule& k, float py)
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
        // px holds the four pixel centres relative to the segment's start. py x dy is the same for
        // the whole row, so it is worked out once.
        const auto px = _mm_add_ps (_mm_set1_ps (static_cast<float> (x) + 0.5f - k.ax), lanes);
        const auto t = _mm_min_ps (one, _mm_max_ps (zero, _mm_mul_ps (_mm_add_ps (_mm_mul_ps (px, dx), pydy), inv)));
        const auto qx = _mm_sub_ps (px, _mm_mul_ps (t, dx));
        const auto qy = _mm_sub_ps (pyv, _mm_mul_ps (t, dy));
        const auto d = _mm_sqrt_ps (_mm_add_ps (_mm_mul_ps (qx, qx), _mm_mul_ps (qy, qy)));
        const auto c = _mm_min_ps (peak, _mm_max_ps (zero, _mm_sub_ps (reach, d)));
        // Adding 0.5 before truncating rounds, since c is never negative. The lanes are then
        // packed down to four bytes.
        const auto values = _mm_cvttps_epi32 (_mm_add_ps (_mm_mul_ps (c, scale), half));
        const auto bytes = _mm_packus_epi16 (_mm_packs_epi32 (values, _mm_setzero_si128()), _mm_setzero_si128());

        juce::uint32 existing;
        std::memcpy (&existing, row + x, 4);
        // The result is the maximum with what earlier capsules left, not a sum, so segments
        // meeting at a joint do not darken their overlap.
        const auto merged = static_cast<juce::uint32> (
            _mm_cvtsi128_si32 (_mm_max_epu8 (bytes, _mm_cvtsi32_si128 (static_cast<int> (existing)))));
        std::memcpy (row + x, &merged, 4);
    }
#endif

    for (; x < end; ++x)
        row[x] = juce::jmax (row[x], capsuleCoverage (k, static_cast<float> (x) + 0.5f - k.ax, py));
}

/** Raises row[start .. end) to the coverage of a line at distance |a + b x| from the centre of pixel x: the part of
    a capsule beside its segment, where no end cap is nearer. */
forcedinline void coverLineRun (juce::uint8* row, int start, int end, float a, float b, float reach, float peak)
{
    int x = start;

#if TZ_CANVAS_SSE2
    const auto bv = _mm_set1_ps (b);
    const auto reachv = _mm_set1_ps (reach);
    const auto peakv = _mm_set1_ps (peak);
    const auto zero = _mm_setzero_ps();
    const auto scale = _mm_set1_ps (255.0f);
    const auto half = _mm_set1_ps (0.5f);
    const auto signMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    // lanes holds 0, b, 2b and 3b, the distance steps of the four pixels from x.
    const auto lanes = _mm_mul_ps (_mm_setr_ps (0.0f, 1.0f, 2.0f, 3.0f), bv);

    for (; x + 4 <= end; x += 4)
    {
        // Clearing the float's sign bit gives the absolute value.
        const auto d = _mm_and_ps (_mm_add_ps (_mm_set1_ps (a + b * static_cast<float> (x)), lanes), signMask);
        const auto c = _mm_min_ps (peakv, _mm_max_ps (zero, _mm_sub_ps (reachv, d)));
        const auto values = _mm_cvttps_epi32 (_mm_add_ps (_mm_mul_ps (c, scale), half));
        const auto bytes = _mm_packus_epi16 (_mm_packs_epi32 (values, _mm_setzero_si128()), _mm_setzero_si128());

        juce::uint32 existing;
        std::memcpy (&existing, row + x, 4);
        const auto merged = static_cast<juce::uint32> (
            _mm_cvtsi128_si32 (_mm_max_epu8 (bytes, _mm_cvtsi32_si128 (static_cast<int> (existing)))));
        std::memcpy (row + x, &merged, 4);
    }
#endif

    for (; x < end; ++x)
    {
        const auto c = juce::jlimit (0.0f, peak, reach - std::abs (a + b * static_cast<float> (x)));
        row[x] = juce::jmax (row[x], static_cast<juce::uint8> (c * 255.0f + 0.5f));
    }
}

/** out[k] = the interpolation of source pixels columns[k].left and .right for the columns [first, end). */
void upsampleRun (juce::uint8* out, const juce::uint8* source, const StretchColumn* columns, int first, int end)
{
    for (int k = first; k < end; ++k)
    {
        const auto& column = columns[k];
        const auto* pa = source + static_cast<size_t> (column.left) * 4;
        const auto* pb = source + static_cast<size_t> (column.right) * 4;
        auto* p = out + static_cast<size_t> (k) * 4;

#if TZ_CANVAS_SSE2
        juce::uint32 a, b;
        std::memcpy (&a, pa, 4);
        std::memcpy (&b, pb, 4);
        // Two zero samples give a zero pixel, the common case in a glow's empty parts.
        if ((a | b) == 0)
        {
            std::memset (p, 0, 4);
            continue;
        }

        const auto w = static_cast<short> (column.weight);
        const auto wa = static_cast<short> (256 - w);
        // The low four 16-bit lanes hold the left sample's channels and the high four the right's.
        // After weighting, the high half is shifted onto the low half and added, so lanes 0..3
        // hold left x (256 - w) + right x w (at most 65280). Then 128 is added and the sum divided
        // by 256.
        const auto samples = _mm_unpacklo_epi8 (
            _mm_unpacklo_epi32 (_mm_cvtsi32_si128 (static_cast<int> (a)), _mm_cvtsi32_si128 (static_cast<int> (b))),
            _mm_setzero_si128());
        const auto weighted = _mm_mullo_epi16 (samples, _mm_setr_epi16 (wa, wa, wa, wa, w, w, w, w));
        const auto value = _mm_srli_epi16 (
            _mm_add_epi16 (_mm_add_epi16 (weighted, _mm_srli_si128 (weighted, 8)), _mm_set1_epi16 (128)), 8);
        const auto result =
            static_cast<juce::uint32> (_mm_cvtsi128_si32 (_mm_packus_epi16 (value, _mm_setzero_si128())));
        std::memcpy (p, &result, 4);
#else
        const auto wb = static_cast<juce::uint32> (column.weight);
        const auto wa = 256u - wb;
        for (int c = 0; c < 4; ++c)
            p[c] = static_cast<juce::uint8> ((pa[c] * wa + pb[c] * wb + 128u) >> 8);
#endif
    }
}

#if TZ_CANVAS_SSE2
/** Lane-wise minimum and maximum of four signed 32-bit integers. */
inline __m128i minInts (__m128i a, __m128i b)
{
    // SSE2 has no 32-bit integer min or max, so a compare picks each lane from a or b.
    const auto aGreater = _mm_cmpgt_epi32 (a, b);
    return _mm_or_si128 (_mm_and_si128 (aGreater, b), _mm_andnot_si128 (aGreater, a));
}

inline __m128i maxInts (__m128i a, __m128i b)
{
    const auto aGreater = _mm_cmpgt_epi32 (a, b);
    return _mm_or_si128 (_mm_and_si128 (aGreater, a), _mm_andnot_si128 (aGreater, b));
}

/** Coverage of a line beside a segment, in levels: for a pixel whose centre lies at the distance d from the line
    (in levels, x 255) it is reach - |d| truncated, at most peak, where reach carries the half that rounds. Pixels
    beyond the stroke get none, so windows may reach past a run and overlap. */
struct LineCoverage
{
    // peak is rounded to whole levels once. reach carries an extra 0.5 so that truncating reach -
    // |d| rounds the coverage.
    LineCoverage (float stepLevels, float reachLevels, float peakLevels)
        : step (stepLevels), reach (_mm_set1_ps (reachLevels)), peak (_mm_set1_epi16 (static_cast<short> (peakLevels))),
          lanesLo (_mm_mul_ps (_mm_setr_ps (0.0f, 1.0f, 2.0f, 3.0f), _mm_set1_ps (stepLevels))),
          lanesHi (_mm_mul_ps (_mm_setr_ps (4.0f, 5.0f, 6.0f, 7.0f), _mm_set1_ps (stepLevels))),
          lanes8 (_mm_set1_ps (8.0f * stepLevels))
    {
    }

    /** Coverage bytes (16-bit lanes) of the eight pixels whose first lies at the distance base. */
    forcedinline __m128i levels (__m128 base) const
    {
        const auto signMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        // Eight distances (base plus 0..7 steps), made absolute by clearing the sign bit.
        const auto d0 = _mm_and_ps (_mm_add_ps (base, lanesLo), signMask);
        const auto d1 = _mm_and_ps (_mm_add_ps (base, lanesHi), signMask);
        // _mm_packs_epi32 saturates to 16 bits. Values below zero, for pixels outside the stroke,
        // stay negative through the min with peak and become 0 in the callers' _mm_packus_epi16.
        return _mm_min_epi16 (peak, _mm_packs_epi32 (_mm_cvttps_epi32 (_mm_sub_ps (reach, d0)),
                                                     _mm_cvttps_epi32 (_mm_sub_ps (reach, d1))));
    }

    /** Raises p[0 .. 8) to the coverage of pixels whose first lies at the distance base. */
    forcedinline void coverEight (juce::uint8* p, float base) const
    {
        const auto v = levels (_mm_set1_ps (base));
        auto* q = reinterpret_cast<__m128i*> (p);
        // Both halves of the packed vector hold the same eight bytes. Only the low eight are
        // merged by maximum with p[0 .. 8) and stored, so p needs eight bytes left in its row.
        _mm_storel_epi64 (q, _mm_max_epu8 (_mm_packus_epi16 (v, v), _mm_loadl_epi64 (q)));
    }

    /** Raises p[0 .. 16) to the coverage of pixels whose first lies at the distance base. */
    forcedinline void coverSixteen (juce::uint8* p, float base) const
    {
        const auto b = _mm_set1_ps (base);
        const auto v0 = levels (b);
        // The second eight pixels start eight steps further along.
        const auto v1 = levels (_mm_add_ps (b, lanes8));
        auto* q = reinterpret_cast<__m128i*> (p);
        _mm_storeu_si128 (q, _mm_max_epu8 (_mm_packus_epi16 (v0, v1), _mm_loadu_si128 (q)));
    }

    float step;
    __m128 reach;
    __m128i peak;
    __m128 lanesLo, lanesHi, lanes8;
};
#endif

/** Writes count opaque premultiplied ARGB pixels as RGB pixels (the alpha byte dropped). */
void copyToRgb (juce::uint8* out, const juce::uint8* in, int count)
{
    int k = 0;

#if JUCE_LITTLE_ENDIAN
    // The fast path needs both formats to store pixels as B, G, R at bytes 0, 1, 2.
    if constexpr (juce::PixelARGB::indexB == 0 && juce::PixelARGB::indexG == 1 && juce::PixelARGB::indexR == 2 &&
                  juce::PixelRGB::indexB == 0 && juce::PixelRGB::indexG == 1 && juce::PixelRGB::indexR == 2)
    {
        // Two pixels at a time as six of eight bytes; the next store overwrites the two spare ones, so the last
        // pairs are left to the plain loop.
        for (; k + 3 <= count; k += 2)
        {
            // k + 3 <= count keeps the eight-byte store, which reaches two bytes into pixel k + 2,
            // inside the output. With count = 5, pixels 0..1 and 2..3 are paired and pixel 4 is
            // left to the plain loop.
            juce::uint64 pair;
            std::memcpy (&pair, in + static_cast<size_t> (k) * 4, 8);
            // Bytes 0..2 of the first pixel and bytes 4..6 of the second, moved down one byte,
            // make the six bytes of two RGB pixels.
            const auto packed = (pair & 0xffffffu) | ((pair >> 8) & 0xffffff000000u);
            std::memcpy (out + static_cast<size_t> (k) * 3, &packed, 8);
        }
    }
#endif

    for (; k < count; ++k)
    {
        const auto* p = in + static_cast<size_t> (k) * 4;
        auto* q = out + static_cast<size_t> (k) * 3;
        q[juce::PixelRGB::indexR] = p[juce::PixelARGB::indexR];
        q[juce::PixelRGB::indexG] = p[juce::PixelARGB::indexG];
        q[juce::PixelRGB::indexB] = p[juce::PixelARGB::indexB];
    }
}
/** Writes count RGB pixels as opaque ARGB pixels. */
void copyFromRgb (juce::uint8* out, const juce::uint8* in, int count)
{
    for (int k = 0; k < count; ++k)
    {
        const auto* p = in + static_cast<size_t> (k) * 3;
        auto* q = out + static_cast<size_t> (k) * 4;
        q[juce::PixelARGB::indexA] = 255;
        q[juce::PixelARGB::indexR] = p[juce::PixelRGB::indexR];
        q[juce::PixelARGB::indexG] = p[juce::PixelRGB::indexG];
        q[juce::PixelARGB::indexB] = p[juce::PixelRGB::indexB];
    }
}
} // namespace

// In rows [yFrom, yTo), the whole run lies beside the line, between the segment's end caps, so
// coverage is reach - |distance to the line| limited to 0..peak. In row y, with py = y + 0.5 - ay,
// the line crosses the pixel centres at ax + slope x py, and the run spans halfRun on each side.
// Pixel x has the signed distance a0 + aStep x py + b x. Each row's span is widened to cover what
// is written.
void StrokeCoverage::coverInteriorRows (int yFrom, int yTo, float ax, float ay, float slope, float halfRun, float a0,
                                        float aStep, float b, float reach, float peak)
{
    if (yFrom >= yTo)
        return;

    int y = yFrom;

#if TZ_CANVAS_SSE2
    // The vector windows need at least eight pixels in a row.
    if (width >= 8)
    {
        // Distances and coverage in levels (x 255); the reach carries the half that makes truncation round. The
        // distance at pixel x of row py is a + b x with a = (a0 + aStep py) x 255.
        const LineCoverage line (b * 255.0f, reach * 255.0f + 0.5f, peak * 255.0f + 0.5f);
        const auto a0Levels = a0 * 255.0f;
        const auto aStepLevels = aStep * 255.0f;

        // Every run fits the window of size pixels from floor (lo) + 1, lo = crossing - halfRun - 0.5: eight pixels
        // when 2 halfRun <= 7, else whole windows of sixteen. Four rows at a time.
        const auto size =
            2.0f * halfRun <= 7.0f ? 8 : 16 * static_cast<int> (std::ceil ((2.0f * halfRun + 1.0f) / 16.0f));

        if (size <= width)
        {
            // lo is kept 16 higher so that truncating it floors it, and limited so that the window stays in the row.
            const auto rowOffsets = _mm_setr_ps (0.5f, 1.5f, 2.5f, 3.5f);
            const auto slopev = _mm_set1_ps (slope);
            // With crossing 20.3 and halfRun 3: lo = 16.8, lo + 16 = 32.8 truncates to 32, and 32
            // - 15 = 17 = floor (16.8) + 1. The limits 15 and width - size + 15 keep the window's
            // first pixel within 0 .. width - size.
            const auto loOrigin = _mm_set1_ps (ax - halfRun - 0.5f + 16.0f);
            const auto loLowest = _mm_set1_ps (15.0f);
            const auto loHighest = _mm_set1_ps (static_cast<float> (width - size) + 15.0f);
            const auto fifteen = _mm_set1_epi32 (15);
            const auto sizev = _mm_set1_epi32 (size);
            const auto aOrigin = _mm_set1_ps (a0Levels);
            const auto aStepv = _mm_set1_ps (aStepLevels);
            const auto bv = _mm_set1_ps (line.step);
            const auto sixteenStep = 16.0f * line.step;
            alignas (16) int starts[4];
            alignas (16) float bases[4];

            for (; y + 4 <= yTo; y += 4)
            {
                // The centres of rows y .. y + 3, relative to the segment's start.
                const auto py = _mm_add_ps (_mm_set1_ps (static_cast<float> (y) - ay), rowOffsets);
                const auto lo =
                    _mm_min_ps (loHighest, _mm_max_ps (loLowest, _mm_add_ps (loOrigin, _mm_mul_ps (slopev, py))));
                const auto first = _mm_sub_epi32 (_mm_cvttps_epi32 (lo), fifteen);
                // Each row's distance, in levels, at the first pixel of its window.
                const auto base = _mm_add_ps (_mm_add_ps (aOrigin, _mm_mul_ps (aStepv, py)),
                                              _mm_mul_ps (bv, _mm_cvtepi32_ps (first)));
                _mm_store_si128 (reinterpret_cast<__m128i*> (starts), first);
                _mm_store_ps (bases, base);

                // The spans of four rows are updated at once. The whole window is recorded, since
                // pixels past the stroke get coverage 0 and change nothing.
                auto* spanStarts = reinterpret_cast<__m128i*> (spanStart.data() + y);
                auto* spanEnds = reinterpret_cast<__m128i*> (spanEnd.data() + y);
                _mm_storeu_si128 (spanStarts, minInts (_mm_loadu_si128 (spanStarts), first));
                _mm_storeu_si128 (spanEnds, maxInts (_mm_loadu_si128 (spanEnds), _mm_add_epi32 (first, sizev)));

                auto* row = cells.data() + static_cast<size_t> (y) * static_cast<size_t> (width);

                if (size == 8)
                {
                    for (int k = 0; k < 4; ++k, row += width)
                        line.coverEight (row + starts[k], bases[k]);
                }
                else
                {
                    for (int k = 0; k < 4; ++k, row += width)
                    {
                        auto* p = row + starts[k];
                        auto base16 = bases[k];
                        for (int x = 0; x < size; x += 16, p += 16, base16 += sixteenStep)
                            line.coverSixteen (p, base16);
                    }
                }
            }
        }

        // This loop takes the rows left by the groups of four, and every row when the window is
        // wider than the row.
        for (; y < yTo; ++y)
        {
            const auto py = static_cast<float> (y) + 0.5f - ay;
            const auto crossing = ax + slope * py;

            // Pixels whose centres lie within halfRun of the crossing: [floor (lo) + 1, floor (hi) + 1), the
            // values limited first so that truncating them plus 16 floors them.
            const auto lo = juce::jlimit (-16.0f, static_cast<float> (width) + 16.0f, crossing - halfRun - 0.5f);
            // Limiting to -16 .. width + 16 keeps lo + 16 non-negative, and keeps the integer
            // conversion in range even for a crossing far off the row.
            const auto hi = juce::jlimit (-16.0f, static_cast<float> (width) + 16.0f, crossing + halfRun - 0.5f);
            const auto start = juce::jmax (static_cast<int> (lo + 16.0f) - 15, 0);
            const auto end = juce::jmin (static_cast<int> (hi + 16.0f) - 15, width);
            if (start >= end)
                continue;

            auto* row = cells.data() + static_cast<size_t> (y) * static_cast<size_t> (width);
            const auto a = a0Levels + aStepLevels * py;

            // Whole windows from the run's start; only one at the right edge is moved back to fit.
            auto x = juce::jmin (start, width - 8);
            const auto first = x;

            // Sixteen-pixel windows run while they fit before end, then eight-pixel ones. Windows
            // may pass end or overlap, which the maximum and the zero coverage beyond the stroke
            // leave without effect.
            for (; x + 16 <= end; x += 16)
                line.coverSixteen (row + x, a + line.step * static_cast<float> (x));
            for (; x < end; x += 8)
            {
                const auto at = juce::jmin (x, width - 8);
                line.coverEight (row + at, a + line.step * static_cast<float> (at));
            }

            auto& s = spanStart[static_cast<size_t> (y)];
            auto& e = spanEnd[static_cast<size_t> (y)];
            s = juce::jmin (s, first);
            // x has passed the last window's end, which may lie beyond end, so it is limited to
            // width.
            e = juce::jmax (e, juce::jmin (x, width));
        }
    }
#endif

    // This scalar loop runs without SSE2 or for rows narrower than eight pixels; otherwise the
    // loop above has done every row. Truncating lo + 16 and subtracting 15 floors here too: lo =
    // -3.2 gives 12 - 15 = -3 = floor (-3.2) + 1.
    for (; y < yTo; ++y)
    {
        const auto py = static_cast<float> (y) + 0.5f - ay;
        const auto crossing = ax + slope * py;
        const auto lo = juce::jlimit (-16.0f, static_cast<float> (width) + 16.0f, crossing - halfRun - 0.5f);
        const auto hi = juce::jlimit (-16.0f, static_cast<float> (width) + 16.0f, crossing + halfRun - 0.5f);
        const auto start = juce::jmax (static_cast<int> (lo + 16.0f) - 15, 0);
        const auto end = juce::jmin (static_cast<int> (hi + 16.0f) - 15, width);
        if (start >= end)
            continue;

        auto* row = cells.data() + static_cast<size_t> (y) * static_cast<size_t> (width);
        const auto a = a0 + aStep * py;

        for (int x = start; x < end; ++x)
        {
            const auto cv = juce::jlimit (0.0f, peak, reach - std::abs (a + b * static_cast<float> (x)));
            row[x] = juce::jmax (row[x], static_cast<juce::uint8> (cv * 255.0f + 0.5f));
        }

        auto& s = spanStart[static_cast<size_t> (y)];
        auto& e = spanEnd[static_cast<size_t> (y)];
        s = juce::jmin (s, start);
        e = juce::jmax (e, end);
    }
}

//==============================================================================
void StrokeCoverage::reset (int newWidth, int newHeight)
{
    // A new size reallocates zeroed cells. At the same size, only each row's recorded span is
    // cleared, so a sparse stroke is cheap to clear. Either way every row's span becomes empty
    // (start at the largest int, end 0) and every cell outside the spans is zero, which composeRow
    // relies on when it reads coverage across a glow's columns.
    newWidth = juce::jmax (newWidth, 0);
    newHeight = juce::jmax (newHeight, 0);

    if (newWidth != width || newHeight != height)
    {
        width = newWidth;
        height = newHeight;
        cells.assign (static_cast<size_t> (width) * static_cast<size_t> (height), 0);
        spanStart.assign (static_cast<size_t> (height), std::numeric_limits<int>::max());
        spanEnd.assign (static_cast<size_t> (height), 0);
        return;
    }

    for (int y = 0; y < height; ++y)
    {
        const auto span = getSpan (y);
        if (!span.isEmpty())
            std::memset (cells.data() + static_cast<size_t> (y) * static_cast<size_t> (width) +
                             static_cast<size_t> (span.getStart()),
                         0, static_cast<size_t> (span.getLength()));

        spanStart[static_cast<size_t> (y)] = std::numeric_limits<int>::max();
        spanEnd[static_cast<size_t> (y)] = 0;
    }
}

void StrokeCoverage::addStroke (const juce::Path& path, const juce::AffineTransform& toPixels, float strokeWidth)
{
    // !(strokeWidth > 0) also turns away a NaN width.
    if (width <= 0 || height <= 0 || !(strokeWidth > 0.0f) || path.isEmpty())
        return;

    // The stroke gets a one-pixel linear ramp at its edge. Width 3 gives reach 2 and peak 1:
    // coverage is full within 1 of the centre line and falls to 0 at 2. Width 0.5 gives reach 0.75
    // and peak 0.5, so coverage is at most half.
    const auto reach = strokeWidth * 0.5f + 0.5f;
    const auto peak = juce::jmin (1.0f, strokeWidth);

    // Each flattened line segment adds one capsule, and the capsules' round ends make the stroke's
    // caps and joins.
    for (juce::PathFlatteningIterator it (path, toPixels); it.next();)
        addCapsule (it.x1, it.y1, it.x2, it.y2, reach, peak);
}

void StrokeCoverage::addCapsule (float ax, float ay, float bx, float by, float reach, float peak)
{
    // A segment with an infinite or NaN end is dropped.
    if (!(std::isfinite (ax) && std::isfinite (ay) && std::isfinite (bx) && std::isfinite (by)))
        return;

    const auto top = juce::jmin (ay, by) - reach;
    const auto bottom = juce::jmax (ay, by) + reach;
    const auto left = juce::jmin (ax, bx) - reach;
    const auto right = juce::jmax (ax, bx) + reach;

    if (bottom < 0.0f || top > static_cast<float> (height) || right < 0.0f || left > static_cast<float> (width))
        return;

    // Non-negative values here, so truncation is floor.
    const auto yStart = static_cast<int> (juce::jmax (top, 0.0f));
    // yEnd is the row of the box's bottom edge, at most the last row.
    const auto yEnd = juce::jmin (height - 1, static_cast<int> (juce::jmin (bottom, static_cast<float> (height))));

    const auto dx = bx - ax;
    const auto dy = by - ay;
    const auto lengthSquared = dx * dx + dy * dy;
    const auto length = std::sqrt (lengthSquared);
    const auto inverseLength = length > 0.0f ? 1.0f / length : 0.0f;
    const auto inverseLengthSquared = inverseLength * inverseLength;
    // crossesRows means the segment is not horizontal to within a millionth of its length, so each
    // row meets the stroke in one run around the crossing. halfRun is the run's half width along a
    // row, reach divided by the sine of the angle; at 45 degrees with reach 1.5 it is about 2.12.
    // slope is the crossing's shift per row.
    const auto crossesRows = std::abs (dy) > 1.0e-6f * length;
    const auto halfRun = crossesRows ? reach * length / std::abs (dy) : 0.0f;
    const auto slope = crossesRows ? dx / dy : 0.0f;
    const auto lineSlope = dy * inverseLength;
    const Capsule capsule{ax, ay, dx, dy, inverseLengthSquared, reach, peak};
    const auto lastPixel = static_cast<float> (width - 1);

    // Rows whose runs lie wholly beside the segment, away from its end caps (every pixel centre of the run projects
    // onto the segment): there the coverage depends only on the distance to the line, and a lean loop does them.
    auto interiorStart = yEnd + 1;
    auto interiorEnd = yEnd + 1;

    if (crossesRows && length > 0.0f)
    {
        // margin is how far along the segment, as a share of its length, a run's pixels reach from
        // their crossing, plus a quarter pixel of slack. A vertical segment has margin 0. When
        // margin reaches 0.5, no row qualifies as interior.
        const auto margin = (halfRun + 0.25f) * std::abs (dx) * inverseLengthSquared;
        if (margin < 0.5f)
        {
            // t of the line's crossing with row y is (y + 0.5 - ay) / dy; keep margin <= t <= 1 - margin.
            const auto y0 = ay + (dy > 0.0f ? margin : 1.0f - margin) * dy - 0.5f;
            const auto y1 = ay + (dy > 0.0f ? 1.0f - margin : margin) * dy - 0.5f;
            // Interior rows run from ceil (y0) to floor (y1) inclusive, within the box's rows.
            // With no interior rows, both bounds stay at yEnd + 1 and coverInteriorRows does
            // nothing.
            interiorStart = juce::jlimit (yStart, yEnd + 1, static_cast<int> (std::ceil (y0)));
            interiorEnd = juce::jlimit (interiorStart, yEnd + 1, static_cast<int> (std::floor (y1)) + 1);
        }
    }

    // a0 and aStep split the signed distance ((x + 0.5 - ax) dy - py dx) / length of pixel x in
    // row py into its parts, and lineSlope is its step per pixel.
    coverInteriorRows (interiorStart, interiorEnd, ax, ay, slope, halfRun, ((0.5f - ax) * dy) * inverseLength,
                       -dx * inverseLength, lineSlope, reach, peak);

    for (int y = yStart; y <= yEnd; ++y)
    {
        // The interior rows are already covered, so the loop jumps past them.
        if (y == interiorStart && interiorEnd > interiorStart)
        {
            y = interiorEnd - 1;
            continue;
        }

        const auto py = static_cast<float> (y) + 0.5f - ay;
        auto xl = left;
        auto xr = right;

        if (crossesRows)
        {
            const auto crossing = ax + slope * py;
            xl = juce::jmax (xl, crossing - halfRun);
            xr = juce::jmin (xr, crossing + halfRun);
        }
        else if (std::abs (py) > reach)
        {
            // For a horizontal segment, rows farther than reach above or below it get nothing, and
            // the others take the box's whole width.
            continue;
        }

        // Pixels whose centres lie in [xl, xr].
        const auto fl = juce::jmax (xl - 0.5f, 0.0f);
        const auto fr = juce::jmin (xr - 0.5f, lastPixel);
        if (fr < fl)
            continue;

        auto start = static_cast<int> (fl);
        start += static_cast<float> (start) < fl ? 1 : 0;
        auto end = static_cast<int> (fr) + 1;
        if (start >= end)
            continue;

        // Coverage is exact at any pixel, so the run may grow to whole groups of four.
        if (width >= 4)
        {
            // The run is rounded up to a multiple of four and moved left where it would pass the
            // row's end. Start 5, end 11 becomes 8 pixels, 5 .. 13, or 4 .. 12 in a row of 12.
            const auto groups = (end - start + 3) & ~3;
            end = juce::jmin (width, start + groups);
            start = juce::jmax (0, end - groups);
        }

        auto* row = cells.data() + static_cast<size_t> (y) * static_cast<size_t> (width);

        // Where the nearest point of the segment lies between its ends at both ends of the run, the distance is
        // the distance to the line, linear in x.
        const auto tStart = ((static_cast<float> (start) + 0.5f - ax) * dx + py * dy) * inverseLengthSquared;
        const auto tEnd = ((static_cast<float> (end) - 0.5f - ax) * dx + py * dy) * inverseLengthSquared;

        // Beside the segment, coverage needs only the line distance, a + b x. Elsewhere an end cap
        // may be nearest, so the full capsule distance is used.
        if (length > 0.0f && juce::jmin (tStart, tEnd) >= 0.0f && juce::jmax (tStart, tEnd) <= 1.0f)
            coverLineRun (row, start, end, ((0.5f - ax) * dy - py * dx) * inverseLength, lineSlope, reach, peak);
        else
            coverCapsuleRun (row, start, end, capsule, py);

        auto& s = spanStart[static_cast<size_t> (y)];
        auto& e = spanEnd[static_cast<size_t> (y)];
        s = juce::jmin (s, start);
        e = juce::jmax (e, end);
    }
}

void StrokeCoverage::writeTo (juce::Image& image, juce::Colour colour) const
{
    // Only an image of the coverage's own size is written.
    if (!image.isValid() || image.getWidth() != width || image.getHeight() != height)
        return;

    juce::uint32 src[4];
    premultipliedBytes (colour, src);

    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);

    for (int y = 0; y < height; ++y)
    {
        const auto span = getSpan (y);
        const auto* row = getRow (y);

        // Each pixel in a row's span is replaced, not blended, by the colour times its coverage.
        // Pixels outside the spans are left as they are.
        for (int x = span.getStart(); x < span.getEnd(); ++x)
        {
            auto* dst = pixelBytes (data, x, y);
            const auto c = static_cast<juce::uint32> (row[x]);
            for (int i = 0; i < 4; ++i)
                dst[i] = static_cast<juce::uint8> (mul255 (src[i], c));
        }
    }
}

std::vector<juce::Range<int>> findRowSpans (const juce::Image& image)
{
    // One range per image row. The range is empty for rows without non-zero pixels, and for every
    // row of an invalid or non-ARGB image.
    std::vector<juce::Range<int>> spans (static_cast<size_t> (juce::jmax (image.getHeight(), 0)));
    if (!image.isValid() || image.getFormat() != juce::Image::ARGB)
        return spans;

    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < data.height; ++y)
    {
        const auto* row = reinterpret_cast<const juce::uint32*> (data.getLinePointer (y));
        int start = 0;
        while (start < data.width && row[start] == 0)
            ++start;
        if (start == data.width)
            continue;

        int end = data.width;
        // This loop stops, since the row has a non-zero pixel at start.
        while (row[end - 1] == 0)
            --end;

        spans[static_cast<size_t> (y)] = {start, end};
    }

    return spans;
}

//==============================================================================
void TraceCanvas::begin (const BackgroundRows& newBackground, int newWidth, int newHeight, float newScale)
{
    // Drops the recorded steps but keeps the stroke and stretch objects, and their buffers, for
    // reuse; strokesUsed and stretchesUsed count how many the new picture uses.
    scale = newScale;
    steps.clear();
    strokesUsed = stretchesUsed = 0;
    composed = false;
    imageHoldsPicture = false;

    // For a picture with no pixels, nothing is kept and no opaque area is searched.
    if (newWidth < 1 || newHeight < 1)
    {
        width = height = 0;
        image = {};
        background = nullptr;
        findOpaqueArea();
        return;
    }

    const auto newSize = newWidth != width || newHeight != height;
    width = newWidth;
    height = newHeight;

    // The whole image is made when it is needed, at the size of the picture.
    if (newSize)
        image = {};

    // A background of another size is not used, and rows then start transparent.
    const auto usable = newBackground.getWidth() == width && newBackground.getHeight() == height;
    background = usable ? &newBackground : nullptr;

    // The opaque area is searched again only when the size, the background object or its version
    // changes. findOpaqueArea also drops the parts' images, so the next compose makes them anew.
    if (newSize || background != opaqueAreaSource ||
        (background != nullptr && background->getVersion() != opaqueAreaSourceVersion))
        findOpaqueArea();
}

void TraceCanvas::findOpaqueArea()
{
    opaqueAreaSource = background;
    opaqueAreaSourceVersion = background != nullptr ? background->getVersion() : 0;
    opaqueArea = {};
    opaqueImage = {};
    drawnInBands = false;
    for (auto& border : borders)
        border = {};

    if (background == nullptr)
        return;

    // The alpha bits of a pixel read as one 32-bit word.
    const auto alphaMask = static_cast<juce::uint32> (0xff) << (8 * juce::PixelARGB::indexA);
    const auto pixelsOf = [this] (int y) { return reinterpret_cast<const juce::uint32*> (background->getRow (y)); };
    const auto opaque = [&] (int x, int y) { return (pixelsOf (y)[x] & alphaMask) == alphaMask; };

    // The opaque run through the centre of the middle row, then the rows above and below that are opaque all along
    // it.
    const auto cx = width / 2;
    const auto cy = height / 2;
    // If the centre pixel is not opaque there is no opaque area, and the picture is kept whole.
    if (!opaque (cx, cy))
        return;

    // The run [x0, x1) extends left and right from the centre while pixels stay opaque. Then [y0,
    // y1) extends up and down while every pixel of a row under that run is opaque. This finds a
    // rectangle through the centre, not necessarily the largest one.
    auto x0 = cx, x1 = cx + 1;
    while (x0 > 0 && opaque (x0 - 1, cy))
        --x0;
    while (x1 < width && opaque (x1, cy))
        ++x1;

    const auto rowOpaque = [&] (int y)
    {
        const auto* p = pixelsOf (y);
        // ANDing the pixels leaves all the alpha bits set only when every pixel in [x0, x1) is
        // opaque.
        auto all = alphaMask;
        for (int x = x0; x < x1; ++x)
            all &= p[x];
        return all == alphaMask;
    };

    auto y0 = cy, y1 = cy + 1;
    while (y0 > 0 && rowOpaque (y0 - 1))
        --y0;
    while (y1 < height && rowOpaque (y1))
        ++y1;

    const juce::Rectangle<int> area (x0, y0, x1 - x0, y1 - y0);

    // Small areas are not worth a second image.
    if (area.getWidth() < 16 || area.getHeight() < 16)
        return;

    opaqueArea = area;

    const auto w = width;
    const auto h = height;
    // The borders come in the order compose expects: 0 the full-width rows above the area, 1 those
    // below, 2 left of the area and 3 right of it, both over the area's rows. A border without
    // area gets no image.
    const juce::Rectangle<int> borderAreas[] = {
        {0, 0, w, y0}, {0, y1, w, h - y1}, {0, y0, x0, y1 - y0}, {x1, y0, w - x1, y1 - y0}};

    for (size_t i = 0; i < 4; ++i)
        borders[i].area = borderAreas[i];
}

void TraceCanvas::makeParts()
{
    // The parts are made once per opaque area; findOpaqueArea clears opaqueImage to ask for new
    // ones.
    if (opaqueImage.isValid() || opaqueArea.isEmpty())
        return;

    // The contents are left uninitialised, since compose fills every row of every part.
    opaqueImage =
        juce::Image (juce::Image::RGB, opaqueArea.getWidth(), opaqueArea.getHeight(), false, juce::SoftwareImageType());

    for (auto& border : borders)
        if (!border.area.isEmpty())
            border.image = juce::Image (juce::Image::ARGB, border.area.getWidth(), border.area.getHeight(), false,
                                        juce::SoftwareImageType());
}

void TraceCanvas::strokePath (const juce::Path& path, float strokeWidth, juce::Colour colour)
{
    if (width < 1 || path.isEmpty())
        return;

    // A new StrokeStep is made only when all those made so far are in use, and its coverage keeps
    // its buffers across pictures.
    if (strokesUsed == strokes.size())
        strokes.push_back (std::make_unique<StrokeStep>());

    auto& step = *strokes[strokesUsed];
    step.coverage.reset (width, height);
    // The path is in component units, and scale maps it and the width to canvas pixels.
    step.coverage.addStroke (path, juce::AffineTransform::scale (scale), strokeWidth * scale);
    premultipliedBytes (colour, step.colour);

    // Steps keep the order of the calls, and composeRow applies them in that order.
    steps.push_back ({true, strokesUsed++});
    composed = false;
    imageHoldsPicture = false;
}

void TraceCanvas::drawStretched (const juce::Image& source, const std::vector<juce::Range<int>>& rowSpans,
                                 juce::Rectangle<float> dest)
{
    // The row spans must match the source, as findRowSpans gives them. A destination with no width
    // or height, or a NaN size, draws nothing.
    if (width < 1 || !source.isValid() || source.getFormat() != juce::Image::ARGB ||
        static_cast<int> (rowSpans.size()) != source.getHeight() || !(dest.getWidth() > 0.0f) ||
        !(dest.getHeight() > 0.0f))
        return;

    const auto srcW = source.getWidth();

    // Canvas pixels whose centres lie inside dest.
    const auto firstPixel = [this] (float edge, int limit)
    {
        return juce::jlimit (0, limit,
                             static_cast<int> (std::ceil (
                                 juce::jlimit (-1.0f, static_cast<float> (limit) + 1.0f, edge * scale - 0.5f))));
    };

    // firstPixel gives the first canvas pixel whose centre (p + 0.5) / scale lies at or after the
    // edge, limited to 0 .. limit; for an end edge it gives the exclusive end. With scale 2 and
    // dest from x 10.3 to 20: ceil (20.1) = 21 and ceil (39.5) = 40, so columns 21 .. 39.
    const auto x0 = firstPixel (dest.getX(), width);
    const auto x1 = firstPixel (dest.getRight(), width);
    const auto y0 = firstPixel (dest.getY(), height);
    const auto y1 = firstPixel (dest.getBottom(), height);
    if (x0 >= x1 || y0 >= y1)
        return;

    if (stretchesUsed == stretches.size())
        stretches.push_back (std::make_unique<StretchStep>());

    auto& step = *stretches[stretchesUsed];
    // The source image is held only until compose lets go of it.
    step.source = source;
    step.rowSpans = rowSpans;
    step.top = dest.getY();
    // ky, like kx below, counts source pixels per component unit.
    step.ky = static_cast<float> (source.getHeight()) / dest.getHeight();
    step.x0 = x0;
    step.y0 = y0;
    step.y1 = y1;

    // Left source sample (unclamped, for finding the columns of a span), both samples clamped to the image and the
    // weight of the right one, for every canvas column.
    const auto kx = static_cast<float> (srcW) / dest.getWidth();
    const auto columns = static_cast<size_t> (x1 - x0);
    step.columnIndex.resize (columns);
    step.columns.resize (columns);

    for (int x = x0; x < x1; ++x)
    {
        // u is the source x of the column's centre, with source pixel i centred at i + 0.5. The
        // right sample's weight is the fraction of u in 1/256. A weight that rounds to 256 (u =
        // 3.999 gives 255.7) moves on to the next sample with weight 0, so weights stay in 0 ..
        // 255.
        const auto u = ((static_cast<float> (x) + 0.5f) / scale - dest.getX()) * kx - 0.5f;
        auto i = static_cast<int> (std::floor (u));
        auto w = juce::roundToInt ((u - static_cast<float> (i)) * 256.0f);
        if (w >= 256)
        {
            ++i;
            w = 0;
        }
        // For a positive scale, the unclamped index never falls as x grows, which the binary
        // searches in stretchRow rely on. The clamped pair repeats the source's edge columns
        // beyond its ends.
        step.columnIndex[static_cast<size_t> (x - x0)] = i;
        step.columns[static_cast<size_t> (x - x0)] = {juce::jlimit (0, srcW - 1, i), juce::jlimit (0, srcW - 1, i + 1),
                                                      w};
    }

    for (auto& slot : step.upsampled)
    {
        // row -1 marks a slot that holds no source row.
        slot.row = -1;
        slot.columns = {};
        slot.pixels.assign (columns * 4 + 16, 0);
    }

    steps.push_back ({false, stretchesUsed++});
    composed = false;
    imageHoldsPicture = false;
}

const juce::Image& TraceCanvas::getImage()
{
    // Composes first if steps were added since the last composition, then assembles the whole
    // image if the picture is only in the parts.
    if (!composed)
        compose();

    if (!imageHoldsPicture)
        assembleImage();

    return image;
}

void TraceCanvas::assembleImage()
{
    imageHoldsPicture = true;
    if (width < 1)
        return;

    if (!image.isValid())
        image = juce::Image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());

    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

    // Each border's rows go to the border's place in the whole image, and then the opaque RGB rows
    // go in as opaque ARGB.
    for (const auto& border : borders)
    {
        if (!border.image.isValid())
            continue;

        const juce::Image::BitmapData part (border.image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < part.height; ++y)
            std::memcpy (data.getPixelPointer (border.area.getX(), border.area.getY() + y), part.getLinePointer (y),
                         static_cast<size_t> (part.width) * 4);
    }

    const juce::Image::BitmapData opaque (opaqueImage, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < opaque.height; ++y)
        copyFromRgb (data.getPixelPointer (opaqueArea.getX(), opaqueArea.getY() + y), opaque.getLinePointer (y),
                     opaque.width);
}

void TraceCanvas::drawTo (juce::Graphics& g)
{
    if (width < 1 || g.isClipEmpty())
    {
        // Even with nothing to draw, the picture is still composed, which also lets go of the
        // stretch steps' source images.
        if (!composed)
            compose();
        return;
    }

    const auto toComponent = juce::AffineTransform::scale (1.0f / scale);

    // The parts meet exactly only when each lands on whole target pixels; a picture drawn at another scale is
    // resampled, and goes whole.
    const auto samePixels = std::abs (g.getInternalContext().getPhysicalPixelScaleFactor() - scale) < 0.001f;

    if (opaqueArea.isEmpty() || !samePixels)
    {
        g.drawImageTransformed (getImage(), toComponent);
        return;
    }

    // The first picture at a new size goes straight to the target, so that a resize's first paint makes none of
    // the parts' images (the pictures after it are kept in them).
    if (!composed && !opaqueImage.isValid() && !drawnInBands)
    {
        // drawnInBands stays set until findOpaqueArea runs again, so later pictures at this size
        // are composed into the parts.
        drawInBands (g);
        drawnInBands = true;
        return;
    }

    if (!composed)
        compose();

    // A part is moved to its pixel origin and then scaled from canvas pixels to component units.
    const auto drawAt = [&] (const juce::Image& part, juce::Point<int> origin)
    {
        g.drawImageTransformed (
            part, juce::AffineTransform::translation (static_cast<float> (origin.x), static_cast<float> (origin.y))
                      .followedBy (toComponent));
    };

    drawAt (opaqueImage, opaqueArea.getPosition());
    for (const auto& border : borders)
        if (border.image.isValid())
            drawAt (border.image, border.area.getPosition());
}

void TraceCanvas::drawInBands (juce::Graphics& g)
{
    // The rows that the clip reaches, composed a band at a time into the same parts as the picture's, each part
    // drawn where the picture's own would go.
    const auto clip = g.getClipBounds();
    // The clip's rows in canvas pixels, widened to whole rows and kept within the canvas.
    const auto firstRow =
        juce::jlimit (0, height, static_cast<int> (std::floor (static_cast<float> (clip.getY()) * scale)));
    const auto endRow =
        juce::jlimit (firstRow, height, static_cast<int> (std::ceil (static_cast<float> (clip.getBottom()) * scale)));

    // The band images are made on each call and hold 32 rows; bandRgb is only as wide as the
    // opaque area.
    constexpr int bandRows = 32;
    juce::Image bandArgb (juce::Image::ARGB, width, bandRows, false, juce::SoftwareImageType());
    juce::Image bandRgb (juce::Image::RGB, opaqueArea.getWidth(), bandRows, false, juce::SoftwareImageType());

    // One BitmapData per stretch source, held for the whole pass; composeRow reads glow rows
    // through them.
    std::vector<std::unique_ptr<juce::Image::BitmapData>> sources;
    for (size_t i = 0; i < stretchesUsed; ++i)
        sources.push_back (
            std::make_unique<juce::Image::BitmapData> (stretches[i]->source, juce::Image::BitmapData::readOnly));

    const auto toComponent = juce::AffineTransform::scale (1.0f / scale);
    const auto drawAt = [&] (const juce::Image& band, juce::Rectangle<int> part, juce::Point<int> origin)
    {
        if (!part.isEmpty())
            g.drawImageTransformed (
                band.getClippedImage (part),
                juce::AffineTransform::translation (static_cast<float> (origin.x), static_cast<float> (origin.y))
                    .followedBy (toComponent));
    };

    const auto rowBytes = static_cast<size_t> (width) * 4;
    lineBuffer.resize (rowBytes);
    const auto x0 = opaqueArea.getX();
    const auto x1 = opaqueArea.getRight();

    // Above, beside and below the opaque area, so that no band straddles its top or bottom.
    const juce::Range<int> segments[] = {
        {0, opaqueArea.getY()}, {opaqueArea.getY(), opaqueArea.getBottom()}, {opaqueArea.getBottom(), height}};

    for (size_t segment = 0; segment < 3; ++segment)
    {
        // The clip's rows within this segment; an empty intersection draws no bands.
        const auto rows = segments[segment].getIntersectionWith ({firstRow, endRow});
        const auto beside = segment == 1;

        for (auto top = rows.getStart(); top < rows.getEnd(); top += bandRows)
        {
            const auto count = juce::jmin (bandRows, rows.getEnd() - top);

            {
                // The BitmapData objects end with this block, before the band images are drawn.
                juce::Image::BitmapData argb (bandArgb, juce::Image::BitmapData::writeOnly);
                juce::Image::BitmapData rgb (bandRgb, juce::Image::BitmapData::writeOnly);

                for (int k = 0; k < count; ++k)
                {
                    if (!beside)
                    {
                        composeRow (argb.getLinePointer (k), top + k, sources);
                        continue;
                    }

                    // A row beside the opaque area is composed whole into the line buffer and then
                    // split. The opaque columns go to the RGB band, and the rest go to the ARGB
                    // band at their own columns.
                    auto* line = lineBuffer.data();
                    composeRow (line, top + k, sources);
                    copyToRgb (rgb.getLinePointer (k), line + static_cast<size_t> (x0) * 4, x1 - x0);
                    std::memcpy (argb.getLinePointer (k), line, static_cast<size_t> (x0) * 4);
                    std::memcpy (argb.getPixelPointer (x1, k), line + static_cast<size_t> (x1) * 4,
                                 static_cast<size_t> (width - x1) * 4);
                }
            }

            if (!beside)
            {
                drawAt (bandArgb, {0, 0, width, count}, {0, top});
                continue;
            }

            // Each part is drawn at its canvas position: the RGB band over the opaque area, and
            // the ARGB band's left and right stretches beside it.
            drawAt (bandRgb, {0, 0, x1 - x0, count}, {x0, top});
            drawAt (bandArgb, {0, 0, x0, count}, {0, top});
            drawAt (bandArgb, {x1, 0, width - x1, count}, {x1, top});
        }
    }
}

void TraceCanvas::compose()
{
    // composed is set first, so even an empty canvas counts as composed.
    composed = true;
    if (width < 1)
        return;

    // Row by row: the background, then every step in the order drawn, while the row is still in the cache.
    std::vector<std::unique_ptr<juce::Image::BitmapData>> sources;
    for (size_t i = 0; i < stretchesUsed; ++i)
        sources.push_back (
            std::make_unique<juce::Image::BitmapData> (stretches[i]->source, juce::Image::BitmapData::readOnly));

    if (opaqueArea.isEmpty())
    {
        // No opaque area: the whole image is the picture.
        if (!image.isValid())
            image = juce::Image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());

        // Every row is overwritten, so the image's earlier contents do not matter.
        juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
        for (int y = 0; y < height; ++y)
            composeRow (data.getLinePointer (y), y, sources);

        imageHoldsPicture = true;
    }
    else
    {
        // Each row is composed in one line and goes to its parts: the opaque area as RGB, the rest to the borders.
        makeParts();
        const auto rowBytes = static_cast<size_t> (width) * 4;
        lineBuffer.resize (rowBytes);
        auto* composedLine = lineBuffer.data();

        juce::Image::BitmapData opaque (opaqueImage, juce::Image::BitmapData::writeOnly);
        std::unique_ptr<juce::Image::BitmapData> parts[4];
        for (size_t i = 0; i < 4; ++i)
            if (borders[i].image.isValid())
                parts[i] =
                    std::make_unique<juce::Image::BitmapData> (borders[i].image, juce::Image::BitmapData::writeOnly);

        const auto x0 = opaqueArea.getX();
        const auto x1 = opaqueArea.getRight();
        const auto y0 = opaqueArea.getY();
        const auto y1 = opaqueArea.getBottom();

        for (int y = 0; y < height; ++y)
        {
            composeRow (composedLine, y, sources);

            // A row above y0 exists only when the top border has area and therefore an image, and
            // a row below y1 likewise means parts[1] exists. Those rows are copied whole into
            // their border.
            if (y < y0 || y >= y1)
            {
                const auto& part = y < y0 ? *parts[0] : *parts[1];
                std::memcpy (part.getLinePointer (y < y0 ? y : y - y1), composedLine, rowBytes);
                continue;
            }

            // For rows through the opaque area, its columns go in as RGB. The columns to the left
            // and right go to borders 2 and 3 when those exist.
            copyToRgb (opaque.getLinePointer (y - y0), composedLine + static_cast<size_t> (x0) * 4, x1 - x0);
            if (parts[2] != nullptr)
                std::memcpy (parts[2]->getLinePointer (y - y0), composedLine, static_cast<size_t> (x0) * 4);
            if (parts[3] != nullptr)
                std::memcpy (parts[3]->getLinePointer (y - y0), composedLine + static_cast<size_t> (x1) * 4,
                             static_cast<size_t> (width - x1) * 4);
        }

        // The picture is now only in the parts, so getImage must assemble the whole image from
        // them.
        imageHoldsPicture = false;
    }

    // The glow images may change before the next composition; hold on to none of them.
    for (size_t i = 0; i < stretchesUsed; ++i)
        stretches[i]->source = {};
}

void TraceCanvas::composeRow (juce::uint8* line, int y,
                              const std::vector<std::unique_ptr<juce::Image::BitmapData>>& sources)
{
    const auto rowBytes = static_cast<size_t> (width) * 4;

    // Each row starts as the background row, or transparent when there is no background.
    if (background != nullptr)
        std::memcpy (line, background->getRow (y), rowBytes);
    else
        std::memset (line, 0, rowBytes);

    for (size_t i = 0; i < steps.size(); ++i)
    {
        // A stroke composes its coverage only over the row's span, since its coverage outside the
        // span is zero.
        if (steps[i].stroke)
        {
            const auto& stroke = *strokes[steps[i].index];
            const auto span = stroke.coverage.getSpan (y);
            if (!span.isEmpty())
                blendCoverageRun (line, stroke.coverage.getRow (y), span.getStart(), span.getEnd(), stroke.colour);
            continue;
        }

        // glow gives the canvas columns x .. x + count of this row where the stretch may be
        // non-zero, with the two upsampled source rows to mix and the lower row's weight.
        const auto glow = stretchRow (*stretches[steps[i].index], *sources[steps[i].index], y);
        // A stretch followed directly by a stroke is composed together with it, and ++i below
        // consumes the stroke step.
        const auto strokeFollows = i + 1 < steps.size() && steps[i + 1].stroke;

        if (!strokeFollows)
        {
            if (glow.count > 0)
                blendMixedRun (line + static_cast<size_t> (glow.x) * 4, glow.upper, glow.lower, glow.count,
                               glow.weight);
            continue;
        }

        // A glow and the stroke drawn over it go in one pass over the glow's pixels.
        const auto& stroke = *strokes[steps[++i].index];
        const auto span = stroke.coverage.getSpan (y);
        const auto* cover = stroke.coverage.getRow (y);
        const auto glowEnd = glow.x + glow.count;

        // When the glow and the stroke's span do not overlap, each goes through its own run, which
        // gives the same pixels as the fused pass.
        if (glow.count == 0 || span.isEmpty() || span.getEnd() <= glow.x || span.getStart() >= glowEnd)
        {
            if (glow.count > 0)
                blendMixedRun (line + static_cast<size_t> (glow.x) * 4, glow.upper, glow.lower, glow.count,
                               glow.weight);
            if (!span.isEmpty())
                blendCoverageRun (line, cover, span.getStart(), span.getEnd(), stroke.colour);
            continue;
        }

        // Stroke pixels left of the glow come first, then the glow's columns with both (coverage
        // outside the span is zero there), then stroke pixels right of it. Every pixel still gets
        // the glow before the stroke.
        if (span.getStart() < glow.x)
            blendCoverageRun (line, cover, span.getStart(), glow.x, stroke.colour);

        blendGlowAndCoverageRun (line + static_cast<size_t> (glow.x) * 4, glow.upper, glow.lower, glow.weight,
                                 cover + glow.x, glow.count, stroke.colour);

        if (span.getEnd() > glowEnd)
            blendCoverageRun (line, cover, glowEnd, span.getEnd(), stroke.colour);
    }
}

TraceCanvas::GlowRun TraceCanvas::stretchRow (StretchStep& step, const juce::Image::BitmapData& src, int y)
{
    // Canvas rows outside the stretch's rows get no glow.
    if (y < step.y0 || y >= step.y1)
        return {};

    const auto srcH = src.height;
    // v is the source row of the canvas row's centre. j and wy are split off as for the columns in
    // drawStretched, with the weight belonging to row j + 1.
    const auto v = ((static_cast<float> (y) + 0.5f) / scale - step.top) * step.ky - 0.5f;
    auto j = static_cast<int> (std::floor (v));
    auto wy = juce::roundToInt ((v - static_cast<float> (j)) * 256.0f);
    if (wy >= 256)
    {
        ++j;
        wy = 0;
    }

    const auto j0 = juce::jlimit (0, srcH - 1, j);
    const auto j1 = juce::jlimit (0, srcH - 1, j + 1);
    // When both source rows (clamped to the image) are empty, the mix is zero everywhere.
    if (step.rowSpans[static_cast<size_t> (j0)].isEmpty() && step.rowSpans[static_cast<size_t> (j1)].isEmpty())
        return {};

    // Each source row is interpolated across the canvas columns once, into one of two slots; canvas rows then mix
    // the two slots of their source rows.
    const auto upsampledRow = [&] (int row, int otherRow) -> const UpsampledRow&
    {
        // The two slots cache upsampled source rows. Successive canvas rows mostly share their
        // source rows, so each source row is upsampled once while it is in use.
        for (auto& slot : step.upsampled)
            if (slot.row == row)
                return slot;

        // On a miss, the slot not holding otherRow is reused, so the pair j0, j1 is never split.
        // Only the columns the slot wrote before are cleared, which keeps every pixel outside
        // slot.columns zero.
        auto& slot = step.upsampled[0].row == otherRow ? step.upsampled[1] : step.upsampled[0];
        if (!slot.columns.isEmpty())
            std::memset (slot.pixels.data() + static_cast<size_t> (slot.columns.getStart()) * 4, 0,
                         static_cast<size_t> (slot.columns.getLength()) * 4);

        slot.row = row;
        slot.columns = {};

        // Columns whose left sample lies in [span start - 1, span end).
        if (const auto span = step.rowSpans[static_cast<size_t> (row)]; !span.isEmpty())
        {
            const auto& index = step.columnIndex;
            // Only columns whose left sample lies in [span start - 1, span end) can reach a
            // non-zero source pixel, since the right sample is the left one plus one. columnIndex
            // is sorted, so a binary search finds them.
            const auto first =
                static_cast<int> (std::lower_bound (index.begin(), index.end(), span.getStart() - 1) - index.begin());
            const auto end =
                static_cast<int> (std::lower_bound (index.begin(), index.end(), span.getEnd()) - index.begin());
            slot.columns = {first, juce::jmax (first, end)};
            upsampleRun (slot.pixels.data(), src.getLinePointer (row), step.columns.data(), first, end);
        }

        return slot;
    };

    const auto& upper = upsampledRow (j0, j1);
    const auto& lower = upsampledRow (j1, j0);
    // The union of the two rows' columns. A slot is zero outside its own columns, so reading both
    // slots across the union is exact.
    const auto range = upper.columns.isEmpty()
                           ? lower.columns
                           : (lower.columns.isEmpty() ? upper.columns : upper.columns.getUnionWith (lower.columns));
    if (range.isEmpty())
        return {};

    const auto offset = static_cast<size_t> (range.getStart()) * 4;
    // The pointers are offset into the slots' pixels, which are indexed from the stretch's first
    // column x0. The weight goes with the lower row, which is b in blendMixedRun.
    return {step.x0 + range.getStart(), range.getLength(), upper.pixels.data() + offset, lower.pixels.data() + offset,
            static_cast<juce::uint32> (wy)};
}
} // namespace ui_core
