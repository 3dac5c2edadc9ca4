/*
 * Builds, lays out and paints the scale card: two knobs from createPanelKnob, each under a
 * caption, on a card drawn by paintCard. The constructor creates and sizes everything.
 * attachToParameters later hands the knobs to the tree. setStyle stores the metrics that paint and
 * resized read, and resized derives one shared knob size from them.
 */
#include "editor/panels/ScaleControlsPanel.h"

#include "editor/panels/CardPainting.h"
#include "editor/panels/PanelKnobs.h"

namespace ui_panels
{
namespace
{
const char* const visibilityHint = "Higher values make smaller signals more visible.";
constexpr int minimumKnobSize = 40;
} // namespace

ScaleControlsPanel::ScaleControlsPanel()
{
    // These ranges hold only until attachToParameters succeeds. Both tooltips end with the same
    // visibility hint on a second line.
    knobX = createPanelKnob (
        -36.0, 36.0, 0.1, juce::String ("Scale X - Visualization gain for sidechain input.") + "\n" + visibilityHint);
    knobY = createPanelKnob (-36.0, 36.0, 0.1,
                             juce::String ("Scale Y - Visualization gain for main input.") + "\n" + visibilityHint);
    addAndMakeVisible (*knobX);
    addAndMakeVisible (*knobY);

    labelX = std::make_unique<ui_core::TextLabel> ("Scale X");
    labelY = std::make_unique<ui_core::TextLabel> ("Scale Y");
    for (auto* label : {labelX.get(), labelY.get()})
    {
        label->setStyle (ui_core::makeTextLabelStyle());
        addAndMakeVisible (*label);
    }

    setSize (180, 100);
}

// The attachments are declared last, so they let go of the knobs before the knobs are destroyed.
ScaleControlsPanel::~ScaleControlsPanel() = default;

void ScaleControlsPanel::setStyle (const Style& newStyle)
{
    style = newStyle;
    // The knobs and captions are re-styled from the theme factories, not from newStyle. The Style
    // struct only feeds the card painting and the layout.
    for (auto* knob : {knobX.get(), knobY.get()})
        knob->setStyle (ui_core::makeRotary3DKnobStyle());
    for (auto* label : {labelX.get(), labelY.get()})
        label->setStyle (ui_core::makeTextLabelStyle());
    repaint();
}

void ScaleControlsPanel::attachToParameters (juce::AudioProcessorValueTreeState& state,
                                             const juce::String& parameterIdX, const juce::String& parameterIdY)
{
    attachmentX = attachKnob (state, parameterIdX, *knobX);
    attachmentY = attachKnob (state, parameterIdY, *knobY);
}

void ScaleControlsPanel::paint (juce::Graphics& g)
{
    paintCard (g, makeTopRoundedCard (getLocalBounds().toFloat(), style.cornerRadius), style, false);
}

void ScaleControlsPanel::resized()
{
    const auto inset = style.contentInset;
    const auto gap = style.knobGap;
    const auto labelGap = style.labelGap;
    const auto innerW = juce::jmax (0, getWidth() - 2 * inset);
    const auto innerH = juce::jmax (0, getHeight() - 2 * inset);
    const auto labelHeight = labelX->getPreferredHeight();

    // Both knobs share one square size, limited by the height left under the caption and by half
    // the width less the gap. It is never below 40, even if that runs past the inset. Example at
    // 180 x 100 with a 16 pixel caption: inner area 156 x 76, so knob = max(40, min(56, 70)) = 56,
    // top = 12 and kx = 12 + (156 - 112 - 16) / 2 = 26.
    const auto knob = juce::jmax (minimumKnobSize, juce::jmin (innerH - labelGap - labelHeight, (innerW - gap) / 2));
    const auto top = inset + (innerH - knob - labelGap - labelHeight) / 2;
    const auto kx = inset + (innerW - 2 * knob - gap) / 2;

    // Each caption is half a gap wider than its knob and shifted left by a quarter gap, so it
    // stays centred over the knob.
    labelX->setBounds (kx - gap / 4, top, knob + gap / 2, labelHeight);
    labelY->setBounds (kx - gap / 4 + knob + gap, top, knob + gap / 2, labelHeight);
    knobX->setBounds (kx, top + labelHeight + labelGap, knob, knob);
    knobY->setBounds (kx + knob + gap, top + labelHeight + labelGap, knob, knob);
}
} // namespace ui_panels
