/*
 * Builds and lays out the smoothing card: one knob from createPanelKnob, centred on a card painted
 * like the scale card. attachToParameter binds the knob later. setStyle stores the metrics that
 * paint and resized read.
 */
#include "editor/panels/SmoothingControlsPanel.h"

#include "editor/panels/CardPainting.h"
#include "editor/panels/PanelKnobs.h"

namespace ui_panels
{
namespace
{
constexpr int minimumKnobSize = 40;
} // namespace

SmoothingControlsPanel::SmoothingControlsPanel()
{
    // The range of 1..1024 in whole steps holds only until attachToParameter succeeds.
    knob = createPanelKnob (1.0, 1024.0, 1.0,
                            juce::String ("Smoothing - Transfer function smoothing window size.") + "\n" +
                                "Higher values produce smoother curves.");
    addAndMakeVisible (*knob);
    setSize (90, 100);
}

// The attachments are declared last, so they let go of the knobs before the knobs are destroyed.
SmoothingControlsPanel::~SmoothingControlsPanel() = default;

void SmoothingControlsPanel::setStyle (const Style& newStyle)
{
    style = newStyle;
    // The knob is re-styled from the theme factory, not from newStyle.
    knob->setStyle (ui_core::makeRotary3DKnobStyle());
    repaint();
}

void SmoothingControlsPanel::attachToParameter (juce::AudioProcessorValueTreeState& state,
                                                const juce::String& parameterId)
{
    attachment = attachKnob (state, parameterId, *knob);
}

void SmoothingControlsPanel::paint (juce::Graphics& g)
{
    paintCard (g, makeTopRoundedCard (getLocalBounds().toFloat(), style.cornerRadius), style, false);
}

void SmoothingControlsPanel::resized()
{
    const auto inset = style.contentInset;
    const auto innerW = juce::jmax (0, getWidth() - 2 * inset);
    const auto innerH = juce::jmax (0, getHeight() - 2 * inset);
    // The knob is the largest centred square of the inner area, never below 40. Example at 90 x
    // 100 with inset 12: inner area 66 x 76, side 66, placed at (12, 17).
    const auto side = juce::jmax (minimumKnobSize, juce::jmin (innerW, innerH));
    knob->setBounds (inset + (innerW - side) / 2, inset + (innerH - side) / 2, side, side);
}
} // namespace ui_panels
