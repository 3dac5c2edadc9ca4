#pragma once

#include "ui_core/plot/PhosphorBlur.h"
#include "ui_core/plot/TraceCanvas.h"
#include "ui_core/plot/WaveformVisualizer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <limits>
#include <memory>

namespace ui_core
{
/** Width of the spill's wide stroke: max(4, (max(intensity, 0.01) x 0.8 + 0.8) x thickness). */
float spillStrokeWidth (float intensity, float thickness);

/** Blur kernel size K of the spill: floor(thickness x 2 x blurScale x 0.25 + 0.001), limited to 2..31. */
int spillBlurKernel (float thickness, float blurScale);

/** Brightness gain after the spill's blur: (K + 1) / max(0.5, strokeWidth x 0.25), limited to 1..16. */
float spillGain (int kernel, float strokeWidth);

/** Bounds of the spill overlay in its parent: the frame (in parent coordinates) grown by the margins, cut at the
    parent's edges, as the smallest containing integer rectangle; empty for a frame without area. */
juce::Rectangle<int> spillOverlayBounds (juce::Rectangle<float> frameInParent, float marginTop, float marginBottom,
                                         float marginSide, int parentWidth, int parentHeight);

/** Multiplies every channel of every pixel by the gain (as a multiple of 1/256), capped at 255. */
void applyImageGain (juce::Image& image, float gain);

/** Fades the outer rows and columns of the image to transparent over n pixels (smoothstep profile). */
void fadeImageEdges (juce::Image& image, int n);

/** A transparent sibling over the plot's frame plus a margin that lets the main trace's glow spill over the bezel:
    a wide, strongly blurred quarter-resolution copy of the trace, drawn only outside the rounded frame. */
class GlowSpillOverlay : public juce::Component, public juce::ComponentListener
{
public:
    /** Creates an overlay that serves no plot yet and never takes mouse clicks. */
    GlowSpillOverlay();
    ~GlowSpillOverlay() override;

    /** Attaches the overlay to a plot (or to none) and fills the plot's content and repaint callbacks. */
    void setVisualizer (WaveformVisualizer* v);

    /** Lets go of the attached plot and empties its callbacks. */
    void detachVisualizer();

    /** Places the overlay over the plot's frame plus the style's spill margins, cut at the parent's edges or at
        the cut size. */
    void updateBounds();

    /** Cuts the overlay at this much of its parent, from the parent's top left, for a parent whose content keeps
        within less than its own area; the parent's edges cut it where they come first. Takes effect at the next
        updateBounds. */
    void setCutSize (juce::Point<int> size) noexcept { cutSize = size; }

    /** Asks for a new spill render at the next paint, at most once per minRefreshIntervalMs. */
    void refresh();

    /** The plot's frame in this overlay's coordinates; empty when no plot is attached. */
    juce::Rectangle<float> getFrameInLocalCoords() const;

    /** Least time between two accepted refreshes. */
    double minRefreshIntervalMs = 33.0;

    /** Draws the spill outside the rounded frame. */
    void paint (juce::Graphics& g) override;
    /** A new size asks for a new render. */
    void resized() override;
    /** A new position asks for a new render. */
    void moved() override;

    /** Follows the plot's position and size. */
    void componentMovedOrResized (juce::Component& c, bool wasMoved, bool wasResized) override;
    /** Repaints when the plot is shown or hidden. */
    void componentVisibilityChanged (juce::Component& c) override;
    /** Forgets the plot when it is deleted. */
    void componentBeingDeleted (juce::Component& c) override;

private:
    void renderSpill (const WaveformVisualizer::Style& st, const juce::Path& path, juce::Point<float> origin);

    WaveformVisualizer* visualizer = nullptr;
    juce::Point<int> cutSize{std::numeric_limits<int>::max(), std::numeric_limits<int>::max()};
    juce::Image image;
    juce::Rectangle<float> destArea;
    std::unique_ptr<PhosphorBlur> blur;
    int blurRadius = 0;
    bool refreshRequested = false;
    bool needsRender = true;
    double lastRefreshMs = 0.0;
    StrokeCoverage coverage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlowSpillOverlay)
};
} // namespace ui_core
