/*
 * Turns XY points or time samples into pixel paths, and runs a plot component that draws them over
 * a cached background. Each paint runs in a fixed order: it rebuilds the background rows when they
 * are invalid or the physical scale changed, rebuilds the trace paths when invalidated, renders
 * the glow layers, recomposes the TraceCanvas only when a key of version counters changed, and
 * then draws the canvas. Setters only flip validity flags or bump versions and ask for a paint.
 * Repaints are throttled to vertical blanks and keep coming only while a rendered glow layer is
 * still settling.
 */
#include "ui_core/plot/WaveformVisualizer.h"
#include "ui_core/theme/StyleAlpha.h"

#include <cmath>

namespace ui_core
{
namespace
{
// Value each glow layer's settleFrames is set to after a change; paint keeps asking for frames
// while a layer that rendered still has frames left.
constexpr int settlePeriodFrames = 30;
// A vblank closer than this to the last vblank repaint is skipped with paintPending left set, so a
// later vblank repaints; at 120 Hz (about 8.3 ms apart) every other vblank repaints.
constexpr double minRepaintIntervalMs = 16.0;

juce::Rectangle<float> shrunkBy (juce::Rectangle<float> r, float amount)
{
    // Width and height are clamped at zero, so an amount over half a side gives an empty rectangle
    // rather than a negative one.
    return {r.getX() + amount, r.getY() + amount, juce::jmax (r.getWidth() - 2.0f * amount, 0.0f),
            juce::jmax (r.getHeight() - 2.0f * amount, 0.0f)};
}

float physicalScaleOf (juce::Graphics& g)
{
    // Clamped to at least 1, so the canvas and background are never composed below component
    // resolution.
    return juce::jmax (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f);
}

bool isFinite (juce::Point<double> p)
{
    return std::isfinite (p.x) && std::isfinite (p.y);
}

/** Cuts the segment a-b to the rectangle (Liang-Barsky); false when nothing of it lies inside. A cut point takes
    the edge's coordinate and interpolates the other one from the nearer end, which stays exact when the far end
    lies many orders of magnitude away. */
bool clipSegment (juce::Point<double>& a, juce::Point<double>& b, const juce::Rectangle<double>& r)
{
    // p and q follow the Liang-Barsky form for the left, right, top and bottom edges: the point at
    // t lies inside edge i when t * p[i] <= q[i].
    const auto dx = b.x - a.x;
    const auto dy = b.y - a.y;
    const double p[] = {-dx, dx, -dy, dy};
    const double q[] = {a.x - r.getX(), r.getRight() - a.x, a.y - r.getY(), r.getBottom() - a.y};
    const double edge[] = {r.getX(), r.getRight(), r.getY(), r.getBottom()};

    double t0 = 0.0, t1 = 1.0;
    int entry = -1, exit = -1;

    for (int i = 0; i < 4; ++i)
    {
        // Parallel to this edge: the segment lies wholly outside it when q is negative, else this
        // edge never cuts it.
        if (p[i] == 0.0)
        {
            if (q[i] < 0.0)
                return false;
            continue;
        }

        // Parameter where the line crosses edge i; negative p means entering, so the largest entry
        // t and smallest exit t are kept, with the edge that gave each. Example: a (-10, 5), b
        // (10, 5) and r (0, 0, 4, 10) give t0 0.5 at the left edge and t1 0.7 at the right, so the
        // segment becomes (0, 5)-(4, 5).
        const auto t = q[i] / p[i];
        if (p[i] < 0.0 && t > t0)
        {
            t0 = t;
            entry = i;
        }
        else if (p[i] > 0.0 && t < t1)
        {
            t1 = t;
            exit = i;
        }

        // Entering after leaving means the segment misses the rectangle.
        if (t0 > t1)
            return false;
    }

    // Edges 0 and 1 are vertical, so x takes the edge value and y is interpolated; an edge is only
    // recorded when its p is non-zero, so the divisor here is never zero. The clamp keeps rounding
    // from pushing the point past the rectangle.
    const auto onEdge = [&] (int i)
    {
        const auto value = edge[i];
        if (i < 2)
        {
            const auto& near = std::abs (value - a.x) <= std::abs (value - b.x) ? a : b;
            return juce::Point<double> (value,
                                        juce::jlimit (r.getY(), r.getBottom(), near.y + (value - near.x) * dy / dx));
        }
        const auto& near = std::abs (value - a.y) <= std::abs (value - b.y) ? a : b;
        return juce::Point<double> (juce::jlimit (r.getX(), r.getRight(), near.x + (value - near.y) * dx / dy), value);
    };

    // An index left at -1 means that end already lay inside (its t stayed at 0 or 1), so it is
    // kept exactly.
    const auto start = entry >= 0 ? onEdge (entry) : a;
    const auto end = exit >= 0 ? onEdge (exit) : b;
    a = start;
    b = end;
    return true;
}
} // namespace

// With on, maps 0..1 symmetrically about 0.5 on a log curve that keeps 0, 0.5 and 1 fixed and
// spreads values near the centre: 0.75 gives d 0.25 and log(8.5) / log(16) about 0.772, so about
// 0.886.
double warpAxis (double v, bool on)
{
    if (!on)
        return v;

    const auto d = v - 0.5;
    const auto sign = d >= 0.0 ? 1.0 : -1.0;
    return 0.5 + 0.5 * sign * std::log (std::abs (d) * 2.0 * 15.0 + 1.0) / std::log (16.0);
}

juce::Path buildXYTracePath (const std::vector<juce::Point<double>>& points, juce::Rectangle<float> plotArea,
                             bool warpX, bool warpY, bool dots, juce::Rectangle<float> limits)
{
    juce::Path path;
    // Three entries per point, capped at 2^24 so a huge input does not reserve an unbounded
    // buffer.
    path.preallocateSpace (static_cast<int> (juce::jmin (points.size() * 3 + 3, static_cast<size_t> (1) << 24)));

    const auto px = static_cast<double> (plotArea.getX());
    const auto py = static_cast<double> (plotArea.getY());
    const auto pw = static_cast<double> (plotArea.getWidth());
    const auto ph = static_cast<double> (plotArea.getHeight());
    const auto bounds = limits.toDouble();

    // Positions in double; a point's float position is taken only once it is known to lie within the limits.
    const auto map = [&] (juce::Point<double> p) -> juce::Point<double> {
        // x -1..1 spans the plot's left to right edge, y 1 is the top, since pixel y grows
        // downward; warping is applied in the 0..1 domain.
        return {warpAxis ((p.x + 1.0) * 0.5, warpX) * pw + px, (1.0 - warpAxis ((p.y + 1.0) * 0.5, warpY)) * ph + py};
    };

    const auto toFloat = [] (juce::Point<double> p)
    { return juce::Point<float> (static_cast<float> (p.x), static_cast<float> (p.y)); };

    // Each dot is a subpath 0.01 pixels long, so a stroke with round caps draws it as a disc;
    // points outside the limits or non-finite are dropped.
    if (dots)
    {
        for (const auto& point : points)
        {
            const auto p = map (point);
            if (!isFinite (p) || !bounds.contains (p))
                continue;

            const auto f = toFloat (p);
            path.startNewSubPath (f);
            path.lineTo (f.x + 0.01f, f.y);
        }
        return path;
    }

    bool havePrevious = false;
    juce::Point<double> previous;

    for (const auto& point : points)
    {
        const auto p = map (point);

        // A non-finite point breaks the line: the next finite point starts over as a first point.
        if (!isFinite (p))
        {
            havePrevious = false;
            continue;
        }

        // A first point outside the limits starts no subpath but is remembered, so the segment to
        // the next point can still be clipped into the limits.
        if (!havePrevious)
        {
            if (bounds.contains (p))
                path.startNewSubPath (toFloat (p));
            previous = p;
            havePrevious = true;
            continue;
        }

        // Only the previous point's inside test decides between continuing and starting: when it
        // was inside, clipSegment leaves a unchanged and the line simply goes on to the clipped
        // end.
        const auto previousInside = bounds.contains (previous);

        if (previousInside && bounds.contains (p))
        {
            path.lineTo (toFloat (p));
        }
        else
        {
            auto a = previous;
            auto b = p;

            if (clipSegment (a, b, bounds))
            {
                // The segment enters from outside, so the line restarts at the entry point rather
                // than joining whatever subpath ended earlier.
                if (!previousInside)
                    path.startNewSubPath (toFloat (a));
                path.lineTo (toFloat (b));
            }
        }

        // Updated even when outside, so the next segment can be clipped from this point.
        previous = p;
    }

    return path;
}

// Samples are spread evenly across the plot width, and a value of 1 reaches the top edge; values
// are clamped to -1..1 and NaN lifts the pen. Fewer than two samples give an empty path.
juce::Path buildTimeTracePath (const std::vector<float>& samples, juce::Rectangle<float> plotArea)
{
    juce::Path path;
    const auto n = static_cast<int> (samples.size());
    if (n < 2)
        return path;

    const auto x = plotArea.getX();
    const auto w = plotArea.getWidth();
    const auto half = plotArea.getHeight() * 0.5f;
    const auto centre = plotArea.getY() + half;
    // Keeps about four points per pixel of width at most: 10000 samples over 500 pixels give
    // divisor 2000 and step 5, so indices 0, 5, ..., 9995.
    const auto divisor = juce::jmax (static_cast<int> (w * 4.0f), 2);
    const auto step = juce::jmax (n / divisor, 1);

    // Three entries per point, plus room for the final sample added after the stride.
    path.preallocateSpace (3 * (n / step + 2));

    bool penDown = false;
    const auto addPoint = [&] (float px, float v)
    {
        if (std::isnan (v))
        {
            penDown = false;
            return;
        }

        const auto py = centre - juce::jlimit (-1.0f, 1.0f, v) * half;
        if (penDown)
            path.lineTo (px, py);
        else
            path.startNewSubPath (px, py);
        penDown = true;
    };

    for (int i = 0; i < n; i += step)
        addPoint (static_cast<float> (i) / static_cast<float> (n - 1) * w + x, samples[static_cast<size_t> (i)]);

    // The stride did not land on the last sample (9999 % 5 is 4 in the example), so it is added at
    // the right edge to span the full width.
    if ((n - 1) % step != 0)
        addPoint (w + x, samples[static_cast<size_t> (n - 1)]);

    return path;
}

//==============================================================================
bool WaveformVisualizer::Style::operator== (const Style& o) const
{
    // Colours compare by their packed ARGB value.
    const auto same = [] (juce::Colour a, juce::Colour b) { return a.getARGB() == b.getARGB(); };

    // setStyle relies on this to skip unchanged styles, so a Style field left out of this
    // comparison will not invalidate the caches when only it changes.
    return same (backgroundColour, o.backgroundColour) && same (traceColour, o.traceColour) &&
           traceThickness == o.traceThickness && glowEnabled == o.glowEnabled && glowIntensity == o.glowIntensity &&
           glowSpreadScale == o.glowSpreadScale && glowSpread == o.glowSpread && spillOpacity == o.spillOpacity &&
           spillBlurScale == o.spillBlurScale && spillMarginTop == o.spillMarginTop &&
           spillMarginBottom == o.spillMarginBottom && spillMarginSide == o.spillMarginSide &&
           spillEdgeFade == o.spillEdgeFade && same (coreColour, o.coreColour) && coreThickness == o.coreThickness &&
           same (secondaryTraceColour, o.secondaryTraceColour) && same (secondaryCoreColour, o.secondaryCoreColour) &&
           secondaryThickness == o.secondaryThickness && secondaryAlpha == o.secondaryAlpha &&
           same (gridColour, o.gridColour) && gridLineThickness == o.gridLineThickness && showGrid == o.showGrid &&
           gridDivisions == o.gridDivisions && marginLeft == o.marginLeft && marginRight == o.marginRight &&
           marginTop == o.marginTop && marginBottom == o.marginBottom && showGraticule == o.showGraticule &&
           same (graticuleMinorColour, o.graticuleMinorColour) && graticuleMinorAlpha == o.graticuleMinorAlpha &&
           graticuleMajorEvery == o.graticuleMajorEvery && same (graticuleMajorColour, o.graticuleMajorColour) &&
           graticuleMajorAlpha == o.graticuleMajorAlpha && same (graticuleCentreColour, o.graticuleCentreColour) &&
           graticuleCentreAlpha == o.graticuleCentreAlpha && same (borderColour, o.borderColour) &&
           borderAlpha == o.borderAlpha && borderThickness == o.borderThickness && cornerRadius == o.cornerRadius &&
           drawBezel == o.drawBezel && same (bezelColour, o.bezelColour) && drawInnerShadow == o.drawInnerShadow &&
           innerShadowSize == o.innerShadowSize && innerShadowStrength == o.innerShadowStrength && warpX == o.warpX &&
           warpY == o.warpY;
}

//==============================================================================
WaveformVisualizer::WaveformVisualizer()
    : glowLayerMain (std::make_unique<GlowLayer>()), glowLayerSecond (std::make_unique<GlowLayer>())
{
    // The overlay spans the component, passes clicks through and stays above other children.
    bezelOverlay.setInterceptsMouseClicks (false, false);
    bezelOverlay.setAlwaysOnTop (true);
    addAndMakeVisible (bezelOverlay);
    updateLayout();
}

WaveformVisualizer::~WaveformVisualizer() = default;

void WaveformVisualizer::setStyle (const Style& newStyle)
{
    // A style change invalidates every cache: styleVersion enters the canvas key, and updateLayout
    // also invalidates the paths.
    if (newStyle == style)
        return;

    style = newStyle;
    ++styleVersion;
    updateLayout();
    backgroundCache.valid = false;
    bezelCache.valid = false;
    restartGlowSettling();
    requestPaint();
    contentChanged();
}

void WaveformVisualizer::setXYPoints (const std::vector<juce::Point<double>>& points)
{
    // Switches to the XY view; time traces stay stored but are no longer drawn.
    xyPoints = points;
    useXY = true;
    timeView = false;
    tracePathsValid = false;
    restartGlowSettling();
    requestPaint();
    contentChanged();
}

void WaveformVisualizer::clearTimeTraces()
{
    timeSamplesA.clear();
    timeSamplesB.clear();
    timeView = false;
    // Paths are cleared here too, and updateTracePaths leaves them empty while timeView is false
    // and no XY points are set.
    mainTracePath.clear();
    secondTracePath.clear();
    tracePathsValid = false;
    restartGlowSettling();
    requestPaint();
    contentChanged();
}

void WaveformVisualizer::setTimeTraces (const std::vector<float>& a, const std::vector<float>& b)
{
    timeSamplesA = a;
    timeSamplesB = b;
    timeView = true;
    tracePathsValid = false;
    restartGlowSettling();
    requestPaint();
    contentChanged();
}

void WaveformVisualizer::setGraticuleOpacity (float factor)
{
    // Only the background depends on this factor, so the paths stay valid; repaint is called
    // directly, bypassing the vblank throttle.
    if (factor == graticuleOpacity)
        return;

    graticuleOpacity = factor;
    backgroundCache.valid = false;
    repaint();
}

void WaveformVisualizer::setDotMode (bool on)
{
    if (on == dotMode)
        return;

    dotMode = on;
    tracePathsValid = false;
    // Both glow layers are reset here as well as rebuilding the path, since the traced shape
    // changes between lines and dots.
    glowLayerMain->reset();
    glowLayerSecond->reset();
    restartGlowSettling();
    requestPaint();
    contentChanged();
}

void WaveformVisualizer::restartGlowSettling()
{
    // Sets both layers, whichever are in use; paint only counts the layers that rendered.
    glowLayerMain->settleFrames = settlePeriodFrames;
    glowLayerSecond->settleFrames = settlePeriodFrames;
}

void WaveformVisualizer::contentChanged()
{
    // Called after any change of shown data or style, not for graticule opacity.
    if (onContentChanged)
        onContentChanged();
}

//==============================================================================
void WaveformVisualizer::updateLayout()
{
    // Frame is the bounds minus the margins; the plot is inset by the corner radius, limited to
    // half the frame's smaller side. A 200 x 100 frame with radius 8 gives a 184 x 84 plot; with
    // radius 80 the inset is 50 and the plot is 100 x 0.
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());

    frameArea = {style.marginLeft, style.marginTop, w - style.marginLeft - style.marginRight,
                 h - style.marginTop - style.marginBottom};

    const auto inset = juce::jmin (juce::jmin (frameArea.getWidth(), frameArea.getHeight()) * 0.5f,
                                   juce::jmax (style.cornerRadius, 0.0f));

    plotArea = {frameArea.getX() + inset, frameArea.getY() + inset,
                juce::jmax (frameArea.getWidth() - 2.0f * inset, 0.0f),
                juce::jmax (frameArea.getHeight() - 2.0f * inset, 0.0f)};

    // Paths are in pixels of plotArea, so any layout change needs them rebuilt.
    tracePathsValid = false;
}

void WaveformVisualizer::resized()
{
    updateLayout();
    bezelOverlay.setBounds (0, 0, getWidth(), getHeight());
    // The background is sized from the component, so a resize invalidates it.
    backgroundCache.valid = false;
    bezelCache.valid = false;
}

//==============================================================================
void WaveformVisualizer::requestPaint()
{
    // The attachment is made once and left in place; later vblanks do nothing until paintPending
    // is set again.
    paintPending = true;

    if (vblank.isEmpty())
        vblank = juce::VBlankAttachment (this, [this] { handleVBlank(); });
}

void WaveformVisualizer::handleVBlank()
{
    if (!paintPending)
        return;

    const auto now = juce::Time::getMillisecondCounterHiRes();
    if (now - lastVBlankRepaintMs < minRepaintIntervalMs)
        return;

    lastVBlankRepaintMs = now;
    paintPending = false;
    // repaint only schedules a paint; onRepainted runs right after that request.
    repaint();

    if (onRepainted)
        onRepainted();
}

//==============================================================================
void WaveformVisualizer::paint (juce::Graphics& g)
{
    const auto scale = physicalScaleOf (g);

    // A scale change of at least 0.01, such as moving to a display with another density, rebuilds
    // the background at the new physical resolution.
    if (!backgroundCache.valid || std::abs (backgroundCache.scale - scale) >= 0.01f)
        rebuildBackgroundCache (scale);

    updateTracePaths();
    renderGlowLayers();

    // When none of these versions or the scale changed, the canvas already holds this picture and
    // only drawTo runs.
    const CanvasKey key{
        backgroundVersion,    pathsVersion, styleVersion, glowLayerMain->imageVersion, glowLayerSecond->imageVersion,
        backgroundCache.scale};
    if (!(key == canvasKey))
    {
        composeTraces (backgroundCache.scale);
        canvasKey = key;
    }

    traceCanvas.drawTo (g);

    // Only a layer that rendered in this paint counts down, so only such a layer keeps the repaints going:
    // once the glow has settled (or when nothing glows at all) the plot stops repainting itself.
    const auto stillSettling = (glowLayerRendered[0] && glowLayerMain->settleFrames > 0) ||
                               (glowLayerRendered[1] && glowLayerSecond->settleFrames > 0);

    // With glow off, nothing keeps the repaints going after the one requested by a change.
    if (style.glowEnabled && stillSettling)
        requestPaint();
}

void WaveformVisualizer::updateTracePaths()
{
    if (tracePathsValid)
        return;

    tracePathsValid = true;
    ++pathsVersion;
    mainTracePath.clear();
    secondTracePath.clear();

    // Trace paths are clipped to the component's bounds widened by traceLimitMargin, so points far
    // off the plot cannot make huge float coordinates.
    const auto limits = getLocalBounds().toFloat().expanded (traceLimitMargin);

    // pathsVersion has already been bumped, so an invalid sample set still leaves the canvas key
    // changed and the traces drawn empty.
    if (timeView)
    {
        // The time view needs both traces with the same length and at least two samples each; the
        // same test appears in renderGlowLayers and composeTraces.
        if (timeSamplesA.size() <= 1 || timeSamplesB.size() != timeSamplesA.size())
            return;

        secondTracePath = buildTimeTracePath (timeSamplesB, plotArea);
        mainTracePath = buildTimeTracePath (timeSamplesA, plotArea);
        return;
    }

    if (!useXY || xyPoints.size() < 2)
        return;

    mainTracePath = buildXYTracePath (xyPoints, plotArea, style.warpX, style.warpY, dotMode, limits);
}

bool WaveformVisualizer::renderGlowLayer (GlowLayer& layer, const juce::Path& path, juce::Colour colour,
                                          float thickness, float alpha)
{
    // A change of thickness or spread restarts settling; a colour or alpha change alone does not.
    if (layer.thickness != thickness || layer.spread != style.glowSpread || layer.spreadScale != style.glowSpreadScale)
        layer.settleFrames = settlePeriodFrames;

    layer.colour = colour;
    layer.thickness = thickness;
    layer.intensity = style.glowIntensity;
    layer.spread = style.glowSpread;
    layer.spreadScale = style.glowSpreadScale;
    layer.alpha = alpha;

    // The result is recorded by renderGlowLayers in glowLayerRendered, which decides whether paint
    // keeps requesting frames.
    return layer.render (path, plotArea);
}

void WaveformVisualizer::renderGlowLayers()
{
    // Cleared first, so a layer not rendered this paint cannot keep the repaints going.
    glowLayerRendered[0] = glowLayerRendered[1] = false;

    if (!style.glowEnabled)
        return;

    if (timeView)
    {
        // Same test as updateTracePaths, so layers only render when their paths were built.
        if (timeSamplesA.size() <= 1 || timeSamplesB.size() != timeSamplesA.size())
            return;

        glowLayerRendered[1] = renderGlowLayer (*glowLayerSecond, secondTracePath, style.secondaryTraceColour,
                                                style.secondaryThickness, style.secondaryAlpha);
        glowLayerRendered[0] =
            renderGlowLayer (*glowLayerMain, mainTracePath, style.traceColour, style.traceThickness, 1.0f);
        return;
    }

    if (useXY && xyPoints.size() >= 2)
        glowLayerRendered[0] =
            renderGlowLayer (*glowLayerMain, mainTracePath, style.traceColour, style.traceThickness, 1.0f);
}

void WaveformVisualizer::composeTrace (GlowLayer& layer, const juce::Path& path, juce::Colour colour, float thickness,
                                       juce::Colour coreColour, float coreThickness)
{
    if (path.isEmpty())
        return;

    // With glow on, the glow image goes down first and the core stroke over it; the plain trace
    // colour and thickness are only used without glow.
    if (style.glowEnabled)
    {
        layer.drawTo (traceCanvas);
        traceCanvas.strokePath (path, coreThickness, coreColour);
    }
    else
    {
        traceCanvas.strokePath (path, thickness, colour);
    }
}

void WaveformVisualizer::composeTraces (float scale)
{
    // The size uses the same rounding as rebuildBackgroundCache, so at an equal scale it matches
    // the background width.
    traceCanvas.begin (backgroundCache.rows, juce::roundToInt (static_cast<float> (getWidth()) * scale),
                       juce::roundToInt (static_cast<float> (getHeight()) * scale), scale);

    if (timeView)
    {
        if (timeSamplesA.size() <= 1 || timeSamplesB.size() != timeSamplesA.size())
            return;

        // The secondary trace is composed first so the main trace lies on top; its core reuses the
        // secondary thickness, and both colours take secondaryAlpha.
        composeTrace (*glowLayerSecond, secondTracePath,
                      withStyleAlpha (style.secondaryTraceColour, style.secondaryAlpha), style.secondaryThickness,
                      withStyleAlpha (style.secondaryCoreColour, style.secondaryAlpha), style.secondaryThickness);
        composeTrace (*glowLayerMain, mainTracePath, style.traceColour, style.traceThickness, style.coreColour,
                      style.coreThickness);
        return;
    }

    if (useXY && xyPoints.size() >= 2)
        composeTrace (*glowLayerMain, mainTracePath, style.traceColour, style.traceThickness, style.coreColour,
                      style.coreThickness);
}

//==============================================================================
void WaveformVisualizer::rebuildBackgroundCache (float scale)
{
    // The version bump changes the canvas key, so the next paint recomposes.
    ++backgroundVersion;
    backgroundCache.valid = true;
    backgroundCache.scale = scale;

    if (getWidth() < 1 || getHeight() < 1)
    {
        // A component with no area keeps a zero-width background.
        backgroundCache.rows.reset (0);
        return;
    }

    const auto w = juce::roundToInt (static_cast<float> (getWidth()) * scale);
    const auto h = juce::roundToInt (static_cast<float> (getHeight()) * scale);
    backgroundCache.rows.reset (w);

    // Drawn a band of rows at a time, each band in the whole layer's own pixel coordinates, so that no image of
    // the whole layer is ever made.
    constexpr int bandRows = 64;
    // One band image of at most 64 rows is reused: translating by -top before scaling puts
    // component coordinates at physical rows top onwards. A height of 150 gives bands at 0, 64 and
    // 128, the last adding 22 rows.
    juce::Image band (juce::Image::ARGB, w, juce::jmin (bandRows, h), false, juce::SoftwareImageType());

    for (int top = 0; top < h; top += bandRows)
    {
        // The band is reused, so the previous band's pixels must be cleared before drawing.
        band.clear (band.getBounds());
        {
            juce::Graphics g (band);
            g.addTransform (juce::AffineTransform::translation (0.0f, static_cast<float> (-top)));
            g.addTransform (juce::AffineTransform::scale (scale));
            drawBackground (g);
        }

        // Only the rows below h are added, which matters for the last, partial band.
        backgroundCache.rows.addRows (juce::Image::BitmapData (band, juce::Image::BitmapData::readOnly),
                                      juce::jmin (bandRows, h - top));
    }
}

void WaveformVisualizer::drawBackground (juce::Graphics& g) const
{
    g.setColour (style.backgroundColour);
    // The background fill covers the frame, not the whole component, so margins stay transparent.
    if (style.cornerRadius > 0.0f)
        g.fillRoundedRectangle (frameArea, style.cornerRadius);
    else
        g.fillRect (frameArea);

    if (style.showGrid)
        drawGrid (g);

    if (style.showGraticule)
        drawGraticule (g);
}

void WaveformVisualizer::drawGrid (juce::Graphics& g) const
{
    g.setColour (style.gridColour);

    // A grid needs at least one division; with none only the outline is drawn.
    if (style.gridDivisions >= 1)
    {
        juce::Graphics::ScopedSaveState saveState (g);

        if (style.cornerRadius > 0.0f)
        {
            juce::Path clip;
            clip.addRoundedRectangle (frameArea, style.cornerRadius);
            g.reduceClipRegion (clip);
        }

        // Lines run the frame's full width and height but are spaced over the plot area: d
        // divisions give d + 1 lines each way, clipped to the rounded frame.
        const auto divisions = static_cast<float> (style.gridDivisions);

        for (int i = 0; i <= style.gridDivisions; ++i)
        {
            const auto y = plotArea.getY() + static_cast<float> (i) * plotArea.getHeight() / divisions;
            g.drawLine (frameArea.getX(), y, frameArea.getRight(), y, style.gridLineThickness);
        }

        for (int i = 0; i <= style.gridDivisions; ++i)
        {
            const auto x = plotArea.getX() + static_cast<float> (i) * plotArea.getWidth() / divisions;
            g.drawLine (x, frameArea.getY(), x, frameArea.getBottom(), style.gridLineThickness);
        }
    }

    const auto t = style.gridLineThickness;

    if (style.cornerRadius <= 0.0f)
        g.drawRect (frameArea, t);
    else
        g.drawRoundedRectangle (shrunkBy (frameArea, t * 0.5f), juce::jmax (style.cornerRadius - t * 0.5f, 0.0f), t);
}

void WaveformVisualizer::drawGraticule (juce::Graphics& g) const
{
    {
        juce::Graphics::ScopedSaveState saveState (g);

        if (style.cornerRadius > 0.0f)
        {
            juce::Path clip;
            clip.addRoundedRectangle (frameArea, style.cornerRadius);
            g.reduceClipRegion (clip);
        }

        // The centre line (c near 0.5) wins; otherwise a line is major every graticuleMajorEvery
        // steps counted from the centre by k, else minor. Alpha is scaled by graticuleOpacity and
        // capped at 1.
        const auto lineColour = [this] (double c, int k)
        {
            float alpha;
            juce::Colour colour;

            if (std::abs (c - 0.5) < 0.001)
            {
                colour = style.graticuleCentreColour;
                alpha = style.graticuleCentreAlpha;
            }
            else if (style.graticuleMajorEvery >= 1 && std::abs (k) >= 1 &&
                     std::abs (k) % style.graticuleMajorEvery == 0)
            {
                colour = style.graticuleMajorColour;
                alpha = style.graticuleMajorAlpha;
            }
            else
            {
                colour = style.graticuleMinorColour;
                alpha = style.graticuleMinorAlpha;
            }

            return withStyleAlpha (colour, juce::jmin (alpha * graticuleOpacity, 1.0f));
        };

        const auto drawLines = [&] (bool vertical)
        {
            auto c = 0.0;
            // k starts at minus the steps from 0 to the centre, so it reaches 0 at c 0.5. With
            // step 0.1 and major every 2, the major lines fall at 0.1, 0.3, 0.7 and 0.9.
            auto k = -static_cast<int> (std::round (0.5 / graticuleStep));

            // At most 100 lines per direction; the lines at 0 and 1 are skipped because the border
            // is drawn there afterwards.
            for (int drawn = 0; c <= 1.0 && drawn < 100; c += graticuleStep, ++k)
            {
                if (std::abs (c) < 0.001 || std::abs (c - 1.0) < 0.001)
                    continue;

                g.setColour (lineColour (c, k));

                if (vertical)
                {
                    // Positions are warped like the traces and truncated to whole pixels, so each
                    // one-pixel fillRect stays crisp.
                    const auto x = static_cast<float> (static_cast<int> (
                        static_cast<float> (warpAxis (c, style.warpX)) * plotArea.getWidth() + plotArea.getX()));
                    if (frameArea.getHeight() > 0.0f)
                        g.fillRect (juce::Rectangle<float> (x, frameArea.getY(), 1.0f, frameArea.getHeight()));
                }
                else
                {
                    const auto y = static_cast<float> (static_cast<int> (
                        (1.0f - static_cast<float> (warpAxis (c, style.warpY))) * plotArea.getHeight() +
                        plotArea.getY()));
                    if (frameArea.getWidth() > 0.0f)
                        g.fillRect (juce::Rectangle<float> (frameArea.getX(), y, frameArea.getWidth(), 1.0f));
                }

                ++drawn;
            }
        };

        drawLines (true);
        drawLines (false);
    }

    // The border is drawn after the clip state is restored, and its alpha also follows
    // graticuleOpacity.
    const auto t = style.borderThickness;
    g.setColour (withStyleAlpha (style.borderColour, juce::jmin (graticuleOpacity * style.borderAlpha, 1.0f)));
    g.drawRoundedRectangle (shrunkBy (frameArea, t * 0.5f),
                            juce::jmax (juce::jmax (style.cornerRadius, 0.0f) - t * 0.5f, 0.0f), t);
}

//==============================================================================
void WaveformVisualizer::mouseMove (const juce::MouseEvent& e)
{
    // Each mouse handler forwards the event with its own name, only when a callback is set.
    if (onMouseEvent)
        onMouseEvent (e, "mouseMove");
}

void WaveformVisualizer::mouseExit (const juce::MouseEvent& e)
{
    if (onMouseEvent)
        onMouseEvent (e, "mouseExit");
}

void WaveformVisualizer::mouseDown (const juce::MouseEvent& e)
{
    if (onMouseEvent)
        onMouseEvent (e, "mouseDown");
}

void WaveformVisualizer::mouseDrag (const juce::MouseEvent& e)
{
    if (onMouseEvent)
        onMouseEvent (e, "mouseDrag");
}

void WaveformVisualizer::mouseUp (const juce::MouseEvent& e)
{
    if (onMouseEvent)
        onMouseEvent (e, "mouseUp");
}

void WaveformVisualizer::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (onMouseEvent)
        onMouseEvent (e, "mouseDoubleClick");
}
} // namespace ui_core
