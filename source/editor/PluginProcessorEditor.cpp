/*
 * Builds the editor: a control bar along the bottom (logo, play/freeze/save buttons, readouts with
 * hover popups, lag boxes and combos), a plot above it, and overlays on top. It binds those
 * controls to the processor's parameters. A 50 ms timer drives most of the work: it pulls live
 * capture data into the plot, advances the freeze-capture-fit sequence, debounces re-smoothing and
 * polls the system high-contrast setting. Freezing asks the processor for a capture and a fit, and
 * the processor's rewrite callback enables Save once the awaited fit is over. Save then goes
 * through the artist-name and file dialogs. The frozen, refitRequested and modeChangePending
 * atomics may be written from a parameter listener and are read on the timer. The UI scale
 * combines the user's chosen scale with the host's, is fitted to the display area less the window
 * chrome, and is re-fitted by a posted call once a native peer exists.
 */
#include "editor/PluginProcessorEditor.h"

#include "editor/overlays/DetachAndDeleteLater.h"
#include "editor/overlays/SystemSaveFileDialogs.h"
#include "editor/overlays/VisualizerContextMenu.h"
#include "editor/scale/UiScale.h"
#include "editor/settings/PluginPreferences.h"
#include "editor/style/BarWidgetFactories.h"
#include "editor/style/EditorStyles.h"
#include "engine/files/ArtistSettingsStore.h"
#include "engine/fit/CurveSmoothing.h"
#include "plugin/ParameterIds.h"
#include "plugin/PluginAudioProcessor.h"
#include "platform/SafeUrlOpener.h"
#include "platform/SystemHighContrast.h"
#include "ui_core/theme/Theme.h"
#include "ui_core/theme/ThemeSettings.h"

#include <algorithm>
#include <cmath>

namespace
{
// Timer period. With highContrastPollTicks at 20, the system setting is read on every 20th tick,
// about once a second.
constexpr int timerIntervalMs = 50;
constexpr int highContrastPollTicks = 20;
// Debounce for smoothing changes: each knob move restarts it, so with a 50 ms timer the
// re-smoothing lands 100 to 150 ms after the last move.
constexpr std::uint32_t resmoothDelayMs = 100;

constexpr int barHeight = 68;
constexpr int logoSize = 68;
constexpr int buttonSize = 43;
// 43 px of button plus a 4 px gap between the play, freeze and save buttons.
constexpr int buttonStep = 47;
constexpr int buttonsLeftGap = 24;
constexpr int readoutHeight = 50;
constexpr int rightMargin = 8;
// Height of the scale and smoothing popup panels, which resized() places directly above their
// readouts.
constexpr int popupPanelHeight = 100;

constexpr const char* logoTooltip = "Quillmere Tessaline Zevev v1.1.6";
constexpr const char* playTooltip = "Continuously plot the distortion visualization.";
constexpr const char* freezeTooltip = "Capture snapshot of the distortion.";
constexpr const char* saveTooltip = "Save the snapshot and reuse the cloned distortion in other effects.";
constexpr const char* scaleTooltip = "Scale controls.";
constexpr const char* latencyXTooltip = "Sample delay amount - latency compensation for sidechain input.";
constexpr const char* latencyYTooltip = "Sample delay amount - latency compensation for main input.";
constexpr const char* smoothingTooltip = "Apply a smoothing window to tame noisy captures.";
// Text the status line shows while captureOverrun is set; otherwise its text source returns an
// empty string.
constexpr const char* captureWaitStatus =
    "Waiting for a steady capture: the audio arrives faster than it can be copied.";
constexpr const char* saveDialogTitle = "Save Transfer Function";
// Appended to UpdateCheckThread::websiteBaseUrl by getManualUrl().
constexpr const char* manualPath = "/plugins/tessaline-zevev/manual/";

// Icons are inline SVG markup handed to IconButton::setIcon; the freeze button uses pauseIcon.
constexpr const char* playIcon =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="#000000" stroke="none">)"
    R"(<path d="M6 4v16a1 1 0 0 0 1.524 .852l13 -8a1 1 0 0 0 0 -1.704l-13 -8a1 1 0 0 0 -1.524 .852z"/></svg>)";

constexpr const char* pauseIcon =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="#000000" stroke="none">)"
    R"(<path d="M6 5m0 1a1 1 0 0 1 1 -1h2a1 1 0 0 1 1 1v12a1 1 0 0 1 -1 1h-2a1 1 0 0 1 -1 -1z"/>)"
    R"(<path d="M14 5m0 1a1 1 0 0 1 1 -1h2a1 1 0 0 1 1 1v12a1 1 0 0 1 -1 1h-2a1 1 0 0 1 -1 -1z"/></svg>)";

constexpr const char* floppyIcon =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 24 24" fill="none" )"
    R"(stroke="#000000" stroke-width="1" stroke-linecap="round" stroke-linejoin="round">)"
    R"(<path d="M6 4h10l4 4v10a2 2 0 0 1 -2 2h-12a2 2 0 0 1 -2 -2v-12a2 2 0 0 1 2 -2"/>)"
    R"(<path d="M12 14m-2 0a2 2 0 1 0 4 0a2 2 0 1 0 -4 0"/>)"
    R"(<path d="M14 4l0 4l-6 0l0 -4"/></svg>)";

// The status line draws only its text, whatever the theme.
ui_core::TooltipDisplayPanel::Style makeStatusLineStyle()
{
    // Starts from the tooltip panel style; the background and outline still take theme colours,
    // but zero alpha, zero outline thickness and zero radius leave only the text drawn.
    auto style = makeTooltipPanelStyle();
    const auto& surfaces = ui_core::Theme::surfaceColours();
    style.backgroundColour = surfaces[0];
    style.backgroundAlpha = 0.0f;
    style.outlineColour = surfaces[3];
    style.outlineThickness = 0.0f;
    style.cornerRadius = 0.0f;
    return style;
}

ui_core::ReadoutStyle makeScaleReadoutStyle()
{
    // Same as the value display style, except for a mono value font of size 15.
    auto style = makeValueDisplayStyle();
    style.valueFont = ui_core::makeMonoFont (15.0f);
    return style;
}

// Width of a lag box: the wider of its upper-case label and the widest value, plus the insets.
int measureLagBoxWidth (const ui_core::NumberBox::Style& style)
{
    // Each width is rounded up before comparing, so a fractional glyph width never clips. "512.00"
    // is the largest value the box range allows, shown with two decimals.
    const auto labelWidth = std::ceil (style.labelFont.getStringWidthFloat (juce::String ("X Lag").toUpperCase()));
    const auto valueWidth = std::ceil (style.valueFont.getStringWidthFloat ("512.00"));
    return static_cast<int> (std::max (labelWidth, valueWidth)) + 2 * style.insetX;
}

bool isMouseInside (juce::Component& c)
{
    // getMouseXYRelative reads the current pointer in c's coordinates, so the timer can call this
    // without any mouse event. Right and bottom edges count as outside.
    const auto p = c.getMouseXYRelative();
    return p.x >= 0 && p.y >= 0 && p.x < c.getWidth() && p.y < c.getHeight();
}

// Returns the first ResizableCornerComponent among the editor's direct children (setResizable
// creates it), or nullptr when there is none.
juce::ResizableCornerComponent* findResizeCorner (juce::Component& editor)
{
    for (auto* child : editor.getChildren())
        if (auto* corner = dynamic_cast<juce::ResizableCornerComponent*> (child))
            return corner;

    return nullptr;
}
} // namespace

// Widens the narrower component to the wider one's width and leaves heights alone; for example
// widths 80 and 110 both become 110. The pairs matched in createTopPanel share one slot in the
// bar, one of each pair showing per freeze state.
void matchWidths (juce::Component& a, juce::Component& b)
{
    const auto width = std::max (a.getWidth(), b.getWidth());
    a.setSize (width, a.getHeight());
    b.setSize (width, b.getHeight());
}

//==============================================================================
PluginProcessorEditor::PluginProcessorEditor (PluginAudioProcessor& owner)
    : AudioProcessorEditor (owner), processor (owner)
{
    // Cached raw parameter pointers; readParameter returns its fallback for any pointer that is
    // null.
    auto& params = processor.parameters;
    latencyXValue = params.getRawParameterValue (param_ids::latencyX);
    latencyYValue = params.getRawParameterValue (param_ids::latencyY);
    scaleXValue = params.getRawParameterValue (param_ids::scaleX);
    scaleYValue = params.getRawParameterValue (param_ids::scaleY);
    modeValue = params.getRawParameterValue (param_ids::visualizationMode);
    timeWindowValue = params.getRawParameterValue (param_ids::timeWindow);

    // The system high-contrast state is set before the theme settings are loaded, so the load sees
    // it. It is kept as 0 or 1 so the poll can compare it.
    const auto systemHighContrast = platform::isSystemHighContrastOn();
    highContrast = systemHighContrast ? 1 : 0;
    ui_core::setSystemHighContrast (ui_core::themeSettings, systemHighContrast);
    ui_core::loadThemeSettings (ui_core::themeSettings);

    // The effective scale starts equal to the user's snapped scale; fitScalesToDisplay may lower
    // it later when the display is too small.
    userScale = snapUiScale (static_cast<float> (loadUiScale()));
    effectiveScale = userScale;

    // Order matters here: createOverlays hands the visualizer to the glow overlay, and
    // wireCallbacks attaches to components that must already exist.
    createTopPanel();

    visualizer = std::make_unique<ui_core::WaveformVisualizer>();
    visualizer->setStyle (makeVisualizerStyle());
    addAndMakeVisible (*visualizer);

    createOverlays();
    wireCallbacks();

    // The stored grid strength is clamped to 0..2 before narrowing to uint8, so a stored -1 or 300
    // becomes 0 or 2 instead of wrapping.
    setGridStrength (static_cast<std::uint8_t> (juce::jlimit (0, 2, loadGridStrength())));

    // setResizable creates the corner resizer. The constrainer gets its limits before it is
    // installed, and once a user resize ends a display fit is queued.
    setResizable (true, true);
    applySizeLimits();
    setConstrainer (&constrainer);
    constrainer.onResizeEnd = [this] { requestDeferredDisplayFit(); };

    // The corner uses this editor's member look-and-feel; the destructor detaches it before that
    // member is destroyed.
    if (auto* corner = findResizeCorner (*this))
        corner->setLookAndFeel (&cornerResizerLookAndFeel);

    // The scale is applied before the stored size is restored, so the size is set under the
    // current scale and limits.
    applyEffectiveScale();

    const auto stored = loadEditorSize();
    const auto size = limitRestoredEditorSize ({stored.width, stored.height});
    setSize (size.x, size.y);
    // Recorded as already saved, so an unchanged size is not written again.
    lastSavedSize = size;

    // The editor listens to its own key presses for Ctrl+S, and it needs keyboard focus to get
    // them.
    addKeyListener (this);
    setWantsKeyboardFocus (true);

    saveDialogs = std::make_unique<SystemSaveFileDialogs> (*this);

    // The timer starts last, once every component and callback it touches exists.
    startTimer (timerIntervalMs);
}

PluginProcessorEditor::~PluginProcessorEditor()
{
    // The size is stored only after performDisplayFit has run at least once, so a size that was
    // never fitted to the display is not saved.
    if (sizeRestored)
        saveEditorSizeIfChanged();

    if (auto* corner = findResizeCorner (*this))
        corner->setLookAndFeel (nullptr);

    // Keeps the resizable flag but drops the corner component, then releases the member
    // constrainer before it is destroyed.
    setResizable (isResizable(), false);
    setConstrainer (nullptr);

    // Stopped before any further teardown, so no tick runs against half-dismantled members.
    stopTimer();

    dismissMenusDrawnWithPopupLook();

    updateCheck.reset();

    logoMenu.reset();
    logoMenuOpen = false;
    displaySettingsPanel.reset();

    if (logoButton != nullptr)
        logoButton->removeMouseListener (this);

    if (visualizer != nullptr)
        visualizer->onMouseEvent = nullptr;

    // Unhooked so the processor keeps no callable tied to this editor; copies already posted still
    // go through the safe pointer.
    processor.onTransferFunctionChanged = nullptr;

    // Must list the same three IDs that wireCallbacks registered.
    for (auto* id : {param_ids::captureAlgorithm, param_ids::captureLength, param_ids::visualizationMode})
        processor.parameters.removeParameterListener (id, this);

    // The overlay holds a pointer to the visualizer, so it is detached here, before the members
    // are destroyed.
    if (glowSpillOverlay != nullptr)
    {
        glowSpillOverlay->detachVisualizer();
        glowSpillOverlay->repaint();
    }

    // The readouts' hooks capture this editor and reach the popup panels; they are cleared so a
    // late hover event cannot call into the editor while it is torn down.
    for (auto* readout : {static_cast<ui_core::ParameterReadout*> (scaleDisplay.get()),
                          static_cast<ui_core::ParameterReadout*> (smoothingDisplay.get())})
    {
        if (readout != nullptr)
        {
            readout->onHoverStart = nullptr;
            readout->onHoverEnd = nullptr;
            readout->isPopupHovered = nullptr;
            readout->isPopupActive = nullptr;
        }
    }
}

//==============================================================================
void PluginProcessorEditor::createTopPanel()
{
    controlStrip = std::make_unique<ui_panels::HorizontalStrip>();
    controlStrip->setStyle (makeTopStripStyle());
    addAndMakeVisible (*controlStrip);

    logoButton = createLogoButton();
    logoButton->setTooltip (logoTooltip);
    logoButton->setSize (logoSize, logoSize);
    addAndMakeVisible (*logoButton);

    // Shared setup for the three icon buttons: style, icon, fixed 43 px square, tooltip, and
    // adding the button as a child.
    auto makeButton =
        [this] (const char* name, const ui_core::IconButton::Style& style, const char* icon, const char* tooltip)
    {
        auto button = std::make_unique<ui_core::IconButton> (name);
        button->setStyle (style);
        button->setIcon (icon);
        button->setSize (buttonSize, buttonSize);
        button->setTooltip (tooltip);
        addAndMakeVisible (*button);
        return button;
    };

    playButton = makeButton ("play", makeIconButtonStyle(), playIcon, playTooltip);
    freezeButton = makeButton ("freeze", makeIconButtonStyle(), pauseIcon, freezeTooltip);
    saveButton = makeButton ("saveTransferFunction", makeAccentIconButtonStyle(), floppyIcon, saveTooltip);

    // One readout shows both scale parameters; its popup panel holds one knob for each.
    scaleDisplay = std::make_unique<ui_core::ScaleDisplay> (processor.parameters, param_ids::scaleX, param_ids::scaleY);
    scaleDisplay->setStyle (makeScaleReadoutStyle());
    scaleDisplay->setTooltip (scaleTooltip);
    scaleDisplay->setSize (122, readoutHeight);
    addAndMakeVisible (*scaleDisplay);

    scaleControlsPanel = std::make_unique<ui_panels::ScaleControlsPanel>();
    scaleControlsPanel->setStyle (makeScaleControlsPanelStyle());
    // Always on top, so the popup draws over the bar and the plot.
    scaleControlsPanel->setAlwaysOnTop (true);
    addAndMakeVisible (*scaleControlsPanel);

    // The popup opens only while the readout is enabled, and updateFreezeUI enables the scale
    // readout only while live. resized() then places the popup above the readout.
    scaleDisplay->onHoverStart = [this]
    {
        if (scaleControlsPanel != nullptr && scaleDisplay->isEnabled())
        {
            scaleControlsPanel->setVisible (true);
            resized();
        }
    };
    scaleDisplay->onHoverEnd = [this]
    {
        if (scaleControlsPanel != nullptr)
        {
            scaleControlsPanel->setVisible (false);
            resized();
        }
    };
    // True only while the popup is shown and the pointer is over it.
    scaleDisplay->isPopupHovered = [this]
    { return scaleControlsPanel != nullptr && scaleControlsPanel->isVisible() && isMouseInside (*scaleControlsPanel); };
    // True while either knob of the shown popup has a mouse button held on it, that is, while it
    // is being dragged.
    scaleDisplay->isPopupActive = [this]
    {
        return scaleControlsPanel != nullptr && scaleControlsPanel->isVisible() &&
               (scaleControlsPanel->getKnobX().isMouseButtonDown() ||
                scaleControlsPanel->getKnobY().isMouseButtonDown());
    };
    // The popup starts hidden, and any hover highlight left over from construction is cleared to
    // match.
    scaleControlsPanel->setVisible (false);
    if (scaleDisplay->isHoverActive())
        scaleDisplay->clearHoverHighlight();

    const auto lagStyle = makeLatencyBoxStyle();
    // Measured once; both lag boxes get the same width.
    const auto lagWidth = measureLagBoxWidth (lagStyle);

    auto makeLagBox = [this, &lagStyle, lagWidth] (const char* label, const char* tooltip)
    {
        auto box = std::make_unique<ui_core::NumberBox> (label);
        box->setStyle (lagStyle);
        // The range runs 0 to 512 in steps of 0.01; the attachment made in wireCallbacks binds the
        // box to its parameter.
        box->setRange (0.0, 512.0, 0.01);
        box->setTooltip (tooltip);
        box->setSize (lagWidth, readoutHeight);
        addAndMakeVisible (*box);
        return box;
    };

    latencyXBox = makeLagBox ("X Lag", latencyXTooltip);
    latencyYBox = makeLagBox ("Y Lag", latencyYTooltip);

    smoothingDisplay = std::make_unique<ui_core::SmoothingDisplay> (processor.parameters, param_ids::smoothing);
    smoothingDisplay->setStyle (makeValueDisplayStyle());
    smoothingDisplay->setTooltip (smoothingTooltip);
    smoothingDisplay->setSize (72, readoutHeight);
    addAndMakeVisible (*smoothingDisplay);

    smoothingControlsPanel = std::make_unique<ui_panels::SmoothingControlsPanel>();
    smoothingControlsPanel->setStyle (makeSmoothingControlsPanelStyle());
    smoothingControlsPanel->setAlwaysOnTop (true);
    addAndMakeVisible (*smoothingControlsPanel);

    // Same hover scheme as the scale readout; updateFreezeUI enables the smoothing readout only
    // while frozen.
    smoothingDisplay->onHoverStart = [this]
    {
        if (smoothingControlsPanel != nullptr && smoothingDisplay->isEnabled())
        {
            smoothingControlsPanel->setVisible (true);
            resized();
        }
    };
    smoothingDisplay->onHoverEnd = [this]
    {
        if (smoothingControlsPanel != nullptr)
        {
            smoothingControlsPanel->setVisible (false);
            resized();
        }
    };
    smoothingDisplay->isPopupHovered = [this]
    {
        return smoothingControlsPanel != nullptr && smoothingControlsPanel->isVisible() &&
               isMouseInside (*smoothingControlsPanel);
    };
    smoothingDisplay->isPopupActive = [this]
    {
        return smoothingControlsPanel != nullptr && smoothingControlsPanel->isVisible() &&
               smoothingControlsPanel->getKnob().isMouseButtonDown();
    };
    smoothingControlsPanel->setVisible (false);
    if (smoothingDisplay->isHoverActive())
        smoothingDisplay->clearHoverHighlight();

    algorithmCombo = createAlgorithmCombo();
    captureLengthCombo = createCaptureLengthCombo();
    modeCombo = createModeCombo();
    timeWindowCombo = createTimeWindowCombo();

    // All four combos are children; updateFreezeUI decides which two are visible.
    for (auto* combo : {algorithmCombo.get(), captureLengthCombo.get(), modeCombo.get(), timeWindowCombo.get()})
        addAndMakeVisible (*combo);

    // Algorithm and capture length show while frozen, mode and time window while live. resized()
    // skips hidden combos, so each matched pair fills the same slot whichever member is visible.
    matchWidths (*algorithmCombo, *modeCombo);
    matchWidths (*captureLengthCombo, *timeWindowCombo);

    // Sets the initial enablement and visibility from the frozen flag.
    updateFreezeUI();
}

void PluginProcessorEditor::createOverlays()
{
    glowSpillOverlay = std::make_unique<ui_core::GlowSpillOverlay>();
    // Throttles the overlay's refreshes to at most about 30 per second.
    glowSpillOverlay->minRefreshIntervalMs = 33.0;
    // Ignores the mouse, so clicks pass through to the controls beneath.
    glowSpillOverlay->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*glowSpillOverlay);
    glowSpillOverlay->setVisualizer (visualizer.get());

    tooltipPanel = std::make_unique<ui_core::TooltipDisplayPanel>();
    tooltipPanel->setStyle (makeStatusLineStyle());
    // The status line sits under this editor as its root.
    tooltipPanel->rootComponent = this;
    // The panel is this editor's own child: it never asks after the editor is gone.
    tooltipPanel->textSource = [this] { return captureOverrun ? juce::String (captureWaitStatus) : juce::String(); };
    addAndMakeVisible (*tooltipPanel);

    // The sidechain warning; updateSidechainWarning decides on every tick whether it is shown.
    warningOverlay = std::make_unique<ui_core::WarningOverlayPanel>();
    warningOverlay->setStyle (makeWarningOverlayStyle());
    warningOverlay->setTitle (ui_core::sidechainWarningTitle);
    warningOverlay->setMessage (ui_core::sidechainWarningMessage);
    warningOverlay->setFooter (ui_core::sidechainWarningFooter);
    warningOverlay->setAlwaysOnTop (true);
    addAndMakeVisible (*warningOverlay);
}

void PluginProcessorEditor::wireCallbacks()
{
    if (playButton != nullptr)
        playButton->onClick = [this] { play(); };

    if (freezeButton != nullptr)
        freezeButton->onClick = [this] { freeze(); };

    if (saveButton != nullptr)
        saveButton->onClick = [this] { requestSaveTransferFunction(); };

    // The editor listens to the logo's mouse events; mouseEnter checks eventComponent to act only
    // on the logo.
    if (logoButton != nullptr)
        logoButton->addMouseListener (this, false);

    // A copy of this callable may already be posted when the editor goes away: it reaches the editor only
    // through a safe pointer.
    processor.onTransferFunctionChanged = [safeThis = juce::Component::SafePointer<PluginProcessorEditor> (this)]
    {
        if (safeThis != nullptr)
            safeThis->transferFunctionChanged();
    };

    // Attachments keep each control and its parameter in step in both directions.
    auto& params = processor.parameters;

    if (scaleControlsPanel != nullptr)
    {
        scaleXAttachment =
            std::make_unique<SliderAttachment> (params, param_ids::scaleX, scaleControlsPanel->getKnobX());
        scaleYAttachment =
            std::make_unique<SliderAttachment> (params, param_ids::scaleY, scaleControlsPanel->getKnobY());
    }

    if (latencyXBox != nullptr)
        latencyXAttachment = std::make_unique<SliderAttachment> (params, param_ids::latencyX, *latencyXBox);

    if (latencyYBox != nullptr)
        latencyYAttachment = std::make_unique<SliderAttachment> (params, param_ids::latencyY, *latencyYBox);

    if (algorithmCombo != nullptr)
        algorithmAttachment = std::make_unique<ui_panels::InlineComboBoxAttachment> (
            params, param_ids::captureAlgorithm, *algorithmCombo);

    if (captureLengthCombo != nullptr)
        captureLengthAttachment = std::make_unique<ui_panels::InlineComboBoxAttachment> (
            params, param_ids::captureLength, *captureLengthCombo);

    if (modeCombo != nullptr)
        modeAttachment =
            std::make_unique<ui_panels::InlineComboBoxAttachment> (params, param_ids::visualizationMode, *modeCombo);

    if (timeWindowCombo != nullptr)
        timeWindowAttachment =
            std::make_unique<ui_panels::InlineComboBoxAttachment> (params, param_ids::timeWindow, *timeWindowCombo);

    // The mode parameter marks the time-window enablement for an update; the algorithm and capture
    // length parameters request a refit while frozen. The destructor removes these same three
    // listeners.
    for (auto* id : {param_ids::captureAlgorithm, param_ids::captureLength, param_ids::visualizationMode})
        params.addParameterListener (id, this);

    // Only a right-button press on the plot opens the context menu; other events are ignored.
    if (visualizer != nullptr)
        visualizer->onMouseEvent = [this] (const juce::MouseEvent& event, const juce::String& kind)
        {
            if (kind == "mouseDown" && event.mods.isRightButtonDown())
                showVisualizerContextMenu();
        };

    if (smoothingControlsPanel != nullptr)
    {
        auto& knob = smoothingControlsPanel->getKnob();
        smoothingAttachment = std::make_unique<SliderAttachment> (params, param_ids::smoothing, knob);
        // A knob move only marks the curve for a debounced re-smoothing; the value itself reaches
        // the parameter through the attachment.
        knob.onValueChange = [this] { smoothingKnobChanged(); };
    }
}

//==============================================================================
juce::Rectangle<int> PluginProcessorEditor::getContentBounds() const
{
    // The content area comes from the editor size; resized() lays everything out within it.
    return getEditorContentArea (getWidth(), getHeight());
}

void PluginProcessorEditor::paint (juce::Graphics& g)
{
    // Fills the whole editor, including any area outside the content bounds.
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void PluginProcessorEditor::resized()
{
    // Whatever size the editor is given (the wrapper holds a host's to the constrainer's limits, not every caller
    // does), the content keeps within the largest size, so that laying out and drawing it never costs more than
    // there, and the paint fills the rest.
    const auto content = getContentBounds();
    const auto w = content.getWidth();
    const auto h = content.getHeight();
    // The bar is capped at the content height. With h = 400 the bar is 68 and top is 332; with h =
    // 50 the bar is 50 and top is 0, so the plot gets no height.
    const auto bar = std::min (h, barHeight);
    const auto top = h - bar;

    if (controlStrip != nullptr)
        controlStrip->setBounds (0, top, w, bar);

    // The logo width is also capped, at the content width.
    const auto logoW = logoButton != nullptr ? std::min (w, logoSize) : 0;
    if (logoButton != nullptr)
        logoButton->setBounds (0, top, logoW, bar);

    const auto rest = w - logoW;
    // m is the height of the readout row at the top of the bar, and the status line fills the
    // rest. With bar 68: m = 50, status height 18 - 4 = 14. With w 800: rest 732, status width 732
    // - 68 - 8 = 656.
    const auto m = std::min (bar, readoutHeight);

    if (tooltipPanel != nullptr)
        tooltipPanel->setBounds (logoW + 4, top + m, std::max (0, rest - std::min (rest, logoSize) - 8),
                                 std::max (0, (bar - m) - std::min (bar - m, 4)));

    auto x = logoW + buttonsLeftGap;
    // Buttons are centred in the readout row: (50 - 43) / 2 = 3 px below the bar top.
    const auto y = top + (m - buttonSize) / 2;

    // With logoW 68 the buttons start at x = 92 and continue at 139 and 186; a missing button
    // leaves no gap.
    for (auto* button : {playButton.get(), freezeButton.get(), saveButton.get()})
    {
        if (button != nullptr)
        {
            button->setBounds (x, y, buttonSize, buttonSize);
            x += buttonStep;
        }
    }

    auto right = w - rightMargin;
    // Packs from the right margin leftward. Each placed component's left edge becomes the next
    // right edge, so a skipped hidden combo leaves no hole. Nothing keeps the row clear of the
    // buttons.
    auto placeLeftOf = [&right, top] (juce::Component* c, bool onlyWhenVisible)
    {
        if (c == nullptr || (onlyWhenVisible && !c->isVisible()))
            return;

        c->setBounds (right - c->getWidth(), top, c->getWidth(), readoutHeight);
        right = c->getX();
    };

    placeLeftOf (smoothingDisplay.get(), false);
    placeLeftOf (captureLengthCombo.get(), true);
    placeLeftOf (timeWindowCombo.get(), true);
    placeLeftOf (modeCombo.get(), true);
    placeLeftOf (algorithmCombo.get(), true);
    placeLeftOf (latencyYBox.get(), false);
    placeLeftOf (latencyXBox.get(), false);
    placeLeftOf (scaleDisplay.get(), false);

    if (visualizer != nullptr)
        visualizer->setBounds (0, 0, w, top);

    if (glowSpillOverlay != nullptr)
    {
        // The glow overlay is cut to the content size.
        glowSpillOverlay->setCutSize ({w, h});
        glowSpillOverlay->updateBounds();
    }

    if (warningOverlay != nullptr && warningOverlay->isVisible())
    {
        // The warning is centred horizontally in the content and vertically in the plot area above
        // the bar.
        const auto width = ui_core::WarningOverlayPanel::preferredWidth;
        const auto ph = warningOverlay->getPreferredHeight();
        warningOverlay->setBounds (w / 2 - width / 2, top / 2 - ph / 2, width, ph);
    }

    // The menu's bottom edge sits on the logo's top edge, so no gap opens between them for
    // closeLogoMenuIfMouseLeft.
    if (logoMenu != nullptr && logoMenuOpen && logoButton != nullptr)
        logoMenu->setTopLeftPosition (logoButton->getX(), logoButton->getY() - logoMenu->getHeight());

    if (displaySettingsPanel != nullptr)
        displaySettingsPanel->setBounds (content);

    // Only sized while it is a child of this editor.
    if (artistNameOverlay != nullptr && artistNameOverlay->getParentComponent() == this)
        artistNameOverlay->setBounds (content);

    if (updateCheck != nullptr)
        updateCheck->layoutOverlay (content);

    // Each visible popup takes its readout's x and width and sits directly above it, 100 px tall;
    // hidden popups are left where they were.
    auto placeAbove = [] (juce::Component* panel, juce::Component* readout)
    {
        if (panel != nullptr && readout != nullptr && panel->isVisible())
            panel->setBounds (readout->getX(), readout->getY() - popupPanelHeight, readout->getWidth(),
                              popupPanelHeight);
    };

    placeAbove (scaleControlsPanel.get(), scaleDisplay.get());
    placeAbove (smoothingControlsPanel.get(), smoothingDisplay.get());
}

//==============================================================================
void PluginProcessorEditor::play()
{
    // Going live drops a freeze still waiting for its capture, along with its overrun status.
    frozen.store (false, std::memory_order_relaxed);
    freezePending = false;
    captureOverrun = false;
    updateFreezeUI();
}

void PluginProcessorEditor::freeze()
{
    // Save stays off until the fit of this new freeze is handed over.
    frozen.store (true, std::memory_order_relaxed);
    fitReady = false;
    fitAwaited = false;
    captureOverrun = false;

    // With a full capture the fit starts now; otherwise the timer starts it once the capture ring
    // holds a whole capture.
    if (processor.isCaptureComplete())
        startFit (true);
    else
        freezePending = true;

    updateFreezeUI();
}

void PluginProcessorEditor::updateFreezeUI()
{
    const auto isFrozen = frozen.load (std::memory_order_relaxed);

    auto enable = [] (juce::Component* c, bool on)
    {
        if (c != nullptr)
            c->setEnabled (on);
    };
    auto show = [] (juce::Component* c, bool on)
    {
        if (c != nullptr)
            c->setVisible (on);
    };

    // Play is usable only while frozen, Freeze only while live, and Save only while frozen with a
    // fit ready. Smoothing works on the frozen fit, while scale and lags apply to the live view.
    enable (playButton.get(), isFrozen);
    enable (freezeButton.get(), !isFrozen);
    enable (saveButton.get(), isFrozen && fitReady);
    enable (smoothingDisplay.get(), isFrozen);
    enable (scaleDisplay.get(), !isFrozen);
    enable (latencyXBox.get(), !isFrozen);
    enable (latencyYBox.get(), !isFrozen);

    // The popup of the readout just disabled is closed, since its hover no longer reopens it.
    if (!isFrozen)
        show (smoothingControlsPanel.get(), false);
    else
        show (scaleControlsPanel.get(), false);

    // These swap the matched combo pairs; resized() then packs only the visible ones.
    show (algorithmCombo.get(), isFrozen);
    show (captureLengthCombo.get(), isFrozen);
    show (modeCombo.get(), !isFrozen);
    show (timeWindowCombo.get(), !isFrozen);

    updateTimeWindowEnablement();
    // Visibility changed, so the bar is laid out again.
    resized();
}

void PluginProcessorEditor::updateTimeWindowEnablement()
{
    // The time window matters only in mode index 1, the one pullLiveData draws as a time view. Any
    // mode value is clamped to 0 or 1 first.
    if (timeWindowCombo != nullptr)
        timeWindowCombo->setEnabled (readChoiceIndex (modeValue, 1) == 1);
}

void PluginProcessorEditor::smoothingKnobChanged()
{
    // Ignored while live, since there is no fitted curve to re-smooth.
    if (!frozen.load (std::memory_order_relaxed))
        return;

    smoothingDirty = true;
    // Every move restarts the 100 ms wait in resmoothIfDue.
    smoothingDirtyTime = juce::Time::getMillisecondCounter();
}

bool PluginProcessorEditor::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Ctrl+S by its key code: X11 delivers the text character 0x13 for it, never 's'.
    const auto code = juce::CharacterFunctions::toLowerCase (static_cast<juce::juce_wchar> (key.getKeyCode()));

    // Key code 'S' lowers to 's'. Ctrl+S is reported as handled even while live, so the keystroke
    // is used up without saving.
    if (code != 's' || !key.getModifiers().isCtrlDown())
        return false;

    if (frozen.load (std::memory_order_relaxed))
        requestSaveTransferFunction();

    return true;
}

void PluginProcessorEditor::parameterChanged (const juce::String& parameterID, float)
{
    // May run on the audio thread: flags only, no allocation, no lock, no posted call.
    if (parameterID == param_ids::visualizationMode)
        modeChangePending.store (true, std::memory_order_relaxed);
    else if (frozen.load (std::memory_order_relaxed))
        refitRequested.store (true, std::memory_order_relaxed);
}

//==============================================================================
void PluginProcessorEditor::startFit (bool newSnapshot)
{
    // A new snapshot takes a fresh capture and fits it; otherwise the existing snapshot is fitted
    // again with the current parameters.
    if (newSnapshot)
    {
        // A fit of a new snapshot reads the parameters as they are now: an older refit request is met by it.
        refitRequested.store (false, std::memory_order_relaxed);
        // When the audio side overran every copy of the capture, the freeze waits and the timer tries again.
        captureOverrun = !processor.captureAndRefit();
        freezePending = captureOverrun;
    }
    else
    {
        processor.refitTransferFunction();
    }

    // Until the fit that was just asked for has been handed over, the table shows an older curve.
    fitReady = false;
    // transferFunctionChanged enables Save only when this flag is set, that is, only when the
    // processor reported a fit running right after the request.
    fitAwaited = processor.isFitInProgress();

    if (saveButton != nullptr)
        saveButton->setEnabled (false);
}

void PluginProcessorEditor::transferFunctionChanged()
{
    // Rewrites are delivered in order: once the awaited fit is no longer running, this one is its result (a failed
    // fit rewrites nothing and leaves Save off).
    if (fitAwaited && frozen.load (std::memory_order_relaxed) && !freezePending && !processor.isFitInProgress())
    {
        fitAwaited = false;
        fitReady = true;

        if (saveButton != nullptr)
            saveButton->setEnabled (true);
    }

    // The plot is updated on every rewrite, including a re-smoothing, whether or not Save changed.
    pushTransferFunctionToVisualizer();
}

void PluginProcessorEditor::requestSaveTransferFunction()
{
    // Nothing to save without a library, while live, or before the fit is ready.
    if (processor.transferFunctionLibrary == nullptr || !frozen.load (std::memory_order_relaxed) || !fitReady)
        return;

    // A second request while a file dialog waits for the user is dropped.
    if (saveDialogs != nullptr && saveDialogs->isWaitingForUser())
        return;

    // Without an artist name, and unless the user chose not to be asked again, the name dialog
    // comes first; its callback carries on to saveTransferFunction.
    if (getArtistName().isNotEmpty() || getDoNotAskAgain())
        saveTransferFunction();
    else
        showArtistNameDialog (true);
}

void PluginProcessorEditor::saveTransferFunction()
{
    if (processor.transferFunctionLibrary == nullptr || saveDialogs == nullptr)
        return;

    const auto& library = *processor.transferFunctionLibrary;
    // The dialog opens in the library's user folder with a filter built from "*." and the
    // library's extension.
    const SaveFileDialogs::Request request{saveDialogTitle, library.userDir, "*." + library.extension};

    saveDialogs->chooseFile (
        request,
        [safeThis = juce::Component::SafePointer<PluginProcessorEditor> (this)] (const juce::File& chosen)
        {
            if (safeThis != nullptr)
                safeThis->saveToChosenFile (chosen);
        });
}

void PluginProcessorEditor::saveToChosenFile (const juce::File& chosen)
{
    // A default-constructed File is the dialog's way of saying no file was chosen.
    if (chosen == juce::File() || processor.transferFunctionLibrary == nullptr)
        return;

    // The extension first, so that the question below is about the file that will really be written.
    const auto& extension = processor.transferFunctionLibrary->extension;
    // For example, a chosen "curve" becomes "curve.<extension>", while a name that already has the
    // extension is kept as it is.
    const auto target = chosen.hasFileExtension (extension) ? chosen : chosen.withFileExtension (extension);

    if (!target.exists())
    {
        writeTransferFunctionFile (target);
        return;
    }

    // The target is captured by value, because the confirmation arrives later.
    saveDialogs->confirmOverwrite (
        target,
        [safeThis = juce::Component::SafePointer<PluginProcessorEditor> (this), target] (bool replace)
        {
            if (safeThis != nullptr && replace)
                safeThis->writeTransferFunctionFile (target);
        });
}

void PluginProcessorEditor::writeTransferFunctionFile (const juce::File& target)
{
    if (processor.transferFunctionLibrary == nullptr)
        return;

    const auto result = processor.transferFunctionLibrary->saveWithResult (target);

    // A failed write shows the library's error message; a successful one shows nothing.
    if (result.failed() && saveDialogs != nullptr)
        saveDialogs->showSaveError (target, result.getErrorMessage());
}

void PluginProcessorEditor::showArtistNameDialog (bool forSaving)
{
    // At most one name dialog exists: any earlier one is removed first.
    dismissArtistNameDialog();

    artistNameOverlay =
        openArtistNameDialog (*this, forSaving,
                              [safeThis = juce::Component::SafePointer<PluginProcessorEditor> (this), forSaving]
                              {
                                  if (safeThis == nullptr)
                                      return;

                                  // The dialog is removed before the save continues, so the file
                                  // dialog does not open beneath it.
                                  safeThis->dismissArtistNameDialog();

                                  if (forSaving)
                                      safeThis->saveTransferFunction();
                              });
    // The dialog is sized only when it was created as this editor's child.
    if (artistNameOverlay != nullptr && artistNameOverlay->getParentComponent() == this)
        artistNameOverlay->setBounds (getContentBounds());
}

void PluginProcessorEditor::dismissArtistNameDialog()
{
    // Removed from the editor now and deleted by a posted call, so a callback running inside the
    // dialog can finish first.
    detachAndDeleteLater (std::move (artistNameOverlay));
}

//==============================================================================
juce::String PluginProcessorEditor::getManualUrl()
{
    // Static, so the menu entry can call it without capturing the editor.
    return juce::String (UpdateCheckThread::websiteBaseUrl) + manualPath;
}

void PluginProcessorEditor::mouseEnter (const juce::MouseEvent& event)
{
    // The menu opens on hovering the logo, but not while display settings or a menu are already
    // open.
    if (logoButton != nullptr && event.eventComponent == logoButton.get() && displaySettingsPanel == nullptr &&
        logoMenu == nullptr)
        showLogoMenu();
}

void PluginProcessorEditor::showLogoMenu()
{
    closeLogoMenu();

    // Every entry closes the menu first; the entries reach the editor through safe pointers, since the panel
    // outlives its removal until a posted call deletes it.
    const auto safeThis = juce::Component::SafePointer<PluginProcessorEditor> (this);
    auto menu = std::make_unique<MenuPanel>();
    menu->onClose = [safeThis]
    {
        if (safeThis != nullptr)
            safeThis->closeLogoMenu();
    };
    menu->onSetArtistName = [safeThis]
    {
        if (safeThis != nullptr)
            safeThis->showArtistNameDialog (false);
    };
    menu->onDisplaySettings = [safeThis]
    {
        if (safeThis != nullptr)
            safeThis->showDisplaySettings();
    };
    menu->onCheckForUpdates = [safeThis]
    {
        if (safeThis != nullptr)
            safeThis->checkForUpdates();
    };
    // Captures nothing, because getManualUrl is static.
    menu->onOnlineManual = [] { platform::openUrlInBrowser (getManualUrl()); };

    menu->setAlwaysOnTop (true);
    addAndMakeVisible (*menu);
    logoMenu = std::move (menu);
    logoMenuOpen = true;
    // resized() places the new menu above the logo.
    resized();
}

void PluginProcessorEditor::showVisualizerContextMenu()
{
    if (visualizer == nullptr)
        return;

    // The popup look is refreshed from the current theme each time a menu opens.
    popupLookAndFeel.setPopupStyle (ui_core::makeThemedComboBoxStyle().popup);
    auto menu = buildVisualizerContextMenu (gridStrength, displayMode, &popupLookAndFeel);
    // The menu is anchored to a zero-size area at the pointer's screen position.
    const auto mouse = juce::Desktop::getMousePosition();

    // A dismissed menu still calls back, with result 0, which goes through
    // decodeVisualizerMenuResult like any other result.
    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withTargetComponent (visualizer.get())
                            .withTargetScreenArea ({mouse.x, mouse.y, 0, 0}),
                        [safeThis = juce::Component::SafePointer<PluginProcessorEditor> (this)] (int result)
                        {
                            if (safeThis != nullptr)
                                safeThis->applyVisualizerMenuResult (result);
                        });
}

void PluginProcessorEditor::applyVisualizerMenuResult (int result)
{
    const auto choice = decodeVisualizerMenuResult (result);

    // Results that decode to any other target change nothing.
    if (choice.target == VisualizerMenuChoice::Target::gridStrength)
        setGridStrength (choice.value);
    else if (choice.target == VisualizerMenuChoice::Target::displayMode)
        setDisplayMode (choice.value);
}

void PluginProcessorEditor::dismissMenusDrawnWithPopupLook()
{
    // An open plot menu paints with this editor's popup look, which goes with the editor: close it first. Its
    // result still arrives later, as a dismissal, and finds no editor.
    auto& desktop = juce::Desktop::getInstance();

    // Walks the desktop's windows from last to first. As soon as one paints with this editor's
    // popup look, every active menu is dismissed, not only that one.
    for (int i = desktop.getNumComponents(); --i >= 0;)
    {
        if (auto* window = desktop.getComponent (i);
            window != nullptr && &window->getLookAndFeel() == &popupLookAndFeel)
        {
            juce::PopupMenu::dismissAllActiveMenus();
            return;
        }
    }
}

//==============================================================================
float PluginProcessorEditor::readParameter (const std::atomic<float>* value, float fallback) const noexcept
{
    // Relaxed load: only the value is needed, with no ordering against other data.
    return value != nullptr ? value->load (std::memory_order_relaxed) : fallback;
}

int PluginProcessorEditor::readChoiceIndex (const std::atomic<float>* value, int lastIndex) const noexcept
{
    // A missing parameter reads as index 0.
    const auto raw = readParameter (value, 0.0f);

    // NaN and both infinities give index 0.
    if (!std::isfinite (raw))
        return 0;

    // Clamps to 0..lastIndex and rounds to nearest; with lastIndex 1, 0.4 gives 0, 0.6 gives 1 and
    // 3.0 gives 1.
    return static_cast<int> (std::lround (std::clamp (raw, 0.0f, static_cast<float> (lastIndex))));
}

void PluginProcessorEditor::timerCallback()
{
    closeLogoMenuIfMouseLeft();
    pollSystemHighContrast();
    updateSidechainWarning();

    // exchange both reads and clears the flag, so a mode change arriving after this line waits for
    // the next tick.
    if (modeChangePending.exchange (false, std::memory_order_relaxed))
        updateTimeWindowEnablement();

    const auto isFrozen = frozen.load (std::memory_order_relaxed);

    // The pending freeze starts its fit once the ring has written at least one capture length of
    // samples; for example, with a length of 48000 it waits until totalWritten reaches 48000.
    if (freezePending && isFrozen &&
        processor.captureRing.totalWritten.load (std::memory_order_relaxed) >= processor.getCaptureLengthInSamples())
    {
        freezePending = false;
        startFit (true);
    }

    // While a freeze waits for its capture a refit would fit the previous snapshot: the coming fit reads the
    // parameters as they are then, so the request is dropped.
    if (isFrozen && refitRequested.load (std::memory_order_relaxed))
    {
        refitRequested.store (false, std::memory_order_relaxed);

        if (!freezePending)
            startFit (false);
    }

    // Runs whether frozen or not; resmoothIfDue itself checks fitReady.
    resmoothIfDue();

    // Live data is pulled only while live, so a frozen plot keeps the fitted curve.
    if (visualizer != nullptr && !isFrozen)
        pullLiveData();
}

void PluginProcessorEditor::closeLogoMenu()
{
    // A menu button may be closing its own menu: the panel goes now and is deleted once the click is over.
    detachAndDeleteLater (std::move (logoMenu));
    logoMenuOpen = false;
}

void PluginProcessorEditor::closeLogoMenuIfMouseLeft()
{
    if (logoMenu == nullptr)
        return;

    // The menu stays while the pointer is over the logo or the menu. This is polled on each tick,
    // so no exit event is needed.
    const auto overLogo = logoButton != nullptr && isMouseInside (*logoButton);

    if (!overLogo && !isMouseInside (*logoMenu))
        closeLogoMenu();
}

void PluginProcessorEditor::pollSystemHighContrast()
{
    // The counter counts ticks; on the 20th it resets and the system setting is read.
    if (++tickCounter < highContrastPollTicks)
        return;

    tickCounter = 0;
    const auto on = platform::isSystemHighContrastOn();
    const std::uint8_t flag = on ? 1 : 0;

    // The theme is rebuilt only when the setting actually changed.
    if (flag == highContrast)
        return;

    highContrast = flag;
    ui_core::setSystemHighContrast (ui_core::themeSettings, on);
    applyThemeToComponents();
}

void PluginProcessorEditor::updateSidechainWarning()
{
    if (warningOverlay == nullptr)
        return;

    // Truncates the raw mode value instead of using readChoiceIndex; a value of exactly 1 means
    // the time view.
    const auto modeIsTime = static_cast<int> (readParameter (modeValue, 0.0f)) == 1;
    // Shown only while live, not in the time view, and with no active sidechain.
    const auto shouldShow = !(processor.sidechainActive.load (std::memory_order_relaxed) ||
                              frozen.load (std::memory_order_relaxed) || modeIsTime);

    if (warningOverlay->isVisible() == shouldShow)
        return;

    warningOverlay->setVisible (shouldShow);

    // Layout is needed only when showing, because resized() places the warning only while it is
    // visible.
    if (shouldShow)
        resized();
}

void PluginProcessorEditor::resmoothIfDue()
{
    if (!smoothingDirty)
        return;

    // Unsigned 32-bit subtraction still gives the elapsed time when the millisecond counter wraps.
    // For example, marked at 1000: at 1080 the difference is 80 and it waits; at 1100 the curve is
    // re-smoothed.
    if (juce::Time::getMillisecondCounter() - smoothingDirtyTime < resmoothDelayMs)
        return;

    smoothingDirty = false;

    // Only the fit of the current freeze is re-smoothed: after a failed fit the raw bins belong to an older one.
    if (fitReady && processor.hasFit && !processor.rawFitBins.empty())
        processor.writeSmoothedBinsToTransferFunction (
            smoothTransferCurve (processor.rawFitBins, processor.getSmoothingAmount()));
}

void PluginProcessorEditor::pullLiveData()
{
    // Reads a whole ring's worth of the latest samples from both channels; the buffers keep their
    // size after the first tick unless the capacity changes.
    const auto n = static_cast<int> (processor.captureRing.capacity);
    liveX.resize (static_cast<size_t> (n));
    liveY.resize (static_cast<size_t> (n));
    processor.captureRing.readLatest (liveX.data(), liveY.data(), n);

    const auto alignment =
        computeLiveAlignment (readParameter (latencyXValue, 0.0f), readParameter (latencyYValue, 0.0f));
    // A missing scale parameter gives a gain of 1.
    const auto gainX = scaleXValue != nullptr ? decibelsToDisplayGain (readParameter (scaleXValue, 0.0f)) : 1.0;
    const auto gainY = scaleYValue != nullptr ? decibelsToDisplayGain (readParameter (scaleYValue, 0.0f)) : 1.0;

    if (readChoiceIndex (modeValue, 1) == 1)
        updateTimeView (liveX.data(), liveY.data(), n, alignment, gainX, gainY);
    else
        updateTransferView (liveX.data(), liveY.data(), n, alignment, gainX, gainY);
}

void PluginProcessorEditor::updateTransferView (const double* x, const double* y, int n, const LiveAlignment& alignment,
                                                double gainX, double gainY)
{
    // plotPoints is a member buffer reused on every tick and shared with
    // pushTransferFunctionToVisualizer.
    buildTransferViewPoints (x, y, n, alignment, gainX, gainY, plotPoints);
    visualizer->setXYPoints (plotPoints);
    // The time traces are cleared, so only the XY plot shows.
    visualizer->clearTimeTraces();
}

void PluginProcessorEditor::updateTimeView (const double* x, const double* y, int n, const LiveAlignment& alignment,
                                            double gainX, double gainY)
{
    // The window comes from the time window choice, clamped to index 0..4.
    const auto window = timeViewWindowSize (readChoiceIndex (timeWindowValue, 4));
    buildTimeViewTraces (x, y, n, alignment, gainX, gainY, window, traceX, traceY);
    visualizer->setTimeTraces (traceX, traceY);
}

void PluginProcessorEditor::pushTransferFunctionToVisualizer()
{
    // While live the plot shows the live feed: a late fit result or a re-smoothing must not flash over it.
    if (visualizer == nullptr || !frozen.load (std::memory_order_relaxed))
        return;

    // Redraws the plot from the processor's current table.
    buildTableCurvePoints (processor.transferFunctionTable, plotPoints);
    visualizer->setXYPoints (plotPoints);
}

void PluginProcessorEditor::setGridStrength (std::uint8_t strength)
{
    const auto previous = gridStrength;
    gridStrength = strength;

    // The visualizer is updated even when the value is unchanged, so the constructor's call
    // applies the loaded strength.
    if (visualizer != nullptr)
        visualizer->setGraticuleOpacity (gridStrengthOpacityFactor (strength));

    // The preference is written only on a real change, clamped to 0..2.
    if (strength == previous)
        return;

    saveGridStrength (juce::jlimit (0, 2, static_cast<int> (strength)));
}

void PluginProcessorEditor::setDisplayMode (std::uint8_t mode)
{
    displayMode = mode;

    // Mode 1 switches the plot to dots; this setting is not stored.
    if (visualizer != nullptr)
        visualizer->setDotMode (mode == 1);
}

//==============================================================================
void PluginProcessorEditor::applyThemeToComponents()
{
    // Each style is rebuilt from the current theme, so the colours of a new theme or contrast
    // setting reach every component.
    if (controlStrip != nullptr)
        controlStrip->setStyle (makeTopStripStyle());

    if (logoButton != nullptr)
        logoButton->setStyle (makeLogoButtonStyle());

    for (auto* button : {playButton.get(), freezeButton.get()})
        if (button != nullptr)
            button->setStyle (makeIconButtonStyle());

    if (saveButton != nullptr)
        saveButton->setStyle (makeAccentIconButtonStyle());

    if (scaleDisplay != nullptr)
        scaleDisplay->setStyle (makeScaleReadoutStyle());

    if (scaleControlsPanel != nullptr)
        scaleControlsPanel->setStyle (makeScaleControlsPanelStyle());

    for (auto* box : {latencyXBox.get(), latencyYBox.get()})
        if (box != nullptr)
            box->setStyle (makeLatencyBoxStyle());

    if (smoothingDisplay != nullptr)
        smoothingDisplay->setStyle (makeValueDisplayStyle());

    if (smoothingControlsPanel != nullptr)
        smoothingControlsPanel->setStyle (makeSmoothingControlsPanelStyle());

    if (visualizer != nullptr)
        visualizer->setStyle (makeVisualizerStyle());

    if (tooltipPanel != nullptr)
        tooltipPanel->setStyle (makeStatusLineStyle());

    if (warningOverlay != nullptr)
        warningOverlay->setStyle (makeWarningOverlayStyle());

    if (displaySettingsPanel != nullptr)
        displaySettingsPanel->setStyle (ui_core::makeDisplaySettingsPanelStyle());

    repaint();
}

//==============================================================================
void PluginProcessorEditor::showDisplaySettings()
{
    // The snapshot keeps the user's own scale next to the effective one, which the display fit may have lowered.
    savedDisplayValues = ui_core::captureDisplayValues (ui_core::themeSettings, effectiveScale, userScale);

    // Any earlier panel is deleted at once before the new one is made.
    displaySettingsPanel.reset();
    displaySettingsPanel = std::make_unique<ui_core::DisplaySettingsPanel>();
    auto& panel = *displaySettingsPanel;

    panel.setStyle (ui_core::makeDisplaySettingsPanelStyle());
    panel.values = savedDisplayValues;
    panel.refreshControls();
    panel.repaint();
    // Fills the scale combo with the scales the display can hold.
    updateDisplaySettingsScaleLimits();

    // A hook only acts while its panel is the open one of a living editor: a closed panel waits for its deletion
    // detached, and a call it posted earlier may still arrive.
    const juce::Component::SafePointer<PluginProcessorEditor> safeThis (this);
    const auto* const opened = &panel;
    const auto isOpen = [safeThis, opened]
    { return safeThis != nullptr && safeThis->displaySettingsPanel.get() == opened; };

    // Each change is previewed live; nothing is stored until Apply.
    panel.onValuesChanged = [safeThis, isOpen] (const ui_core::DisplaySettingsPanel::Values& v)
    {
        if (isOpen())
            safeThis->applyDisplaySettings (v);
    };
    panel.onApply = [safeThis, isOpen] (const ui_core::DisplaySettingsPanel::Values& v)
    {
        if (!isOpen())
            return;

        safeThis->applyDisplaySettings (v);
        ui_core::saveThemeSettings (ui_core::themeSettings);

        // The scale preference is the user's choice: written only when one was picked here, never the scale a
        // small display lowered it to.
        if (v.uiScalePicked)
        {
            const auto picked = snapUiScale (ui_core::DisplaySettingsPanel::limitValues (v).uiScale);

            if (!juce::approximatelyEqual (loadUiScale(), static_cast<double> (picked)))
                saveUiScale (picked);
        }

        safeThis->dismissDisplaySettings();
    };
    // Cancel puts back the snapshot taken when the panel opened, scales included.
    panel.onCancel = [safeThis, isOpen]
    {
        if (!isOpen())
            return;

        safeThis->applyDisplaySettings (safeThis->savedDisplayValues);
        safeThis->dismissDisplaySettings();
    };

    // Added, sized to the content and brought to the front above the other always-on-top overlays.
    addAndMakeVisible (panel);
    panel.setBounds (getContentBounds());
    panel.setAlwaysOnTop (true);
    panel.toFront (false);
}

void PluginProcessorEditor::applyDisplaySettings (const ui_core::DisplaySettingsPanel::Values& values)
{
    const auto v = ui_core::DisplaySettingsPanel::limitValues (values);
    ui_core::applyDisplayValuesToTheme (ui_core::themeSettings, v);

    const auto scale = snapUiScale (v.uiScale);

    if (!juce::approximatelyEqual (scale, effectiveScale))
    {
        // The chrome can only be measured once a native window exists.
        if (getPeer() != nullptr)
            decorationSize = measureWindowDecoration();

        // Putting back a snapshot taken on a small display restores the user's scale above the one shown.
        effectiveScale = scale;
        // For example, restoring a snapshot with effective 1.0 and user scale 1.5 shows 1.0 but
        // keeps 1.5 as the user's scale, while picking 2.0 makes both 2.0.
        userScale = std::max (scale, v.userUiScale);
        // New limits and scale first, then the window is moved back onto the display if the new
        // size pushed it off.
        applyDisplaySizeLimits();
        applyEffectiveScale();
        keepWindowOnScreen (getAreaWithChrome (getAvailableDisplayArea(), decorationSize));
        updateDisplaySettingsScaleLimits();
    }

    // Theme values change with every call, so styles are reapplied even when the scale did not
    // change.
    applyThemeToComponents();
}

void PluginProcessorEditor::dismissDisplaySettings()
{
    detachAndDeleteLater (std::move (displaySettingsPanel));
}

//==============================================================================
void PluginProcessorEditor::checkForUpdates()
{
    // The controller is created on first use and then reused.
    if (updateCheck == nullptr)
        updateCheck = std::make_unique<UpdateCheckController> (*this);

    updateCheck->checkForUpdates();
    // Laid out at once, so its overlay fits the current content area.
    updateCheck->layoutOverlay (getContentBounds());
}

void PluginProcessorEditor::showUpdateOverlay()
{
    if (updateCheck == nullptr)
        updateCheck = std::make_unique<UpdateCheckController> (*this);

    updateCheck->showUpdateOverlay();
    updateCheck->layoutOverlay (getContentBounds());
}

void PluginProcessorEditor::handleUpdateCheckResult (const juce::String& response, const juce::String& currentVersion)
{
    // An empty reply stands for no reply at all; a reply that arrived is one the server answered with 200.
    if (updateCheck != nullptr)
        updateCheck->handleUpdateCheckResult (response.isEmpty() ? 0 : 200, response, currentVersion);
}

void PluginProcessorEditor::dismissUpdateOverlay()
{
    // Does nothing when no check was ever made.
    if (updateCheck != nullptr)
        updateCheck->dismissUpdateOverlay();
}

//==============================================================================
void PluginProcessorEditor::parentHierarchyChanged()
{
    // The first time the editor has a native peer, a single display fit is queued; displayFitDone
    // keeps later hierarchy changes from queueing more.
    if (!displayFitDone && getPeer() != nullptr)
    {
        displayFitDone = true;
        requestDeferredDisplayFit();
    }
}

void PluginProcessorEditor::parentSizeChanged()
{
    // Skipped during a user drag, since onResizeEnd queues the fit once the drag is over.
    if (!constrainer.isResizing() && displayFitDone && getPeer() != nullptr)
        requestDeferredDisplayFit();
}

void PluginProcessorEditor::setScaleFactor (float newScale)
{
    // A host scale that is not a finite number above 0 would make the transform singular: ignore it.
    if (!isUsableHostScale (newScale) || juce::approximatelyEqual (newScale, requestedHostScale))
        return;

    // The host's request is kept as asked; the host scale actually used may be lower.
    requestedHostScale = newScale;

    // Fitted at once (the deferred fit measures the window's chrome later), so that nothing is laid out or painted
    // at a scale the display cannot show.
    fitScalesToDisplay (getAvailableDisplayArea());
    // The size limits follow the new scale, and the current size is pulled within them.
    applyDisplaySizeLimits();

    if (getPeer() != nullptr)
        requestDeferredDisplayFit();

    updateDisplaySettingsScaleLimits();
}

void PluginProcessorEditor::fitScalesToDisplay (juce::Rectangle<int> area)
{
    // Like the user's scale, the host's is applied only as far as the display holds the editor; both are taken
    // again from what the user and the host asked for, so that a scale lowered on a small display comes back on a
    // larger one.
    const auto host = limitHostScaleToDisplay (requestedHostScale, area);
    // When no scale fits, the current effective scale is kept.
    const auto effective = fitUiScaleToDisplay (area, host, userScale).value_or (effectiveScale);

    // Nothing is reapplied when neither scale changed.
    if (juce::approximatelyEqual (host, hostScale) && juce::approximatelyEqual (effective, effectiveScale))
        return;

    hostScale = host;
    effectiveScale = effective;
    applyEffectiveScale();
    updateDisplaySettingsScaleLimits();
}

void PluginProcessorEditor::applyEffectiveScale()
{
    const auto scale = getTotalEditorScale (effectiveScale, hostScale);
    // The constrainer takes the scale before its limits, which applySizeLimits derives from the
    // same total scale.
    constrainer.setScale (scale);
    applySizeLimits();
    // The base class keeps the transform it applied and shows and places the resize corner for it.
    AudioProcessorEditor::setScaleFactor (scale);
}

void PluginProcessorEditor::applySizeLimits()
{
    // Above scale 1 the largest size is what the display holds, so that neither the resize corner nor a host (whose
    // sizes the framework's wrapper holds to these limits) takes the editor past the display.
    const auto maximum =
        getEditorMaximumSize (getAvailableDisplayArea(), getTotalEditorScale (effectiveScale, hostScale));
    // The lower limit is the fixed minimum editor size.
    constrainer.setSizeLimits (editorMinimumSize.x, editorMinimumSize.y, maximum.x, maximum.y);
}

void PluginProcessorEditor::requestDeferredDisplayFit()
{
    // Requests are coalesced: while a fit is posted, more requests add nothing.
    if (displayFitPending)
        return;

    displayFitPending = true;

    const auto posted = juce::MessageManager::callAsync (
        [safeThis = juce::Component::SafePointer<PluginProcessorEditor> (this)]
        {
            if (safeThis != nullptr)
                safeThis->performDisplayFit();
        });

    // If the message manager refused the call, the flag is cleared so a later request can post
    // again.
    if (!posted)
        displayFitPending = false;
}

void PluginProcessorEditor::performDisplayFit()
{
    // Cleared first, so a fit can be requested again while this one runs.
    displayFitPending = false;

    if (getPeer() == nullptr)
        return;

    decorationSize = measureWindowDecoration();
    fitScalesToDisplay (getAvailableDisplayArea());
    applyDisplaySizeLimits();

    // The first fit only records the size as the baseline and enables saving it; later fits store
    // the size when it changed.
    if (sizeRestored)
    {
        saveEditorSizeIfChanged();
    }
    else
    {
        sizeRestored = true;
        lastSavedSize = {getWidth(), getHeight()};
    }
}

juce::Point<int> PluginProcessorEditor::measureWindowDecoration() const
{
    auto* peer = getPeer();

    if (peer == nullptr)
        return {};

    // The host's chrome is measured from the native window handle.
    const auto hostChrome = measureHostWindowChrome (peer->getNativeHandle());

    juce::Point<int> standaloneChrome;
    auto* top = getTopLevelComponent();

    // Inside a standalone ResizableWindow the chrome is the difference in size, clamped at 0; for
    // example outer 820x640 and editor 800x600 give (20, 40).
    if (top != this && dynamic_cast<juce::ResizableWindow*> (top) != nullptr)
    {
        const auto outer = top->getScreenBounds();
        const auto inner = getScreenBounds();
        standaloneChrome = {std::max (0, outer.getWidth() - inner.getWidth()),
                            std::max (0, outer.getHeight() - inner.getHeight())};
    }

    return combineWindowChrome (hostChrome, standaloneChrome);
}

juce::Rectangle<int> PluginProcessorEditor::getAvailableDisplayArea() const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto screenBounds = getScreenBounds();
    const juce::Displays::Display* display = nullptr;

    // An editor with no size yet matches no display, so the primary display is used instead.
    if (screenBounds.getWidth() > 0 && screenBounds.getHeight() > 0)
        display = displays.getDisplayForRect (screenBounds);

    if (display == nullptr)
        display = displays.getPrimaryDisplay();

    if (display == nullptr)
        return {};

    // The display's user area less the window chrome.
    return getAreaWithoutChrome (display->userArea, decorationSize);
}

void PluginProcessorEditor::applyDisplaySizeLimits()
{
    applySizeLimits();

    const auto area = getAvailableDisplayArea();
    const auto current = juce::Point<int> (getWidth(), getHeight());
    const auto limited = limitEditorSizeToDisplay (current, area, hostScale, effectiveScale);

    // When no limited size is returned, the size is left alone and the window is not moved.
    if (!limited.has_value())
        return;

    // setBoundsConstrained passes the new size through the constrainer.
    if (*limited != current)
        setBoundsConstrained ({getX(), getY(), limited->x, limited->y});

    keepWindowOnScreen (getAreaWithChrome (area, decorationSize));
}

void PluginProcessorEditor::keepWindowOnScreen (juce::Rectangle<int> area)
{
    // Only a top-level ResizableWindow that is on the desktop is moved; any other top-level
    // component is left where it is.
    auto* window = dynamic_cast<juce::ResizableWindow*> (getTopLevelComponent());

    if (window == nullptr || !window->isOnDesktop() || area.isEmpty())
        return;

    const auto position = computeOnScreenPosition (window->getBounds(), area);

    if (position != window->getPosition())
        window->setTopLeftPosition (position);
}

void PluginProcessorEditor::updateDisplaySettingsScaleLimits()
{
    // Only the open panel needs the scale choices.
    if (displaySettingsPanel == nullptr)
        return;

    displaySettingsPanel->scaleFits = computeDisplayScaleFits (getAvailableDisplayArea(), hostScale);
    displaySettingsPanel->populateScaleCombo();
    displaySettingsPanel->selectScaleItem();
}

void PluginProcessorEditor::saveEditorSizeIfChanged()
{
    const auto size = juce::Point<int> (getWidth(), getHeight());

    // An unchanged size is not written again.
    if (size == lastSavedSize)
        return;

    saveEditorSize (size.x, size.y);
    lastSavedSize = size;
}

//==============================================================================
void PluginProcessorEditor::CornerResizerLookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h,
                                                                         bool isMouseOver, bool isMouseDragging)
{
    const auto& palette = ui_core::Theme::colours();
    // Uses a different theme colour while the pointer is over the corner or dragging it.
    g.setColour ((isMouseOver || isMouseDragging) ? palette[46] : palette[11]);

    const auto thickness = ui_core::Theme::strokeWidths()[1];
    const auto fw = static_cast<float> (w);
    const auto fh = static_cast<float> (h);

    // f takes 0, 0.3, 0.6 and 0.9, drawing four parallel diagonals that run 1 px past the bottom
    // and right edges. With w = h = 20, f = 0.6 draws from (12, 21) to (21, 12).
    for (float f = 0.0f; f < 1.0f; f += 0.3f)
        g.drawLine (f * fw, fh + 1.0f, fw + 1.0f, f * fh, thickness);
}
