/*
 * Paints the main trace's glow where it spills outside a WaveformVisualizer's frame, as a
 * component that lets clicks through. setVisualizer hooks a component listener and two callbacks:
 * onContentChanged recomputes the bounds and onRepainted requests a throttled refresh. paint
 * renders at quarter resolution (stroke, stack blur, gain, edge fade) and draws the result
 * stretched, clipped to exclude the rounded frame. needsRender, set by resize, move or a new
 * image, and refreshRequested decide when renderSpill runs again.
 */
#include "ui_core/plot/GlowSpillOverlay.h"

#include <cmath>

namespace ui_core
{
float spillStrokeWidth (float intensity, float thickness)
{
    // There is a floor of 4. Intensity 0.05 with thickness 2 gives 1.68, which is raised to 4.
    const auto a = juce::jmax (intensity, 0.01f);
    return juce::jmax (4.0f, (a * 0.8f + 0.8f) * thickness);
}

int spillBlurKernel (float thickness, float blurScale)
{
    // The kernel is thickness x blurScale / 2, limited to 2..31. Thickness 2 with scale 4 gives 4.
    return juce::jlimit (2, 31, static_cast<int> (std::floor (thickness * 2.0f * blurScale * 0.25f + 0.001f)));
}

float spillGain (int kernel, float strokeWidth)
{
    // The gain is (K + 1) / max(0.5, width / 4), limited to 1..16. K = 4 with width 4 gives 5 / 1
    // = 5.
    return juce::jlimit (1.0f, 16.0f, static_cast<float> (kernel + 1) / juce::jmax (0.5f, strokeWidth * 0.25f));
}

juce::Rectangle<int> spillOverlayBounds (juce::Rectangle<float> frameInParent, float marginTop, float marginBottom,
                                         float marginSide, int parentWidth, int parentHeight)
{
    if (frameInParent.getWidth() <= 0.0f || frameInParent.getHeight() <= 0.0f)
        return {};

    // The frame grows by the margins and is clipped to the parent. A frame at x 10..310 with a
    // side margin of 20 in a parent 300 wide gives 0..300.
    const auto left = juce::jmax (0.0f, frameInParent.getX() - marginSide);
    const auto right = juce::jmin (static_cast<float> (parentWidth), frameInParent.getRight() + marginSide);
    const auto top = juce::jmax (0.0f, frameInParent.getY() - marginTop);
    const auto bottom = juce::jmin (static_cast<float> (parentHeight), frameInParent.getBottom() + marginBottom);

    juce::Rectangle<float> bounds;
    // If clipping leaves a negative size, the bounds stay empty.
    if (right - left >= 0.0f && bottom - top >= 0.0f)
        bounds = {left, top, right - left, bottom - top};

    return bounds.getSmallestIntegerContainer();
}

void applyImageGain (juce::Image& image, float gain)
{
    // A gain of 1 or less, or NaN, leaves the image unchanged.
    if (!image.isValid() || !(gain > 1.0f))
        return;

    // The gain is applied as 8.8 fixed point to every byte, alpha included. Gain 5 gives m = 1280,
    // so a byte of 40 becomes 200, and 60 is capped at 255.
    const auto m = static_cast<juce::uint32> (juce::roundToInt (gain * 256.0f));
    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);

    for (int y = 0; y < data.height; ++y)
    {
        auto* p = data.getLinePointer (y);
        for (int i = 0, n = data.width * data.pixelStride; i < n; ++i)
            p[i] = static_cast<juce::uint8> (juce::jmin ((p[i] * m) >> 8, static_cast<juce::uint32> (255)));
    }
}

void fadeImageEdges (juce::Image& image, int n)
{
    if (!image.isValid())
        return;

    const auto w = image.getWidth();
    const auto h = image.getHeight();
    // The fade is at most half of each dimension.
    const auto count = juce::jmin (n, w / 2, h / 2);
    if (count <= 0)
        return;

    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    const auto scale = [&data] (int x, int y, float f)
    { reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, y))->multiplyAlpha (f); };

    for (int i = 0; i < count; ++i)
    {
        // f is smoothstep of (i + 0.5) / count. With count 4, i = 0 gives about 0.043 and i = 3
        // about 0.957.
        const auto t = juce::jlimit (0.0f, 1.0f, (static_cast<float> (i) + 0.5f) / static_cast<float> (count));
        const auto f = t * t * (3.0f - 2.0f * t);

        // Pixels in the corners are hit by both the row pass and the column pass, so they get the
        // product of both factors.
        for (int x = 0; x < w; ++x)
        {
            scale (x, i, f);
            scale (x, h - 1 - i, f);
        }

        for (int y = 0; y < h; ++y)
        {
            scale (i, y, f);
            scale (w - 1 - i, y, f);
        }
    }
}

//==============================================================================
GlowSpillOverlay::GlowSpillOverlay()
{
    // Mouse clicks pass through to the components beneath.
    setInterceptsMouseClicks (false, false);
}

GlowSpillOverlay::~GlowSpillOverlay()
{
    // Detaching first clears the visualizer's callbacks, which capture this.
    detachVisualizer();
    blur.reset();
    image = {};
}

void GlowSpillOverlay::setVisualizer (WaveformVisualizer* v)
{
    // Setting the same visualizer again does nothing, so listener and callbacks are not registered
    // twice.
    if (v == visualizer)
        return;

    detachVisualizer();
    visualizer = v;

    if (visualizer != nullptr)
    {
        visualizer->addComponentListener (this);
        // Both callbacks capture this, and detachVisualizer and the destructor clear them.
        visualizer->onContentChanged = [this] { updateBounds(); };
        visualizer->onRepainted = [this] { refresh(); };
    }

    updateBounds();
    repaint();
}

void GlowSpillOverlay::detachVisualizer()
{
    if (visualizer == nullptr)
        return;

    visualizer->removeComponentListener (this);
    visualizer->onContentChanged = nullptr;
    visualizer->onRepainted = nullptr;
    visualizer = nullptr;
}

void GlowSpillOverlay::updateBounds()
{
    auto* parent = getParentComponent();
    // The bounds need both a parent and a visualizer; without either they stay as they were.
    if (parent == nullptr || visualizer == nullptr)
        return;

    const auto& st = visualizer->getStyle();
    const auto frame = visualizer->getFrameArea();

    if (frame.getWidth() <= 0.0f || frame.getHeight() <= 0.0f)
    {
        // An empty frame shrinks the overlay to nothing.
        setBounds (0, 0, 0, 0);
        return;
    }

    // The frame is mapped into parent coordinates, and the parent size passed on is limited by
    // cutSize.
    setBounds (spillOverlayBounds (parent->getLocalArea (visualizer, frame), st.spillMarginTop, st.spillMarginBottom,
                                   st.spillMarginSide, juce::jmin (parent->getWidth(), cutSize.x),
                                   juce::jmin (parent->getHeight(), cutSize.y)));
}

void GlowSpillOverlay::refresh()
{
    if (!isVisible() || getWidth() <= 0 || getHeight() <= 0)
        return;

    // The refresh is throttled. With a 16 ms interval, calls at 0, 10 and 20 ms pass at 0 and 20
    // only.
    const auto now = juce::Time::getMillisecondCounterHiRes();
    if (minRefreshIntervalMs > now - lastRefreshMs)
        return;

    lastRefreshMs = now;
    refreshRequested = true;

    const auto frame = getFrameInLocalCoords().getSmallestIntegerContainer();
    const auto fl = juce::jmax (frame.getX(), 0);
    const auto ft = juce::jmax (frame.getY(), 0);
    const auto fr = juce::jmin (frame.getRight(), getWidth());
    const auto fb = juce::jmin (frame.getBottom(), getHeight());

    // Only the four bands around the frame are repainted, because paint clips the frame's interior
    // away. When the frame misses the overlay, everything is repainted.
    if (fr - fl > 0 && fb - ft > 0)
    {
        repaint (0, 0, getWidth(), ft);
        repaint (0, fb, getWidth(), getHeight() - fb);
        repaint (0, ft, fl, fb - ft);
        repaint (fr, ft, getWidth() - fr, fb - ft);
    }
    else
    {
        repaint();
    }
}

juce::Rectangle<float> GlowSpillOverlay::getFrameInLocalCoords() const
{
    if (visualizer == nullptr)
        return {};

    // The frame moves from visualizer coordinates to overlay coordinates by adding the
    // visualizer's origin as seen from the overlay.
    return visualizer->getFrameArea() + getLocalPoint (visualizer, juce::Point<float>());
}

void GlowSpillOverlay::resized()
{
    // Resizing or moving changes how the plot maps onto the image, so the next paint renders
    // again.
    needsRender = true;
}

void GlowSpillOverlay::moved()
{
    needsRender = true;
}

void GlowSpillOverlay::componentMovedOrResized (juce::Component&, bool, bool)
{
    updateBounds();
}

void GlowSpillOverlay::componentVisibilityChanged (juce::Component&)
{
    repaint();
}

void GlowSpillOverlay::componentBeingDeleted (juce::Component& c)
{
    if (&c != visualizer)
        return;

    // Only the pointer and the listener registration are dropped; the callbacks are not touched.
    visualizer->removeComponentListener (this);
    visualizer = nullptr;
}

void GlowSpillOverlay::paint (juce::Graphics& g)
{
    if (visualizer == nullptr || !visualizer->isVisible())
        return;

    const auto& st = visualizer->getStyle();
    // The opacity is the clamped glow intensity times spillOpacity. The negated test also rejects
    // NaN.
    const auto opacity = juce::jlimit (0.0f, 1.0f, st.glowIntensity) * st.spillOpacity;
    if (!st.glowEnabled || !(opacity > 0.0f))
        return;

    const auto& path = visualizer->getMainTracePath();
    if (path.isEmpty())
        return;

    const auto frame = getFrameInLocalCoords();
    const auto hasFrame = frame.getWidth() > 0.0f && frame.getHeight() > 0.0f;

    // Nothing is drawn when the repaint clip lies wholly inside the frame shrunk by the corner
    // radius, because the even-odd clip below removes all of that area.
    if (hasFrame)
    {
        const auto r = st.cornerRadius;
        const juce::Rectangle<float> inner (frame.getX() + r, frame.getY() + r,
                                            juce::jmax (frame.getWidth() - 2.0f * r, 0.0f),
                                            juce::jmax (frame.getHeight() - 2.0f * r, 0.0f));
        const auto clip = g.getClipBounds().toFloat();

        if (clip.getX() >= inner.getX() && clip.getY() >= inner.getY() && clip.getRight() <= inner.getRight() &&
            clip.getBottom() <= inner.getBottom())
            return;
    }

    juce::Graphics::ScopedSaveState saveState (g);

    // The image is a quarter of the overlay size, rounded up, with a target four times larger. A
    // 301 x 100 overlay gives a 76 x 25 image and a 304 x 100 target.
    const auto qw = juce::jmax (1, static_cast<int> (std::ceil (static_cast<float> (getWidth()) * 0.25f)));
    const auto qh = juce::jmax (1, static_cast<int> (std::ceil (static_cast<float> (getHeight()) * 0.25f)));
    const juce::Rectangle<float> target (0.0f, 0.0f, static_cast<float> (juce::jmax (4 * qw, 0)),
                                         static_cast<float> (juce::jmax (4 * qh, 0)));

    // A size or target change replaces the image and forces a render, which clears its
    // uninitialised pixels.
    if (!image.isValid() || image.getWidth() != qw || image.getHeight() != qh || destArea != target)
    {
        // Cleared by the render that a new image always gets.
        image = juce::Image (juce::Image::ARGB, qw, qh, false, juce::SoftwareImageType());
        destArea = target;
        needsRender = true;
    }

    const auto origin = getLocalPoint (visualizer, juce::Point<float>());

    // The image is re-rendered only after a resize, move, new image or accepted refresh. Other
    // paints reuse it.
    if (needsRender || refreshRequested)
    {
        renderSpill (st, path, origin);
        needsRender = false;
        refreshRequested = false;
    }

    juce::Path clipPath;
    // The even-odd path is the overlay minus the rounded frame, so the spill shows only outside
    // the plot.
    clipPath.setUsingNonZeroWinding (false);
    clipPath.addRectangle (0.0f, 0.0f, static_cast<float> (getWidth()), static_cast<float> (getHeight()));
    if (hasFrame)
        clipPath.addRoundedRectangle (frame, st.cornerRadius);

    g.reduceClipRegion (clipPath);

    if (!g.isClipEmpty())
    {
        g.setOpacity (opacity);
        g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
        g.drawImage (image, destArea, juce::RectanglePlacement::stretchToFit);
    }
}

void GlowSpillOverlay::renderSpill (const WaveformVisualizer::Style& st, const juce::Path& path,
                                    juce::Point<float> origin)
{
    // Clearing comes first, so a freshly made image starts transparent even when the path is
    // empty.
    image.clear (image.getBounds());
    const auto strokeWidth = spillStrokeWidth (st.glowIntensity, st.traceThickness);

    if (!path.isEmpty())
    {
        // Image pixel = (plot position + plot origin - target origin) / 4.
        const juce::AffineTransform toImage (0.25f, 0.0f, (origin.x - destArea.getX()) * 0.25f, 0.0f, 0.25f,
                                             (origin.y - destArea.getY()) * 0.25f);
        coverage.reset (image.getWidth(), image.getHeight());
        coverage.addStroke (path, toImage, strokeWidth * 0.25f);
        coverage.writeTo (image, st.traceColour);
    }

    const auto kernel = spillBlurKernel (st.traceThickness, st.spillBlurScale);

    // The blur is recreated only when the kernel changes.
    if (blur == nullptr || kernel != blurRadius)
    {
        blur = makeStackBlur (stackBlurRadiusForKernel (kernel));
        blurRadius = kernel;
    }

    // Blur, gain and edge fade run in that order. The fade acts on the brightened image and
    // darkens the outermost rows and columns most.
    blur->apply (image);
    applyImageGain (image, spillGain (kernel, strokeWidth));
    // The fade width is spillEdgeFade in overlay pixels divided by 4 for the quarter resolution,
    // and at least 1. A value of 24 gives 6.
    fadeImageEdges (image, juce::jmax (1, juce::roundToInt (st.spillEdgeFade * 0.25f)));
}
} // namespace ui_core
