/*
 * Paints the waveform visualizer's frame decoration: an inner shadow along the frame edges and a
 * bezel fill outside the rounded frame. Both are cached as up to four strips of physical pixels
 * around a clear centre. BezelOverlay::paint rebuilds the cache when it is invalid or the display
 * scale has moved, then draws each strip scaled back to component units. rebuildBezelCache splits
 * the layer around bezelClearArea and renders drawInnerShadow and then drawBezel into each strip,
 * 64 rows at a time.
 */
#include "ui_core/plot/WaveformVisualizer.h"
#include "ui_core/theme/StyleAlpha.h"

#include <cmath>

namespace ui_core
{
namespace
{
/** Opacity of the shadow profile at t (0 at the frame edge, 1 at its inner end): one minus smoothstep. */
float shadowProfile (float strength, float t)
{
    // The profile is strength times (1 - (3t² - 2t³)). At t = 0 it gives strength, at t = 0.5 half
    // of it, and at t = 1 zero.
    return strength * (1.0f - (3.0f - 2.0f * t) * t * t);
}

/** One edge of the inner shadow: a linear gradient from full strength at start to transparent at end. */
void fillEdgeShadow (juce::Graphics& g, juce::Rectangle<float> area, juce::Point<float> start, juce::Point<float> end,
                     juce::Colour colour, float strength)
{
    // Skips empty areas, such as an edge whose length w - 2e leaves nothing between its two
    // corners.
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return;

    // The gradient runs from full strength at start to transparent at end. Seven stops at t = 1/8
    // to 7/8 make the linear gradient follow the smoothstep curve instead of a straight ramp.
    juce::ColourGradient gradient (withStyleAlpha (colour, strength), start,
                                   colour.withAlpha (static_cast<juce::uint8> (0)), end, false);
    for (int i = 1; i <= 7; ++i)
    {
        const auto t = static_cast<float> (i) / 8.0f;
        gradient.addColour (t, withStyleAlpha (colour, shadowProfile (strength, t)));
    }

    g.setGradientFill (gradient);
    g.fillRect (area);
}

/** One corner of the inner shadow: a radial gradient whose profile runs inward from the corner arc of radius
    arcRadius over size pixels. */
void fillCornerShadow (juce::Graphics& g, juce::Rectangle<float> square, juce::Point<float> centre, float arcRadius,
                       float size, juce::Colour colour, float strength)
{
    // This is a radial gradient with position 0 at the arc centre (transparent) and position 1 on
    // the arc itself (full strength).
    juce::ColourGradient gradient (colour.withAlpha (static_cast<juce::uint8> (0)), centre,
                                   withStyleAlpha (colour, strength), centre.translated (arcRadius, 0.0f), true);

    // The profile begins size pixels inside the arc. With arcRadius 10 and size 4, innerStart is
    // 0.6 and everything nearer the centre stays transparent. When size is at least arcRadius, no
    // stop is added.
    const auto innerStart = (arcRadius - size) / arcRadius;
    if (innerStart > 0.0f)
        gradient.addColour (innerStart, colour.withAlpha (static_cast<juce::uint8> (0)));

    for (int i = 1; i <= 7; ++i)
    {
        // gi runs from 7/8 down to 1/8, measured inward from the arc. With arcRadius 10 and size
        // 4, i = 1 puts a faint stop at 0.65. Clamping to 0.001..0.999 keeps stops strictly
        // between the endpoints, even when size exceeds the radius.
        const auto gi = 1.0f - static_cast<float> (i) / 8.0f;
        const auto position = juce::jlimit (0.001f, 0.999f, 1.0f - gi * size / arcRadius);
        gradient.addColour (position, withStyleAlpha (colour, shadowProfile (strength, gi)));
    }

    g.setGradientFill (gradient);
    // The whole corner square is filled. When the radius is positive, drawInnerShadow's rounded
    // clip trims it.
    g.fillRect (square);
}
} // namespace

WaveformVisualizer::BezelOverlay::BezelOverlay (WaveformVisualizer& ownerToUse) : owner (&ownerToUse) {}

WaveformVisualizer::BezelOverlay::~BezelOverlay() = default;

void WaveformVisualizer::BezelOverlay::paint (juce::Graphics& g)
{
    const auto& st = owner->style;
    // With both parts disabled nothing is drawn, and the cache is not touched.
    if (!st.drawInnerShadow && !st.drawBezel)
        return;

    // The scale is at least 1, so strips never fall below component resolution.
    const auto scale = juce::jmax (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f);
    auto& cache = owner->bezelCache;

    // The cache is rebuilt when it is invalid or the scale moved by 0.01 or more, for example when
    // a window goes from a 1x to a 2x display. This check runs before the empty-clip test.
    if (!cache.valid || std::abs (cache.scale - scale) >= 0.01f)
        owner->rebuildBezelCache (scale);

    if (g.isClipEmpty())
        return;

    // Strips are stored in physical pixels. At scale 2, a strip at x = 200 is drawn at component x
    // = 100.
    const auto toComponent = juce::AffineTransform::scale (1.0f / cache.scale);

    for (size_t i = 0; i < 4; ++i)
    {
        // Unused strips hold default images and are skipped. When there is no clear area, only
        // strip 0 is filled.
        if (cache.strips[i].isValid())
            g.drawImageTransformed (cache.strips[i],
                                    juce::AffineTransform::translation (static_cast<float> (cache.areas[i].getX()),
                                                                        static_cast<float> (cache.areas[i].getY()))
                                        .followedBy (toComponent));
    }
}

juce::Rectangle<float> WaveformVisualizer::bezelClearArea() const
{
    // The reach is the larger of the shadow size (when enabled) and the corner radius, plus 2.
    // With shadow 12 and radius 6, a 400 x 200 frame is reduced by 14 to 372 x 172.
    const auto reach =
        juce::jmax (style.drawInnerShadow ? style.innerShadowSize : 0.0f, style.cornerRadius, 0.0f) + 2.0f;
    return frameArea.reduced (reach);
}

void WaveformVisualizer::rebuildBezelCache (float scale)
{
    // The cache is marked valid before the early return. A zero-size component therefore keeps an
    // empty but valid cache and is not rebuilt on every paint at this scale.
    bezelCache.valid = true;
    bezelCache.scale = scale;

    for (auto& strip : bezelCache.strips)
        strip = {};
    for (auto& area : bezelCache.areas)
        area = {};

    if (getWidth() < 1 || getHeight() < 1)
        return;

    // These are the layer's size in physical pixels. At scale 1.5, a 300 x 150 component gives 450
    // x 225.
    const auto w = juce::roundToInt (static_cast<float> (getWidth()) * scale);
    const auto h = juce::roundToInt (static_cast<float> (getHeight()) * scale);

    // The physical pixels that lie wholly within the clear area; the strips cover the rest.
    const auto clearArea = bezelClearArea() * scale;
    // Rounding the left and top up and the right and bottom down keeps only whole pixels inside.
    // For example, x 14.0 to 286.0 at scale 1.5 becomes 21 to 429. jlimit keeps the range in the
    // layer and cx1 at or after cx0.
    const auto cx0 = juce::jlimit (0, w, static_cast<int> (std::ceil (clearArea.getX())));
    const auto cy0 = juce::jlimit (0, h, static_cast<int> (std::ceil (clearArea.getY())));
    const auto cx1 = juce::jlimit (cx0, w, static_cast<int> (std::floor (clearArea.getRight())));
    const auto cy1 = juce::jlimit (cy0, h, static_cast<int> (std::floor (clearArea.getBottom())));

    // The top and bottom strips span the full width, and the left and right strips fill the rows
    // between them. Together they tile the layer minus the clear rectangle without overlapping.
    // Without a clear area, strip 0 covers everything.
    if (cx0 < cx1 && cy0 < cy1 && clearArea.getWidth() > 0.0f && clearArea.getHeight() > 0.0f)
    {
        bezelCache.areas[0] = {0, 0, w, cy0};
        bezelCache.areas[1] = {0, cy1, w, h - cy1};
        bezelCache.areas[2] = {0, cy0, cx0, cy1 - cy0};
        bezelCache.areas[3] = {cx1, cy0, w - cx1, cy1 - cy0};
    }
    else
    {
        bezelCache.areas[0] = {0, 0, w, h};
    }

    for (size_t i = 0; i < 4; ++i)
    {
        const auto area = bezelCache.areas[i];
        if (area.isEmpty())
            continue;

        auto& strip = bezelCache.strips[i];
        // Each strip is a transparent software ARGB image.
        strip = juce::Image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true, juce::SoftwareImageType());

        // The strip's pixels as the same pixels of one image of the whole layer, drawn a band of rows at a time so
        // that the rasteriser's tables of a side strip stay a band's height (the whole height made tables of half
        // a megabyte, new memory at every size).
        constexpr int bandRows = 64;
        for (int top = 0; top < area.getHeight(); top += bandRows)
        {
            // Each band gets a fresh context clipped to its rows. Drawing in component coordinates
            // is scaled to physical pixels and then shifted by the strip's origin.
            juce::Graphics g (strip);
            g.reduceClipRegion (0, top, area.getWidth(), juce::jmin (bandRows, area.getHeight() - top));
            g.addTransform (juce::AffineTransform::translation (static_cast<float> (-area.getX()),
                                                                static_cast<float> (-area.getY())));
            g.addTransform (juce::AffineTransform::scale (scale));

            // The shadow is drawn first, so the bezel covers it where they overlap.
            if (style.drawInnerShadow)
                drawInnerShadow (g);

            if (style.drawBezel)
                drawBezel (g);
        }
    }
}

void WaveformVisualizer::drawInnerShadow (juce::Graphics& g) const
{
    const auto x = frameArea.getX();
    const auto y = frameArea.getY();
    const auto w = frameArea.getWidth();
    const auto h = frameArea.getHeight();

    if (w <= 0.0f || h <= 0.0f)
        return;

    // Half the smaller side caps both the shadow size and the radius. A 400 x 20 frame gives half
    // = 10, so a shadow size of 12 becomes 10.
    const auto half = juce::jmin (w, h) * 0.5f;
    const auto size = juce::jmin (half, style.innerShadowSize);
    const auto strength = style.innerShadowStrength;

    // Shadows thinner than 1 pixel, or with zero strength, are not drawn.
    if (size < 1.0f || strength <= 0.0f)
        return;

    const auto c = style.backgroundColour;
    const auto radius = juce::jmax (juce::jmin (half, style.cornerRadius), 0.0f);

    // Restoring the state afterwards keeps the rounded clip from reaching drawBezel, which uses
    // the same context.
    juce::Graphics::ScopedSaveState saveState (g);

    if (radius > 0.0f)
    {
        juce::Path clip;
        clip.addRoundedRectangle (frameArea, radius);
        g.reduceClipRegion (clip);
    }

    // e is the corner square's side, and the straight edges run between the squares. With size 12
    // and radius 6, e = 12 and r = 6. A frame with square corners uses e as the arc radius.
    const auto e = juce::jmax (size, radius);
    const auto r = radius > 0.0f ? radius : e;

    // Each edge fades from full strength at the frame border to transparent size pixels inward.
    fillEdgeShadow (g, {x + e, y, w - 2.0f * e, size}, {x, y}, {x, y + size}, c, strength);
    fillEdgeShadow (g, {x + e, y + h - size, w - 2.0f * e, size}, {x, y + h}, {x, y + h - size}, c, strength);
    fillEdgeShadow (g, {x, y + e, size, h - 2.0f * e}, {x, y}, {x + size, y}, c, strength);
    fillEdgeShadow (g, {x + w - size, y + e, size, h - 2.0f * e}, {x + w, y}, {x + w - size, y}, c, strength);

    // Each corner's arc centre lies r inward from that corner on both axes.
    fillCornerShadow (g, {x, y, e, e}, {x + r, y + r}, r, size, c, strength);
    fillCornerShadow (g, {x + w - e, y, e, e}, {x + w - r, y + r}, r, size, c, strength);
    fillCornerShadow (g, {x, y + h - e, e, e}, {x + r, y + h - r}, r, size, c, strength);
    fillCornerShadow (g, {x + w - e, y + h - e, e, e}, {x + w - r, y + h - r}, r, size, c, strength);
}

void WaveformVisualizer::drawBezel (juce::Graphics& g) const
{
    if (frameArea.getWidth() <= 0.0f || frameArea.getHeight() <= 0.0f)
        return;

    juce::Path path;
    // An even-odd fill of the component rectangle plus the frame shape leaves the ring between the
    // component bounds and the frame.
    path.setUsingNonZeroWinding (false);
    path.addRectangle (0.0f, 0.0f, static_cast<float> (getWidth()), static_cast<float> (getHeight()));

    if (style.cornerRadius > 0.0f)
        path.addRoundedRectangle (frameArea, style.cornerRadius);
    else
        path.addRectangle (frameArea);

    g.setColour (style.bezelColour);
    g.fillPath (path);
}
} // namespace ui_core
