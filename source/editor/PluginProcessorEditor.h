#pragma once

#include "editor/LiveView.h"
#include "editor/overlays/ArtistNameDialogOverlay.h"
#include "editor/overlays/DisplaySettingsPanel.h"
#include "editor/overlays/MenuPanel.h"
#include "editor/overlays/SaveFileDialogs.h"
#include "editor/overlays/WarningOverlayPanel.h"
#include "editor/panels/HorizontalStrip.h"
#include "editor/panels/InlineComboBoxAttachment.h"
#include "editor/panels/ScaleControlsPanel.h"
#include "editor/panels/SmoothingControlsPanel.h"
#include "editor/scale/ScaledEditorConstrainer.h"
#include "editor/update/UpdateCheckController.h"
#include "ui_core/text/ComboBoxPopupLookAndFeel.h"
#include "ui_core/plot/GlowSpillOverlay.h"
#include "ui_core/controls/IconButton.h"
#include "ui_core/text/InlineComboBox.h"
#include "ui_core/controls/MultiLayerLogoButton.h"
#include "ui_core/controls/NumberBox.h"
#include "ui_core/text/OverlayHost.h"
#include "ui_core/controls/ScaleDisplay.h"
#include "ui_core/controls/SmoothingDisplay.h"
#include "ui_core/text/TooltipDisplayPanel.h"
#include "ui_core/plot/WaveformVisualizer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class PluginAudioProcessor;

/** Gives two components the larger of their two widths; both keep their position and height. */
void matchWidths (juce::Component& a, juce::Component& b);

/** The plug-in's editor window: the phosphor plot above a control bar with the logo, the play / freeze / save
    buttons, the scale, latency and smoothing readouts, four inline combo boxes and a status line, with the glow
    spill and the sidechain warning on top. A 50 ms timer carries the captured audio into the plot. */
class PluginProcessorEditor : public juce::AudioProcessorEditor,
                              public ui_core::OverlayHost,
                              public juce::KeyListener,
                              public juce::Timer,
                              public juce::AudioProcessorValueTreeState::Listener
{
public:
    /** Builds the whole editor for the given processor, which must outlive it. */
    explicit PluginProcessorEditor (PluginAudioProcessor& owner);
    /** Saves a changed size, stops the timer, unhooks the processor and the parameters, then deletes the widgets. */
    ~PluginProcessorEditor() override;

    /** Opens the logo menu when the mouse enters the logo (the editor listens to the logo's mouse events). */
    void mouseEnter (const juce::MouseEvent& event) override;
    /** Asks for a display fit once the editor has a native window. */
    void parentHierarchyChanged() override;
    /** Fills the editor with the look-and-feel's window background. */
    void paint (juce::Graphics& g) override;
    /** Lays out the plot, the bar and the overlays within the content area (at most the largest editor size). */
    void resized() override;
    /** Asks for a display fit when the host window changed size (not during an interactive resize). */
    void parentSizeChanged() override;
    /** Takes a new host scale and applies it together with the UI scale, both within the display at once: the host's
        scale from 1 up to what the display holds, the UI scale lowered to fit, the size limited to the display; a
        value that is not a finite number above 0 is ignored. */
    void setScaleFactor (float newScale) override;

    /** The editor's keyboard shortcuts. */
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    /** One tick of the 50 ms timer: high-contrast poll, sidechain warning, pending freeze and refit, re-smoothing,
        live feed of the plot. */
    void timerCallback() override;
    /** Parameter-tree listener; may run on the audio thread, so it only sets atomic flags for the timer. */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** Hands the processor's table to the plot as the frozen curve; does nothing while live. */
    void pushTransferFunctionToVisualizer();
    /** Sets the plot's grid strength (0 Faint, 1 Medium, 2 Strong) and stores it in the preferences when it
        changed. */
    void setGridStrength (std::uint8_t strength);
    /** Sets the plot's display mode (0 Segments, 1 Scatter); not stored. */
    void setDisplayMode (std::uint8_t mode);
    /** Re-styles every widget of the editor from the current theme, then repaints. */
    void applyThemeToComponents();
    /** Applies the effective UI scale times the host scale to the editor's transform and its constrainer, whose
        largest size is then what the display holds at that scale. */
    void applyEffectiveScale();
    /** Posts one display fit to the message thread unless one is pending already. */
    void requestDeferredDisplayFit();

    //==============================================================================
    /** Save button and Ctrl+S: saves the frozen curve, asking for the artist name first when none is stored and the
        user has not declined. Does nothing without a fit of the current freeze or while a save dialog is open. */
    void requestSaveTransferFunction();
    /** Opens the save dialog in the user's transfer-function folder; the chosen file is written with the
        library's extension, after a question when that file exists. */
    void saveTransferFunction();
    /** Opens the artist-name dialog over the editor, replacing an open one; opened for saving, every way out goes
        on to the save dialog. */
    void showArtistNameDialog (bool forSaving);
    /** Closes the artist-name dialog: it leaves the editor at once and is deleted after the current handler. */
    void dismissArtistNameDialog();

    //==============================================================================
    /** Opens the "Display Settings" card over the whole editor, starting from the current theme and UI scale. */
    void showDisplaySettings();
    /** Applies display-settings values to the shared theme record and the UI scale at once, then re-styles the
        editor; values outside their ranges are limited first. */
    void applyDisplaySettings (const ui_core::DisplaySettingsPanel::Values& values);
    /** Closes the "Display Settings" card: it leaves the editor at once and is deleted once the current handler has
        returned, so the card's own buttons may close it. */
    void dismissDisplaySettings();

    //==============================================================================
    /** Starts an update check with its card, unless one is running (then only a closed card is shown again). */
    void checkForUpdates();
    /** Shows the update card in its checking state over the whole editor, replacing an open one. */
    void showUpdateOverlay();
    /** Fills the open update card from a reply (empty when none arrived); does nothing while the card is closed. */
    void handleUpdateCheckResult (const juce::String& response, const juce::String& currentVersion);
    /** Closes the update card: it leaves the editor at once and is deleted once the current handler has returned. */
    void dismissUpdateOverlay();

    //==============================================================================
    /** The "Online Manual" page on the maker's web site. */
    static juce::String getManualUrl();
    /** Opens the logo's menu directly above the logo, replacing an open one. */
    void showLogoMenu();
    /** Opens the plot's right-click menu (grid strength, display mode) at the mouse pointer; its result reaches the
        editor only while it exists. */
    void showVisualizerContextMenu();

    /** The resize corner's look: four diagonal grip lines in the theme's colours. */
    class CornerResizerLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        /** @internal */
        void drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool isMouseDragging) override;
    };

private:
    friend struct PluginProcessorEditorTestAccess;

    /** Where the content lies: the editor's area from the top left, at most the largest editor size. */
    juce::Rectangle<int> getContentBounds() const;

    void createTopPanel();
    void createOverlays();
    void wireCallbacks();

    void play();
    void freeze();
    void updateFreezeUI();
    void updateTimeWindowEnablement();
    void smoothingKnobChanged();

    void startFit (bool newSnapshot);
    void transferFunctionChanged();
    void saveToChosenFile (const juce::File& chosen);
    void writeTransferFunctionFile (const juce::File& target);

    void closeLogoMenu();
    void applyVisualizerMenuResult (int result);
    void dismissMenusDrawnWithPopupLook();
    void closeLogoMenuIfMouseLeft();
    void updateSidechainWarning();
    void pollSystemHighContrast();
    void resmoothIfDue();
    void pullLiveData();
    void updateTransferView (const double* x, const double* y, int n, const LiveAlignment& alignment, double gainX,
                             double gainY);
    void updateTimeView (const double* x, const double* y, int n, const LiveAlignment& alignment, double gainX,
                         double gainY);

    juce::Point<int> measureWindowDecoration() const;
    juce::Rectangle<int> getAvailableDisplayArea() const;
    void performDisplayFit();
    void fitScalesToDisplay (juce::Rectangle<int> area);
    void applyDisplaySizeLimits();
    void applySizeLimits();
    void keepWindowOnScreen (juce::Rectangle<int> area);
    void updateDisplaySettingsScaleLimits();
    void saveEditorSizeIfChanged();

    float readParameter (const std::atomic<float>* value, float fallback) const noexcept;
    int readChoiceIndex (const std::atomic<float>* value, int lastIndex) const noexcept;

    // The host's scale as it asked, and the one applied: the asked one within the display.
    float requestedHostScale = 1.0f;
    float hostScale = 1.0f;
    float userScale = 1.0f;
    float effectiveScale = 1.0f;
    bool displayFitDone = false;
    bool displayFitPending = false;
    juce::Point<int> decorationSize;
    juce::Point<int> lastSavedSize;
    bool sizeRestored = false;
    ui_core::ScaledEditorConstrainer constrainer{*this};
    CornerResizerLookAndFeel cornerResizerLookAndFeel;
    PluginAudioProcessor& processor;
    std::atomic<bool> frozen{false};
    bool freezePending = false;
    // The last freeze could not copy its capture because the audio side overran every copy; it waits for the next
    // tick, and the status line says why meanwhile.
    bool captureOverrun = false;
    std::uint8_t gridStrength = 0;
    std::uint8_t displayMode = 0;
    ui_core::ComboBoxPopupLookAndFeel popupLookAndFeel;
    bool smoothingDirty = false;
    std::uint32_t smoothingDirtyTime = 0;
    std::atomic<bool> refitRequested{false};
    // Set by the parameter listener when "visualizationMode" changed; the timer then updates the time-window box.
    std::atomic<bool> modeChangePending{false};

    std::unique_ptr<ui_core::WaveformVisualizer> visualizer;
    std::unique_ptr<ui_panels::HorizontalStrip> controlStrip;
    std::unique_ptr<ui_core::MultiLayerLogoButton> logoButton;
    std::unique_ptr<ui_core::IconButton> playButton;
    std::unique_ptr<ui_core::IconButton> freezeButton;
    std::unique_ptr<ui_core::IconButton> saveButton;
    std::unique_ptr<ui_core::ScaleDisplay> scaleDisplay;
    std::unique_ptr<ui_panels::ScaleControlsPanel> scaleControlsPanel;
    std::unique_ptr<ui_core::NumberBox> latencyXBox;
    std::unique_ptr<ui_core::NumberBox> latencyYBox;
    std::unique_ptr<ui_core::SmoothingDisplay> smoothingDisplay;
    std::unique_ptr<ui_panels::SmoothingControlsPanel> smoothingControlsPanel;
    std::unique_ptr<ui_core::InlineComboBox> algorithmCombo;
    std::unique_ptr<ui_core::InlineComboBox> captureLengthCombo;
    std::unique_ptr<ui_core::InlineComboBox> modeCombo;
    std::unique_ptr<ui_core::InlineComboBox> timeWindowCombo;

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    std::unique_ptr<SliderAttachment> scaleXAttachment;
    std::unique_ptr<SliderAttachment> scaleYAttachment;
    std::unique_ptr<SliderAttachment> latencyXAttachment;
    std::unique_ptr<SliderAttachment> latencyYAttachment;
    std::unique_ptr<SliderAttachment> smoothingAttachment;
    std::unique_ptr<ui_panels::InlineComboBoxAttachment> algorithmAttachment;
    std::unique_ptr<ui_panels::InlineComboBoxAttachment> captureLengthAttachment;
    std::unique_ptr<ui_panels::InlineComboBoxAttachment> modeAttachment;
    std::unique_ptr<ui_panels::InlineComboBoxAttachment> timeWindowAttachment;

    std::unique_ptr<ui_core::GlowSpillOverlay> glowSpillOverlay;
    std::unique_ptr<ui_core::TooltipDisplayPanel> tooltipPanel;
    std::unique_ptr<ui_core::WarningOverlayPanel> warningOverlay;
    std::unique_ptr<ArtistNameDialogOverlay> artistNameOverlay;
    std::unique_ptr<ui_core::DisplaySettingsPanel> displaySettingsPanel;
    ui_core::DisplaySettingsPanel::Values savedDisplayValues;
    std::uint8_t highContrast = 0;
    std::int32_t tickCounter = 0;
    std::unique_ptr<MenuPanel> logoMenu;
    bool logoMenuOpen = false;
    // The update card and the "UpdateCheck" thread behind it; its destructor waits at most 500 ms for a request.
    std::unique_ptr<UpdateCheckController> updateCheck;

    // Parameter values read by the timer, looked up once.
    const std::atomic<float>* latencyXValue = nullptr;
    const std::atomic<float>* latencyYValue = nullptr;
    const std::atomic<float>* scaleXValue = nullptr;
    const std::atomic<float>* scaleYValue = nullptr;
    const std::atomic<float>* smoothingValue = nullptr;
    const std::atomic<float>* modeValue = nullptr;
    const std::atomic<float>* timeWindowValue = nullptr;

    // Buffers of the live feed and the frozen curve, kept between ticks so that a steady tick allocates nothing.
    std::vector<double> liveX, liveY;
    std::vector<juce::Point<double>> plotPoints;
    std::vector<float> traceX, traceY;

    // Save flow: the dialogs of a save (closed with the editor, so none answers a deleted one), and whether the table
    // holds a fit of the current freeze (`fitReady`) or one is on its way (`fitAwaited`).
    std::unique_ptr<SaveFileDialogs> saveDialogs;
    bool fitAwaited = false;
    bool fitReady = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessorEditor)
};
