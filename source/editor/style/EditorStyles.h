#pragma once

#include "editor/overlays/WarningOverlayPanel.h"
#include "editor/panels/HorizontalStrip.h"
#include "editor/panels/ScaleControlsPanel.h"
#include "editor/panels/SmoothingControlsPanel.h"
#include "ui_core/controls/IconButton.h"
#include "ui_core/controls/MultiLayerLogoButton.h"
#include "ui_core/controls/NumberBox.h"
#include "ui_core/controls/ParameterReadout.h"
#include "ui_core/text/TooltipDisplayPanel.h"
#include "ui_core/plot/WaveformVisualizer.h"

/** The plot's design tokens, derived from the current theme. */
struct VisualizerTokens
{
    /** Main trace (P6). */
    juce::Colour traceColour;
    /** Core stroke over the main trace's glow (P10). */
    juce::Colour coreColour;
    /** Second time trace (S7). */
    juce::Colour secondaryTraceColour;
    /** Core stroke over the second trace's glow (S10). */
    juce::Colour secondaryCoreColour;
    /** Grid, graticule and border lines (N4/2). */
    juce::Colour gridColour;
    float minorLineAlpha = 0.05f;
    float majorLineAlpha = 0.1f;
    float centreLineAlpha = 0.15f;
    float borderAlpha = 0.0f;
    float traceThickness = 2.0f;
    float lineThickness = 1.0f;
    float cornerRadius = 6.0f;
};

/** The plot's tokens. The record is kept and recomputed on the first call after the theme's version changed; the
    reference stays valid, its contents change then. Message thread only. */
const VisualizerTokens& getVisualizerTokens();

/** Play and freeze buttons: primary-hue icon and hover fills. */
ui_core::IconButton::Style makeIconButtonStyle();

/** Save button: pale icon, neutral hover and pressed fills. */
ui_core::IconButton::Style makeAccentIconButtonStyle();

/** The logo's six layer tints at rest and under the mouse, no hover backdrop. */
ui_core::MultiLayerLogoButton::Style makeLogoButtonStyle();

/** Background of the control bar. */
ui_panels::HorizontalStrip::Style makeTopStripStyle();

/** The plot: traces from the visualiser tokens, glow from the theme record, graticule, bezel and inner shadow. */
ui_core::WaveformVisualizer::Style makeVisualizerStyle();

/** The status line, before the editor strips its background and outline. */
ui_core::TooltipDisplayPanel::Style makeTooltipPanelStyle();

/** The "X Lag" and "Y Lag" boxes: the themed number box without a suffix. */
ui_core::NumberBox::Style makeLatencyBoxStyle();

/** The scale and smoothing readouts (the scale readout then takes a monospaced value font). */
ui_core::ReadoutStyle makeValueDisplayStyle();

/** The scale knobs' pop-up card. */
ui_panels::ScaleControlsPanel::Style makeScaleControlsPanelStyle();

/** The smoothing knob's pop-up card. */
ui_panels::SmoothingControlsPanel::Style makeSmoothingControlsPanelStyle();

/** The sidechain warning card. */
ui_core::WarningOverlayPanel::Style makeWarningOverlayStyle();
