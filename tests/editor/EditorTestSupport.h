#pragma once

#include "editor/PluginProcessorEditor.h"
#include "plugin/PluginAudioProcessor.h"

#include <cmath>
#include <memory>
#include <vector>

/** Reaches the editor's private parts for tests, renders and benchmarks. */
struct PluginProcessorEditorTestAccess
{
    static ui_core::WaveformVisualizer& visualizer (PluginProcessorEditor& e) { return *e.visualizer; }
    static ui_panels::HorizontalStrip& controlStrip (PluginProcessorEditor& e) { return *e.controlStrip; }
    static ui_core::MultiLayerLogoButton& logo (PluginProcessorEditor& e) { return *e.logoButton; }
    static ui_core::IconButton& playButton (PluginProcessorEditor& e) { return *e.playButton; }
    static ui_core::IconButton& freezeButton (PluginProcessorEditor& e) { return *e.freezeButton; }
    static ui_core::IconButton& saveButton (PluginProcessorEditor& e) { return *e.saveButton; }
    static ui_core::ScaleDisplay& scaleDisplay (PluginProcessorEditor& e) { return *e.scaleDisplay; }
    static ui_panels::ScaleControlsPanel& scalePanel (PluginProcessorEditor& e) { return *e.scaleControlsPanel; }
    static ui_core::NumberBox& latencyXBox (PluginProcessorEditor& e) { return *e.latencyXBox; }
    static ui_core::NumberBox& latencyYBox (PluginProcessorEditor& e) { return *e.latencyYBox; }
    static ui_core::SmoothingDisplay& smoothingDisplay (PluginProcessorEditor& e) { return *e.smoothingDisplay; }
    static ui_panels::SmoothingControlsPanel& smoothingPanel (PluginProcessorEditor& e)
    {
        return *e.smoothingControlsPanel;
    }
    static ui_core::InlineComboBox& algorithmCombo (PluginProcessorEditor& e) { return *e.algorithmCombo; }
    static ui_core::InlineComboBox& captureLengthCombo (PluginProcessorEditor& e) { return *e.captureLengthCombo; }
    static ui_core::InlineComboBox& modeCombo (PluginProcessorEditor& e) { return *e.modeCombo; }
    static ui_core::InlineComboBox& timeWindowCombo (PluginProcessorEditor& e) { return *e.timeWindowCombo; }
    static ui_core::TooltipDisplayPanel& tooltipPanel (PluginProcessorEditor& e) { return *e.tooltipPanel; }
    static ui_core::WarningOverlayPanel& warning (PluginProcessorEditor& e) { return *e.warningOverlay; }
    static ui_core::GlowSpillOverlay& glowSpill (PluginProcessorEditor& e) { return *e.glowSpillOverlay; }
    static ui_core::ScaledEditorConstrainer& constrainer (PluginProcessorEditor& e) { return e.constrainer; }

    static bool isFrozen (PluginProcessorEditor& e) { return e.frozen.load(); }
    static bool isFreezePending (PluginProcessorEditor& e) { return e.freezePending; }
    static bool isRefitRequested (PluginProcessorEditor& e) { return e.refitRequested.load(); }
    static std::uint8_t gridStrength (PluginProcessorEditor& e) { return e.gridStrength; }
    static std::uint8_t displayMode (PluginProcessorEditor& e) { return e.displayMode; }
    static float hostScale (PluginProcessorEditor& e) { return e.hostScale; }
    static float userScale (PluginProcessorEditor& e) { return e.userScale; }
    static float effectiveScale (PluginProcessorEditor& e) { return e.effectiveScale; }
    static bool isSizeRestored (PluginProcessorEditor& e) { return e.sizeRestored; }
    static juce::Point<int> lastSavedSize (PluginProcessorEditor& e) { return e.lastSavedSize; }

    static bool hasLogoMenu (PluginProcessorEditor& e) { return e.logoMenu != nullptr; }
    /** Opens a logo menu panel above the logo, as hovering the logo does. */
    static juce::Component& openLogoMenu (PluginProcessorEditor& e)
    {
        e.logoMenu = std::make_unique<MenuPanel>();
        e.addAndMakeVisible (*e.logoMenu);
        e.logoMenu->setAlwaysOnTop (true);
        e.logoMenuOpen = true;
        e.resized();
        return *e.logoMenu;
    }

    /** Puts a stand-in in place of the save flow's dialogs. */
    static void setSaveDialogs (PluginProcessorEditor& e, std::unique_ptr<SaveFileDialogs> dialogs)
    {
        e.saveDialogs = std::move (dialogs);
    }
    static ArtistNameDialogOverlay* artistNameOverlay (PluginProcessorEditor& e) { return e.artistNameOverlay.get(); }
    static bool isFitReady (PluginProcessorEditor& e) { return e.fitReady; }
    /** Counts the table as the fit of the current freeze, as the hand-over of a fit does. */
    static void markFitReady (PluginProcessorEditor& e) { e.fitReady = true; }

    static ui_core::DisplaySettingsPanel* displaySettings (PluginProcessorEditor& e)
    {
        return e.displaySettingsPanel.get();
    }
    static const ui_core::DisplaySettingsPanel::Values& savedDisplayValues (PluginProcessorEditor& e)
    {
        return e.savedDisplayValues;
    }

    /** Points the editor's update check at another server (a loopback one in tests), replacing its controller. */
    static void useUpdateServer (PluginProcessorEditor& e, UpdateCheckThread::Request request)
    {
        e.updateCheck = std::make_unique<UpdateCheckController> (e, std::move (request));
    }
    static UpdateCheckOverlay* updateOverlay (PluginProcessorEditor& e)
    {
        return e.updateCheck != nullptr ? e.updateCheck->getOverlay() : nullptr;
    }
    static bool isUpdateCheckRunning (PluginProcessorEditor& e)
    {
        return e.updateCheck != nullptr && e.updateCheck->isCheckRunning();
    }

    static MenuPanel* logoMenu (PluginProcessorEditor& e) { return e.logoMenu.get(); }
    static const juce::LookAndFeel& popupLook (PluginProcessorEditor& e) { return e.popupLookAndFeel; }

    static void play (PluginProcessorEditor& e) { e.play(); }
    static void freeze (PluginProcessorEditor& e) { e.freeze(); }
    /** Freezes without starting a fit, as if the capture were still incomplete and stays so. */
    static void freezeWithoutFit (PluginProcessorEditor& e)
    {
        e.frozen.store (true);
        e.updateFreezeUI();
    }
};

namespace tz_test
{
/** Sample rate of the fed processors. */
inline constexpr double feedSampleRate = 44100.0;

/** A processor with a stereo main bus and a stereo sidechain, prepared for blocks of 512 samples. */
inline std::unique_ptr<PluginAudioProcessor> makeEditorTestProcessor()
{
    auto processor = std::make_unique<PluginAudioProcessor>();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    processor->setBusesLayout (layout);
    processor->prepareToPlay (feedSampleRate, 512);
    return processor;
}

/** The sine sent into the device: X at sample t. */
inline double testSineX (long long t, double periodSamples = 441.0, double amplitude = 0.8)
{
    return amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * static_cast<double> (t) / periodSamples);
}

/** The device's answer to X. */
inline double testDeviceY (double x)
{
    return std::tanh (2.0 * x);
}

/** Feeds `count` samples through processBlock: X = sine on the sidechain, Y = tanh (2X) on the main input,
    continuing at sample `first`. The ring holds them widened from float. */
inline void feedSineThroughTanh (PluginAudioProcessor& processor, long long first, int count)
{
    juce::AudioBuffer<float> buffer (4, 512);
    juce::MidiBuffer midi;

    for (int done = 0; done < count;)
    {
        const auto n = std::min (512, count - done);
        buffer.setSize (4, n, false, false, true);

        for (int i = 0; i < n; ++i)
        {
            const auto x = testSineX (first + done + i);
            const auto y = testDeviceY (x);
            buffer.setSample (0, i, static_cast<float> (y));
            buffer.setSample (1, i, static_cast<float> (y));
            buffer.setSample (2, i, static_cast<float> (x));
            buffer.setSample (3, i, static_cast<float> (x));
        }

        processor.processBlock (buffer, midi);
        done += n;
    }
}

/** Feeds `count` samples of white noise (uniform in -0.9..0.9, fixed seed) as X, and tanh (2X) as Y. */
inline void feedNoiseThroughTanh (PluginAudioProcessor& processor, int count, juce::int64 seed = 7)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (4, 512);
    juce::MidiBuffer midi;

    for (int done = 0; done < count;)
    {
        const auto n = std::min (512, count - done);
        buffer.setSize (4, n, false, false, true);

        for (int i = 0; i < n; ++i)
        {
            const auto x = 0.9 * (2.0 * random.nextDouble() - 1.0);
            const auto y = testDeviceY (x);
            buffer.setSample (0, i, static_cast<float> (y));
            buffer.setSample (1, i, static_cast<float> (y));
            buffer.setSample (2, i, static_cast<float> (x));
            buffer.setSample (3, i, static_cast<float> (x));
        }

        processor.processBlock (buffer, midi);
        done += n;
    }
}

/** The bins of a smooth device curve, tanh (2x) normalised to 1 at the ends, on the table's grid. */
inline std::vector<double> deviceCurveBins()
{
    std::vector<double> bins (16384);
    for (size_t i = 0; i < bins.size(); ++i)
        bins[i] = std::tanh (2.0 * (-1.0 + 2.0 * static_cast<double> (i) / 16383.0)) / std::tanh (2.0);
    return bins;
}

/** Sets a parameter to a plain value (a choice parameter to an index), notifying its listeners; false when the
    tree has no such parameter. */
inline bool setPlainParameter (PluginAudioProcessor& processor, const juce::String& id, float plainValue)
{
    auto* parameter = processor.parameters.getParameter (id);
    if (parameter == nullptr)
        return false;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    return true;
}
} // namespace tz_test
