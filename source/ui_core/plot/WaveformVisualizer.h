#pragma once

#include "ui_core/plot/BackgroundRows.h"
#include "ui_core/plot/GlowLayer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace ui_core
{
/** Maps a position 0..1 through the logarithmic stretch around the centre when on is set; 0, 0.5 and 1 stay. */
double warpAxis (double v, bool on);

/** Extra room around the component within which traces keep their exact geometry; segments reaching beyond it
    are cut at its edge, so coordinates handed to the rasteriser stay small. */
constexpr float traceLimitMargin = 65536.0f;

/** Builds the X/Y trace over the plot area: a polyline through the points, or a dot (a 0.01 long segment) per
    point. A point with a non-finite position lifts the pen; segments are cut at the limits rectangle. */
juce::Path buildXYTracePath (const std::vector<juce::Point<double>>& points, juce::Rectangle<float> plotArea,
                             bool warpX, bool warpY, bool dots, juce::Rectangle<float> limits);

/** Builds a time trace over the plot area from at most about four samples per horizontal pixel, always ending at
    the right edge; a NaN sample lifts the pen. */
juce::Path buildTimeTracePath (const std::vector<float>& samples, juce::Rectangle<float> plotArea);

/** The phosphor plot: X/Y curves, dot clouds and time traces over a cached background with grid or graticule,
    with glow, bezel and inner shadow. Repaints are driven by the display refresh, at most one per 16 ms. */
class WaveformVisualizer : public juce::Component
{
public:
    /** Colours, widths and glow settings of the plot; plain data compared field by field. */
    struct Style
    {
        /** Fill of the frame; colour of the inner shadow. */
        juce::Colour backgroundColour{0xff000000};
        /** Main trace and first time trace, and their glow. */
        juce::Colour traceColour{0xff008000};
        /** Stroke width of the main trace and base width of its glow. */
        float traceThickness = 2.0f;
        /** Draws traces with glow and core stroke; also switches the glow spill. */
        bool glowEnabled = false;
        /** Glow strength. */
        float glowIntensity = 0.05f;
        /** Multiplier of glowSpread. */
        float glowSpreadScale = 1.0f;
        /** Glow margin around the trace, in trace widths. */
        float glowSpread = 12.0f;
        /** Opacity factor of the glow spill. */
        float spillOpacity = 0.25f;
        /** Blur radius factor of the glow spill. */
        float spillBlurScale = 4.0f;
        /** Spill overlay extent above the frame. */
        float spillMarginTop = 24.0f;
        /** Spill overlay extent below the frame. */
        float spillMarginBottom = 24.0f;
        /** Spill overlay extent left and right of the frame. */
        float spillMarginSide = 24.0f;
        /** Width of the spill image's edge fade, in component pixels. */
        float spillEdgeFade = 8.0f;
        /** Core stroke drawn over the main trace's glow. */
        juce::Colour coreColour{0xffffffff};
        /** Width of that core stroke. */
        float coreThickness = 1.0f;
        /** Second time trace and its glow. */
        juce::Colour secondaryTraceColour{0xffffffff};
        /** Core stroke over the second trace's glow. */
        juce::Colour secondaryCoreColour{0xffffffff};
        /** Width of the second trace, its glow base and its core. */
        float secondaryThickness = 1.5f;
        /** Opacity of the second trace. */
        float secondaryAlpha = 0.7f;
        /** Grid lines and grid outline. */
        juce::Colour gridColour{0xff555555};
        /** Grid line and outline width. */
        float gridLineThickness = 1.0f;
        /** Draws the grid into the background layer. */
        bool showGrid = true;
        /** Grid cells per axis; below 1 only the outline is drawn. */
        int gridDivisions = 8;
        /** Frame inset from the left edge. */
        float marginLeft = 0.0f;
        /** Frame inset from the right edge. */
        float marginRight = 0.0f;
        /** Frame inset from the top edge. */
        float marginTop = 0.0f;
        /** Frame inset from the bottom edge. */
        float marginBottom = 0.0f;
        /** Draws the graticule and border into the background layer. */
        bool showGraticule = false;
        /** Minor graticule lines. */
        juce::Colour graticuleMinorColour{0xffffffff};
        /** Their opacity before the opacity factor. */
        float graticuleMinorAlpha = 0.5f;
        /** Every n-th line counted from the centre is major. */
        int graticuleMajorEvery = 2;
        /** Major graticule lines. */
        juce::Colour graticuleMajorColour{0xffffffff};
        /** Their opacity before the opacity factor. */
        float graticuleMajorAlpha = 0.8f;
        /** Centre lines. */
        juce::Colour graticuleCentreColour{0xffffffff};
        /** Their opacity before the opacity factor. */
        float graticuleCentreAlpha = 1.0f;
        /** Frame border drawn with the graticule. */
        juce::Colour borderColour{0xffffffff};
        /** Its opacity before the opacity factor. */
        float borderAlpha = 1.0f;
        /** Its width. */
        float borderThickness = 1.0f;
        /** Corner radius of the frame. */
        float cornerRadius = 0.0f;
        /** Fills the component outside the rounded frame with bezelColour. */
        bool drawBezel = false;
        /** Colour of the bezel. */
        juce::Colour bezelColour{0x00000000};
        /** Darkens the frame's edges toward backgroundColour. */
        bool drawInnerShadow = false;
        /** How far the inner shadow reaches into the frame. */
        float innerShadowSize = 4.0f;
        /** Opacity of the inner shadow at the frame's edge. */
        float innerShadowStrength = 0.5f;
        /** Stretches the x axis around the centre. */
        bool warpX = false;
        /** Stretches the y axis around the centre. */
        bool warpY = false;

        /** Field-by-field equality: colours as 32-bit values, floats with exact ==. */
        bool operator== (const Style& other) const;
        bool operator!= (const Style& other) const { return !operator== (other); }
    };

    /** Child that draws the bezel outside the rounded frame and the inner shadow inside it, over the traces. */
    class BezelOverlay : public juce::Component
    {
    public:
        /** Creates the overlay of the given plot. */
        explicit BezelOverlay (WaveformVisualizer& ownerToUse);
        ~BezelOverlay() override;

        /** Draws the cached bezel layer, rebuilding it when needed. */
        void paint (juce::Graphics& g) override;

    private:
        WaveformVisualizer* owner;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BezelOverlay)
    };

    /** Creates the plot with the default style and no data. */
    WaveformVisualizer();
    ~WaveformVisualizer() override;

    /** Installs a new style; a record equal to the current one changes nothing. */
    void setStyle (const Style& newStyle);

    /** Shows the points (nominal range -1..+1) in the X/Y view. */
    void setXYPoints (const std::vector<juce::Point<double>>& points);

    /** Leaves the time view and empties both time traces. */
    void clearTimeTraces();

    /** Shows two sample traces (nominal range -1..+1) in the time view; the first is drawn on top. */
    void setTimeTraces (const std::vector<float>& a, const std::vector<float>& b);

    /** Sets the factor applied to every graticule and border opacity (1, 3 or 6) and repaints at once. */
    void setGraticuleOpacity (float factor);

    /** Draws the X/Y points as dots instead of a polyline. */
    void setDotMode (bool on);

    /** The current style. */
    const Style& getStyle() const { return style; }

    /** The frame in this component's coordinates. */
    juce::Rectangle<float> getFrameArea() const { return frameArea; }

    /** The X/Y points last handed over. */
    const std::vector<juce::Point<double>>& getXYPoints() const noexcept { return xyPoints; }
    /** The first time trace last handed over. */
    const std::vector<float>& getTimeTraceA() const noexcept { return timeSamplesA; }
    /** The second time trace last handed over. */
    const std::vector<float>& getTimeTraceB() const noexcept { return timeSamplesB; }
    /** True while the time view is shown. */
    bool isTimeView() const noexcept { return timeView; }
    /** The graticule opacity factor in use. */
    float getGraticuleOpacity() const noexcept { return graticuleOpacity; }
    /** True while X/Y points are drawn as dots. */
    bool isDotMode() const noexcept { return dotMode; }
    /** The X/Y trace, or the first time trace, as the last paint built it. */
    const juce::Path& getMainTracePath() const { return mainTracePath; }

    /** Every handled mouse event with its kind as text ("mouseDown", ...). */
    std::function<void (const juce::MouseEvent&, const juce::String&)> onMouseEvent;
    /** Called after a style or data change. */
    std::function<void()> onContentChanged;
    /** Called each time the display-refresh callback issues a repaint. */
    std::function<void()> onRepainted;

private:
    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    void updateLayout();
    void requestPaint();
    void handleVBlank();
    void restartGlowSettling();
    void contentChanged();
    void updateTracePaths();

    void rebuildBackgroundCache (float scale);
    void drawBackground (juce::Graphics& g) const;
    void drawGrid (juce::Graphics& g) const;
    void drawGraticule (juce::Graphics& g) const;

    void renderGlowLayers();
    bool renderGlowLayer (GlowLayer& layer, const juce::Path& path, juce::Colour colour, float thickness, float alpha);
    void composeTraces (float scale);
    void composeTrace (GlowLayer& layer, const juce::Path& path, juce::Colour colour, float thickness,
                       juce::Colour coreColour, float coreThickness);

    void rebuildBezelCache (float scale);
    void drawInnerShadow (juce::Graphics& g) const;
    void drawBezel (juce::Graphics& g) const;

    Style style;
    std::vector<juce::Point<double>> xyPoints;
    bool useXY = false;
    std::vector<float> timeSamplesA, timeSamplesB;
    bool timeView = false;
    juce::Rectangle<float> plotArea, frameArea;
    juce::Path mainTracePath, secondTracePath;
    std::unique_ptr<GlowLayer> glowLayerMain, glowLayerSecond;
    bool paintPending = false;
    double lastVBlankRepaintMs = 0.0;
    juce::VBlankAttachment vblank;
    BezelOverlay bezelOverlay{*this};
    const double graticuleStep = 0.1;
    float graticuleOpacity = 1.0f;
    bool dotMode = false;
    // The background layer (fill, grid, graticule, border) at the physical scale, held as its distinct rows: a
    // few dozen whatever the plot's height.
    struct BackgroundLayer
    {
        BackgroundRows rows;
        float scale = 1.0f;
        bool valid = false;
    };

    BackgroundLayer backgroundCache;

    // The bezel layer at the physical scale. Inside the frame, beyond the reach of the shadow and the corners, it
    // is transparent: it is kept as the four strips around that clear area (top and bottom ones the whole width),
    // so that neither drawing it nor its memory grows with the frame's inside.
    struct BezelLayer
    {
        juce::Image strips[4];
        juce::Rectangle<int> areas[4];
        float scale = 1.0f;
        bool valid = false;
    };

    BezelLayer bezelCache;
    juce::Rectangle<float> bezelClearArea() const;

    // The trace paths follow the data, the layout and the dot mode; they are rebuilt only after one of those
    // changed. Each paint notes which glow layers rendered, and only those keep the repaints going.
    bool tracePathsValid = false;
    bool glowLayerRendered[2] = {false, false};

    // Background, glows and core strokes composed at the physical scale; recomposed only when one of its inputs
    // changed, so a repaint of an unchanged picture only blits it.
    struct CanvasKey
    {
        int backgroundVersion = -1, pathsVersion = -1, styleVersion = -1, glowMainVersion = -1, glowSecondVersion = -1;
        float scale = 0.0f;

        bool operator== (const CanvasKey& o) const
        {
            return backgroundVersion == o.backgroundVersion && pathsVersion == o.pathsVersion &&
                   styleVersion == o.styleVersion && glowMainVersion == o.glowMainVersion &&
                   glowSecondVersion == o.glowSecondVersion && scale == o.scale;
        }
    };

    TraceCanvas traceCanvas;
    CanvasKey canvasKey;
    int backgroundVersion = 0, pathsVersion = 0, styleVersion = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformVisualizer)
};
} // namespace ui_core
