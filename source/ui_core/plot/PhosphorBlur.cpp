/*
 * Implements the stack blur for premultiplied 32-bit pixel images. Each pass slides a window of 2r
 * + 1 pixels along a line, weights them 1, 2, .., r + 1, .., 2, 1, divides by the weights' total
 * (r + 1)^2, and repeats the line's end pixels beyond its ends. The scalar path copies the image
 * into the calling thread's scratch buffers, blurs rows from one buffer into the other and columns
 * back, then writes the result back. The SSE2 path blurs in place, four rows or four columns per
 * pass, and runs each line only over the stretch that may hold non-zero pixels. StackBlurStrategy
 * chooses between them by image size.
 */
#include "ui_core/plot/PhosphorBlur.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TZ_BLUR_SSE2 1
#else
#define TZ_BLUR_SSE2 0
#endif

namespace ui_core
{
namespace
{
// Every pass limits its radius to this range first. maxStackSize sizes the fixed stack arrays the
// passes keep on the call stack, so no radius above 31 may reach them.
constexpr int minRadius = 1;
constexpr int maxRadius = 31;
constexpr int maxStackSize = 2 * maxRadius + 1;

int limitRadius (int radius)
{
    return juce::jlimit (minRadius, maxRadius, radius);
}

/** Multiplier m with (sum * m) >> 32 == sum / (r + 1)^2 for every sum up to 255 (r + 1)^2 (r <= 31):
    m = ceil(2^32 / d) overshoots 2^32 / d by less than 1, so the error stays below 255 d / 2^32 < 1 / d. */
juce::uint64 divisionMultiplier (int radius)
{
    // The weights 1 .. r + 1 .. 1 add up to (r + 1)^2. For r = 2 that is 9, and 2^32 / 9 =
    // 477218588.4, so the multiplier is 477218589. For r = 31 the divisor 1024 divides 2^32
    // exactly, giving 2^22 with no rounding up. The largest multiplier, 2^30 at r = 1, still fits
    // the 32-bit lanes of the vector path.
    const auto divisor = static_cast<juce::uint64> ((radius + 1) * (radius + 1));
    return (static_cast<juce::uint64> (1) << 32) / divisor +
           ((static_cast<juce::uint64> (1) << 32) % divisor != 0 ? 1u : 0u);
}

inline juce::uint32 divideSum (int sum, juce::uint64 multiplier)
{
    // A sum is at most 255 (r + 1)^2, and the multiplier at most 2^32 / (r + 1)^2 + 1, so the
    // product stays near 255 x 2^32, far inside 64 bits.
    return static_cast<juce::uint32> ((static_cast<juce::uint64> (static_cast<juce::uint32> (sum)) * multiplier) >> 32);
}

struct ScratchBuffers
{
    std::vector<juce::uint32> a, b;
};

// Each thread has its own pair of buffers, so blurs on different threads never share them. They
// grow to the largest image seen and are kept for later calls.
thread_local ScratchBuffers threadScratch;

// The in-place blur's copies of the lines a pass reads (four rows or four columns, and one line's result), per
// thread like the scratch buffers; they grow to the longest lines seen.
thread_local std::vector<juce::uint32> threadLineCopies;

// Where the in-place blur's rows and columns of four may hold pixels that are not zero.
struct BlurReach
{
    // rowFirst and rowEnd hold one entry per row. columnFirst and columnEnd hold one entry per
    // group of four columns, and the last group may be narrower.
    std::vector<int> rowFirst, rowEnd, columnFirst, columnEnd;
};

thread_local BlurReach threadReach;

/** The stack blur of a fixed radius; owners replace it when they need another radius. */
class StackBlurStrategy final : public PhosphorBlur
{
public:
    // The radius is stored as given; the passes limit it to 1..31 when they run.
    explicit StackBlurStrategy (int radiusToUse) : radius (radiusToUse) {}

    void apply (juce::Image& image) override
    {
        if (!image.isValid() || image.getWidth() < 1 || image.getHeight() < 1)
            return;

        // An image narrower or shorter than four pixels cannot fill the four-line vectors, so it
        // takes the scalar path.
        if (image.getWidth() < 4 || image.getHeight() < 4)
            stackBlurScalar (image, radius);
        else
            stackBlurSimd4 (image, radius);
    }

private:
    const int radius;
};

#if TZ_BLUR_SSE2
/** Four pixels widened to one vector of four 32-bit channel values each. */
struct Quad
{
    // In stackBlurFourLines, v[j] holds line j's pixel at the current position, one 32-bit lane
    // per channel byte in memory order.
    __m128i v[4];
};

// Spreads sixteen bytes (four pixels) to 32-bit lanes in two steps, bytes to 16 bits and then 16
// bits to 32 bits. Interleaving with zero leaves each lane holding one channel value in 0..255.
inline Quad widen (__m128i packed)
{
    const auto zero = _mm_setzero_si128();
    const auto lo = _mm_unpacklo_epi8 (packed, zero);
    const auto hi = _mm_unpackhi_epi8 (packed, zero);
    return {{_mm_unpacklo_epi16 (lo, zero), _mm_unpackhi_epi16 (lo, zero), _mm_unpacklo_epi16 (hi, zero),
             _mm_unpackhi_epi16 (hi, zero)}};
}

// Divides all four 32-bit lanes as divideSum does. _mm_mul_epu32 multiplies only lanes 0 and 2
// into 64-bit products, so the even lanes take their products' high halves shifted down. The odd
// lanes are shifted into the even places, multiplied, and their high halves kept in place by the
// mask. The two results are then merged.
inline __m128i divideLanes (__m128i sums, __m128i multiplier, __m128i highMask)
{
    const auto even = _mm_srli_epi64 (_mm_mul_epu32 (sums, multiplier), 32);
    const auto odd = _mm_and_si128 (_mm_mul_epu32 (_mm_srli_epi64 (sums, 32), multiplier), highMask);
    return _mm_or_si128 (even, odd);
}

/** Pixel k of line j sits at src[k * srcStride + j * srcLineStep] and goes to dst[k * dstStride + j * dstLineStep];
    contiguous lines (line steps of 1) load and store as one vector. */
template <bool contiguous> struct FourLineAccess
{
    // In the row pass, the source lines are the copies laid one after another (stride 1, line step
    // = count) and the destination lines are image rows (line step = the image's line stride). In
    // the column pass, each position is a group of four adjacent pixels in both, so the four lines
    // are contiguous.
    const juce::uint32* src;
    juce::uint32* dst;
    size_t srcStride, srcLineStep;
    size_t dstStride, dstLineStep;

    __m128i load (int k) const
    {
        const auto* p = src + static_cast<size_t> (k) * srcStride;
        if constexpr (contiguous)
            return _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p));
        else
            return _mm_setr_epi32 (static_cast<int> (p[0]), static_cast<int> (p[srcLineStep]),
                                   static_cast<int> (p[2 * srcLineStep]), static_cast<int> (p[3 * srcLineStep]));
    }

    void store (int k, __m128i packed) const
    {
        auto* p = dst + static_cast<size_t> (k) * dstStride;
        if constexpr (contiguous)
        {
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (p), packed);
        }
        else
        {
            p[0] = static_cast<juce::uint32> (_mm_cvtsi128_si32 (packed));
            p[dstLineStep] = static_cast<juce::uint32> (_mm_cvtsi128_si32 (_mm_srli_si128 (packed, 4)));
            p[2 * dstLineStep] = static_cast<juce::uint32> (_mm_cvtsi128_si32 (_mm_srli_si128 (packed, 8)));
            p[3 * dstLineStep] = static_cast<juce::uint32> (_mm_cvtsi128_si32 (_mm_srli_si128 (packed, 12)));
        }
    }
};

/** The pass of stackBlurLine over four lines at once, every line's sums held in its own vector. */
template <bool contiguous> void stackBlurFourLines (const FourLineAccess<contiguous>& lines, int n, int r, Quad* stack)
{
    const int stackSize = 2 * r + 1;
    const auto multiplier = _mm_set1_epi32 (static_cast<int> (static_cast<juce::uint32> (divisionMultiplier (r))));
    const auto highMask = _mm_set_epi32 (-1, 0, -1, 0);

    Quad sum{}, sumIn{}, sumOut{};
    for (int j = 0; j < 4; ++j)
        sum.v[j] = sumIn.v[j] = sumOut.v[j] = _mm_setzero_si128();

    const auto first = widen (lines.load (0));
    // The left side starts as r + 1 copies of the first pixel, weighted 1 .. r + 1. That gives sum
    // = first x (r + 1)(r + 2) / 2 and sumOut = first x (r + 1), and repeats the edge pixel before
    // the line's start.
    for (int i = 0; i <= r; ++i)
    {
        stack[i] = first;
        // _mm_mullo_epi16 works on 16-bit halves. Each lane's low half holds a channel of at most
        // 255 times a weight of at most 32, so at most 8160, and the high half is zero, so the
        // 32-bit lane comes out as the true product.
        const auto weight = _mm_set1_epi16 (static_cast<short> (i + 1));
        for (int j = 0; j < 4; ++j)
        {
            sum.v[j] = _mm_add_epi32 (sum.v[j], _mm_mullo_epi16 (first.v[j], weight));
            sumOut.v[j] = _mm_add_epi32 (sumOut.v[j], first.v[j]);
        }
    }

    // The right side takes pixels 1 .. r with weights r .. 1. It repeats the last pixel when the
    // line is shorter than r + 1: n = 3 with r = 4 reads pixels 1, 2, 2, 2.
    for (int i = 1; i <= r; ++i)
    {
        const auto p = widen (lines.load (std::min (i, n - 1)));
        stack[r + i] = p;
        const auto weight = _mm_set1_epi16 (static_cast<short> (r + 1 - i));
        for (int j = 0; j < 4; ++j)
        {
            sum.v[j] = _mm_add_epi32 (sum.v[j], _mm_mullo_epi16 (p.v[j], weight));
            sumIn.v[j] = _mm_add_epi32 (sumIn.v[j], p.v[j]);
        }
    }

    // sp is the stack slot of the window's centre pixel, and xp is the last pixel read into the
    // window.
    int sp = r;
    int xp = std::min (r, n - 1);

    for (int x = 0; x < n; ++x)
    {
        const auto d0 = divideLanes (sum.v[0], multiplier, highMask);
        const auto d1 = divideLanes (sum.v[1], multiplier, highMask);
        const auto d2 = divideLanes (sum.v[2], multiplier, highMask);
        const auto d3 = divideLanes (sum.v[3], multiplier, highMask);
        // Each lane's quotient is at most 255, so the saturating packs keep the values unchanged.
        // They lay line j's four channels out as the j-th pixel of the vector, which store sends
        // to line j.
        lines.store (x, _mm_packus_epi16 (_mm_packs_epi32 (d0, d1), _mm_packs_epi32 (d2, d3)));

        // start is the slot of the pixel r places left of the centre, the one leaving the window.
        // That slot then takes the incoming pixel.
        int start = sp - r;
        if (start < 0)
            start += stackSize;

        // Once xp reaches the last pixel it stays there, so the window's right side repeats the
        // line's last pixel.
        if (xp < n - 1)
            ++xp;

        const auto incoming = widen (lines.load (xp));
        auto& slot = stack[start];

        for (int j = 0; j < 4; ++j)
        {
            // The window moves by one pixel. The total loses the whole left side (sumOut), the
            // leaving pixel drops out of sumOut, the incoming pixel joins sumIn, and the total
            // gains the new right side.
            sum.v[j] = _mm_sub_epi32 (sum.v[j], sumOut.v[j]);
            sumOut.v[j] = _mm_sub_epi32 (sumOut.v[j], slot.v[j]);
            sumIn.v[j] = _mm_add_epi32 (sumIn.v[j], incoming.v[j]);
            sum.v[j] = _mm_add_epi32 (sum.v[j], sumIn.v[j]);
        }

        slot = incoming;

        if (++sp >= stackSize)
            sp = 0;

        // The pixel now at the centre moves from the right side's total to the left side's.
        const auto& leaving = stack[sp];
        for (int j = 0; j < 4; ++j)
        {
            sumOut.v[j] = _mm_add_epi32 (sumOut.v[j], leaving.v[j]);
            sumIn.v[j] = _mm_sub_epi32 (sumIn.v[j], leaving.v[j]);
        }
    }
}
#endif
} // namespace

std::unique_ptr<PhosphorBlur> makeStackBlur (int radius)
{
    return std::make_unique<StackBlurStrategy> (radius);
}

// With sigma^2 = K(K + 2) / 6, 6 sigma^2 + 1 equals (K + 1)^2, so for K of 1 and more the radius
// is K itself; lround removes the float rounding of sigma. For K = 5, sigma^2 = 35/6, 6 sigma^2 +
// 1 = 36, and the radius is 5. K = 0 gives 0, which is raised to the least radius, 1.
int stackBlurRadiusForKernel (int kernel)
{
    const auto k = static_cast<double> (kernel);
    const auto sigma = static_cast<double> (static_cast<float> (std::sqrt (k * (k + 2.0) / 6.0)));
    const auto radius = std::lround (std::sqrt (6.0 * sigma * sigma + 1.0) - 1.0);
    return static_cast<int> (std::max (radius, 1L));
}

BlurScratch getBlurScratch (int width, int height)
{
    // Negative sizes count as zero and ask for no space.
    const auto needed = static_cast<size_t> (std::max (width, 0)) * static_cast<size_t> (std::max (height, 0));
    auto& scratch = threadScratch;

    if (scratch.a.size() < needed)
        scratch.a.resize (needed);
    if (scratch.b.size() < needed)
        scratch.b.resize (needed);

    // Rows are packed tightly at width x 4 bytes, so pixel (x, y) sits at index y x width + x.
    return {scratch.a.data(), scratch.b.data(), std::max (width, 0) * 4};
}

void readImagePixels (const juce::Image& image, juce::uint32* destination, int rowBytes, int numRows)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    // Only as many bytes per row, and as many rows, as both the buffer layout and the image hold
    // are copied.
    const auto bytes = static_cast<size_t> (std::min (rowBytes, data.width * data.pixelStride));
    const auto rows = std::min (numRows, data.height);

    for (int y = 0; y < rows; ++y)
        std::memcpy (reinterpret_cast<juce::uint8*> (destination) +
                         static_cast<size_t> (y) * static_cast<size_t> (rowBytes),
                     data.getLinePointer (y), bytes);
}

void writeImagePixels (juce::Image& image, const juce::uint32* source, int rowBytes, int numRows)
{
    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    const auto bytes = static_cast<size_t> (std::min (rowBytes, data.width * data.pixelStride));
    const auto rows = std::min (numRows, data.height);

    for (int y = 0; y < rows; ++y)
        std::memcpy (data.getLinePointer (y),
                     reinterpret_cast<const juce::uint8*> (source) +
                         static_cast<size_t> (y) * static_cast<size_t> (rowBytes),
                     bytes);
}

void stackBlurLine (const juce::uint32* source, juce::uint32* destination, int count, int stride, int radius,
                    juce::uint32* stack)
{
    if (count < 1)
        return;

    // The radius is limited here too, so stack never needs more than maxStackSize entries.
    const int r = limitRadius (radius);
    const int stackSize = 2 * r + 1;
    const auto multiplier = divisionMultiplier (r);

    int sum[4] = {}, sumIn[4] = {}, sumOut[4] = {};

    const auto channel = [] (juce::uint32 p, int c) { return static_cast<int> ((p >> (8 * c)) & 0xffu); };
    // at reads pixel k of the line, stride pixels apart; destination is written with the same
    // stride.
    const auto at = [source, stride] (int k) { return source[static_cast<size_t> (k) * static_cast<size_t> (stride)]; };

    for (int i = 0; i <= r; ++i)
    {
        const auto p = at (0);
        stack[i] = p;
        for (int c = 0; c < 4; ++c)
        {
            sum[c] += channel (p, c) * (i + 1);
            sumOut[c] += channel (p, c);
        }
    }

    for (int i = 1; i <= r; ++i)
    {
        const auto p = at (std::min (i, count - 1));
        stack[r + i] = p;
        for (int c = 0; c < 4; ++c)
        {
            sum[c] += channel (p, c) * (r + 1 - i);
            sumIn[c] += channel (p, c);
        }
    }

    int sp = r;
    int xp = std::min (r, count - 1);

    for (int x = 0; x < count; ++x)
    {
        juce::uint32 out = 0;
        for (int c = 0; c < 4; ++c)
            out |= std::min (divideSum (sum[c], multiplier), static_cast<juce::uint32> (255)) << (8 * c);
        destination[static_cast<size_t> (x) * static_cast<size_t> (stride)] = out;

        int start = sp - r;
        if (start < 0)
            start += stackSize;

        if (xp < count - 1)
            ++xp;

        const auto incoming = at (xp);
        for (int c = 0; c < 4; ++c)
        {
            sum[c] -= sumOut[c];
            sumOut[c] -= channel (stack[start], c);
            sumIn[c] += channel (incoming, c);
            sum[c] += sumIn[c];
        }
        stack[start] = incoming;

        if (++sp >= stackSize)
            sp = 0;

        const auto leaving = stack[sp];
        for (int c = 0; c < 4; ++c)
        {
            sumOut[c] += channel (leaving, c);
            sumIn[c] -= channel (leaving, c);
        }
    }
}

void stackBlurScalar (juce::Image& image, int radius)
{
    if (!image.isValid() || image.getWidth() < 1 || image.getHeight() < 1)
        return;

    const int r = limitRadius (radius);
    const int w = image.getWidth();
    const int h = image.getHeight();
    const auto scratch = getBlurScratch (w, h);

    readImagePixels (image, scratch.a, scratch.rowBytes, h);

    // One stack serves every line, since each stackBlurLine call fills its first 2r + 1 slots
    // before using them.
    juce::uint32 stack[maxStackSize] = {};

    // Rows go from buffer a into b, then columns (stride w) go from b back into a, so a holds the
    // result.
    for (int y = 0; y < h; ++y)
        stackBlurLine (scratch.a + static_cast<size_t> (y) * static_cast<size_t> (w),
                       scratch.b + static_cast<size_t> (y) * static_cast<size_t> (w), w, 1, r, stack);

    for (int x = 0; x < w; ++x)
        stackBlurLine (scratch.b + x, scratch.a + x, h, w, r, stack);

    writeImagePixels (image, scratch.a, scratch.rowBytes, h);
}

void stackBlurSimd4 (juce::Image& image, int radius)
{
    if (!image.isValid() || image.getWidth() < 1 || image.getHeight() < 1)
        return;

#if TZ_BLUR_SSE2
    const int w = image.getWidth();
    const int h = image.getHeight();

    if (w < 4 || h < 4)
    {
        stackBlurScalar (image, radius);
        return;
    }

    // In place: each pass copies the lines it reads (four at a time) out of the image first, so that no copy of
    // the whole image is made. A line's blur changes nothing farther than r pixels from its pixels that are not
    // zero, so each pass runs only over that reach of its lines (a glow is mostly empty): inside the image the
    // reach's end pixels are zeros, and repeated beyond the ends as the image's own edge pixels are, they stand
    // for the zeros there, so the pixels come out as a pass over the whole line gives them.
    const int r = limitRadius (radius);
    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    // lineStep counts 32-bit pixels per image row, and row (y) steps by it.
    const auto lineStep = static_cast<size_t> (data.lineStride) / sizeof (juce::uint32);
    auto* pixels = reinterpret_cast<juce::uint32*> (data.getLinePointer (0));
    const auto longest = static_cast<size_t> (std::max (w, h));

    auto& copies = threadLineCopies;
    // Space for four copies of the longest line plus one result line for the leftover columns. It
    // only grows, and each thread has its own.
    if (copies.size() < 5 * longest)
        copies.resize (5 * longest);
    auto* lines = copies.data();
    auto* result = lines + 4 * longest;

    // Pixels [first, end) of each row that may not be zero; then of each column of four (the last one of the
    // columns left over).
    auto& reach = threadReach;
    // groups = ceil (w / 4): w = 10 gives three groups, and the last covers only columns 8 and 9.
    const auto groups = static_cast<size_t> ((w + 3) / 4);
    reach.rowFirst.assign (static_cast<size_t> (h), 0);
    reach.rowEnd.assign (static_cast<size_t> (h), 0);
    // A group starts empty (first h, end 0) until noteRows widens it.
    reach.columnFirst.assign (groups, h);
    reach.columnEnd.assign (groups, 0);

    Quad quadStack[maxStackSize];
    juce::uint32 stack[maxStackSize] = {};
    std::memset (static_cast<void*> (quadStack), 0, sizeof (quadStack));

    const auto row = [&] (int y) { return pixels + static_cast<size_t> (y) * lineStep; };
    const auto at = [] (const std::vector<int>& v, int i) { return v[static_cast<size_t> (i)]; };

    // A row's reach runs from its first to its last non-zero pixel, widened by r on each side and
    // limited to the row. An all-zero row keeps the empty range 0..0.
    for (int y = 0; y < h; ++y)
    {
        const auto* p = row (y);
        int first = 0;
        while (first < w && p[first] == 0)
            ++first;
        if (first == w)
            continue;

        int end = w;
        // This loop stops, since the row holds a non-zero pixel at first.
        while (p[end - 1] == 0)
            --end;

        reach.rowFirst[static_cast<size_t> (y)] = std::max (0, first - r);
        reach.rowEnd[static_cast<size_t> (y)] = std::min (w, end + r);
    }

    // Rows: the pixels that may not be zero after the pass, noted for the columns.
    const auto noteRows = [&] (int y0, int y1, int a, int b)
    {
        for (int y = y0; y < y1; ++y)
        {
            reach.rowFirst[static_cast<size_t> (y)] = a;
            reach.rowEnd[static_cast<size_t> (y)] = b;
        }
        // Every column group that [a, b) touches has its vertical extent widened: a = 5, b = 10
        // touches groups 1 and 2.
        for (auto g = static_cast<size_t> (a / 4); g < static_cast<size_t> ((b + 3) / 4); ++g)
        {
            reach.columnFirst[g] = std::min (reach.columnFirst[g], y0);
            reach.columnEnd[g] = std::max (reach.columnEnd[g], y1);
        }
    };

    int y = 0;
    for (; y + 4 <= h; y += 4)
    {
        // The four rows are blurred over one common stretch, the union of their reaches. Rows with
        // empty reaches add nothing to it.
        int a = w, b = 0;
        for (int j = 0; j < 4; ++j)
        {
            if (at (reach.rowFirst, y + j) < at (reach.rowEnd, y + j))
            {
                a = std::min (a, at (reach.rowFirst, y + j));
                b = std::max (b, at (reach.rowEnd, y + j));
            }
        }
        if (a >= b)
            continue;

        // The rows are first copied back to back, because the pass writes into the same image rows
        // it reads.
        const auto count = static_cast<size_t> (b - a);
        for (int j = 0; j < 4; ++j)
            std::memcpy (lines + static_cast<size_t> (j) * count, row (y + j) + a, count * sizeof (juce::uint32));
        stackBlurFourLines (FourLineAccess<false>{lines, row (y) + a, 1, count, 1, lineStep}, b - a, r, quadStack);
        // All four rows are noted with the union, which covers whatever the pass may have written
        // to each of them.
        noteRows (y, y + 4, a, b);
    }
    // When h is not a multiple of four, the one to three rows left over go through the scalar pass
    // one at a time.
    for (; y < h; ++y)
    {
        const auto a = at (reach.rowFirst, y);
        const auto b = at (reach.rowEnd, y);
        if (a >= b)
            continue;

        std::memcpy (lines, row (y) + a, static_cast<size_t> (b - a) * sizeof (juce::uint32));
        stackBlurLine (lines, row (y) + a, b - a, 1, r, stack);
        noteRows (y, y + 1, a, b);
    }

    for (int x = 0; x < w; x += 4)
    {
        const auto g = static_cast<size_t> (x / 4);
        // The column pass reaches r rows above and below the rows noted for the group.
        const auto a = std::max (0, reach.columnFirst[g] - r);
        const auto b = std::min (h, reach.columnEnd[g] + r);
        if (a >= b)
            continue;

        if (x + 4 <= w)
        {
            // For each row in reach, the group's four pixels are copied side by side, so the
            // copies form four contiguous lines.
            for (int k = a; k < b; ++k)
                std::memcpy (lines + static_cast<size_t> (k - a) * 4, row (k) + x, 4 * sizeof (juce::uint32));
            stackBlurFourLines (FourLineAccess<true>{lines, row (a) + x, 4, 1, lineStep, 1}, b - a, r, quadStack);
            continue;
        }

        // A last group narrower than four columns takes the scalar pass one column at a time. Each
        // column goes through the result line and is then written back.
        for (int column = x; column < w; ++column)
        {
            for (int k = a; k < b; ++k)
                lines[k - a] = row (k)[column];
            stackBlurLine (lines, result, b - a, 1, r, stack);
            for (int k = a; k < b; ++k)
                row (k)[column] = result[k - a];
        }
    }
#else
    stackBlurScalar (image, radius);
#endif
}
} // namespace ui_core
