/*
 * Renders a sheet holding the kit's knob, number box, icon buttons, logo button and parameter
 * readouts, each shown in five states across the columns, at scales 1 and 2. ControlsSheet builds
 * every row in its constructor and then drives each column into its state with synthetic mouse
 * events, enable flags, toggles or text editing. The test checks that each child paints at least
 * one pixel that differs from the sheet's background and saves both images. applyStates finds
 * widgets by column index, so it depends on the order in which the constructor pushed them.
 */
#include "RenderSupport.h"

#include "plugin/PluginAudioProcessor.h"
#include "ui_core/theme/FontHelpers.h"
#include "ui_core/controls/IconButton.h"
#include "ui_core/controls/MultiLayerLogoButton.h"
#include "ui_core/controls/NumberBox.h"
#include "ui_core/controls/Rotary3DKnob.h"
#include "ui_core/controls/ScaleDisplay.h"
#include "ui_core/controls/SmoothingDisplay.h"
#include "ui_core/theme/Theme.h"
#include "plugin/ParameterIds.h"

#include <BinaryData.h>

#include <memory>
#include <vector>

namespace
{
using namespace ui_core;

// Each row is a caption strip of captionHeight above a body of rowHeight; each column is one
// state.
constexpr int margin = 16;
constexpr int captionHeight = 16;
constexpr int cellWidth = 136;
constexpr int rowHeight = 100;
constexpr int columns = 5;
// Column index is the state applyStates sets: 0 untouched, 1 hover, 2 pressed, 3 disabled, 4 text
// editing or toggled.
const char* const stateNames[columns] = {"normal", "hover", "pressed", "disabled", "editing / toggled"};

// Builds a synthetic single-click event at a local position, with the component as both event
// component and originator, the current time as both event and mouse-down time, and no modifiers.
juce::MouseEvent eventAt (juce::Component& component, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, {},
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, 1,
                             false);
}

// Centre in the component's own coordinates, which is what eventAt expects.
juce::Point<float> centreOf (const juce::Component& component)
{
    return component.getLocalBounds().toFloat().getCentre();
}

// Every kit control of this area in each of its states, one row per widget kind.
class ControlsSheet : public juce::Component
{
public:
    // Per column this adds one knob, one box, three icons and two readouts, so later icons sit at
    // column*3+i and readouts at column*2+i.
    ControlsSheet()
    {
        for (int column = 0; column < columns; ++column)
        {
            addKnob (column);
            addNumberBox (column);
            addIcon (column, "play", BinaryData::play_svg, 2);
            addIcon (column, "freeze", BinaryData::freeze_svg, 2);
            addIcon (column, "save", BinaryData::save_svg, 2);
            addReadouts (column);
        }
        addLogo (0, false);
        addLogo (1, true);
        // With the constants above: width 2*16 + 5*136 = 712, height 2*16 + 5*(100 + 16) = 612.
        setSize (2 * margin + columns * cellWidth, 2 * margin + 5 * (rowHeight + captionHeight));
        // States are applied only once every child exists and is placed.
        applyStates();
    }

    void paint (juce::Graphics& g) override
    {
        const auto& palette = Theme::colours();
        // Palette entry 0 is the colour the test compares against; any widget area left entirely
        // in it counts as not drawn.
        g.fillAll (palette[0]);
        g.setFont (makeFont (interRegular, 11.0f));
        g.setColour (palette[11]);
        // Captions go into every cell, including row 3 cells that hold no logo.
        for (int row = 0; row < 5; ++row)
            for (int column = 0; column < columns; ++column)
                g.drawText (stateNames[column], cell (row, column).withHeight (captionHeight),
                            juce::Justification::centredLeft);
    }

private:
    // Example: row 2, column 1 gives x = 16 + 136 = 152, y = 16 + 2*116 = 248, size 136 by 116.
    static juce::Rectangle<int> cell (int row, int column)
    {
        return {margin + column * cellWidth, margin + row * (rowHeight + captionHeight), cellWidth,
                rowHeight + captionHeight};
    }

    static juce::Rectangle<int> body (int row, int column) { return cell (row, column).withTrimmedTop (captionHeight); }

    void addKnob (int column)
    {
        auto knob = std::make_unique<Rotary3DKnob>();
        knob->setStyle (makeRotary3DKnobStyle());
        knob->textEntry.style = makeSliderTextEntryStyle();
        knob->setRange (-36.0, 36.0, 0.1);
        // Each column starts from a different value, -3.3 in column 0 and 12 more per column.
        knob->setValue (-3.3 + 12.0 * column, juce::dontSendNotification);
        knob->setBounds (body (0, column).removeFromLeft (64).withHeight (64));
        addAndMakeVisible (*knob);
        knobs.push_back (std::move (knob));
    }

    void addNumberBox (int column)
    {
        auto box = std::make_unique<NumberBox> (column % 2 == 0 ? "X Lag" : "Y Lag");
        box->setStyle (makeNumberBoxStyle());
        // Column 4, the editing column, gets a 0.01 interval while the others step by 1.
        box->setRange (0.0, 512.0, column == 4 ? 0.01 : 1.0);
        box->setValue (17.0 + column, juce::dontSendNotification);
        box->setBounds (body (1, column).getX(), body (1, column).getY(), 80, 50);
        addAndMakeVisible (*box);
        boxes.push_back (std::move (box));
    }

    void addIcon (int column, const char* name, const char* svg, int row)
    {
        auto button = std::make_unique<IconButton> (name);
        IconButton::Style style;
        const auto& palette = Theme::colours();
        style.iconColour = Theme::controlColours().colours[2];
        style.iconHoverColour = palette[54];
        style.iconDownColour = palette[57];
        style.iconDisabledColour = palette[58];
        style.hoverBackgroundColour = Theme::buttonVariants()[0].colours[1];
        style.hoverBackgroundAlpha = 0.2f;
        style.downBackgroundColour = Theme::buttonVariants()[0].colours[2];
        style.downBackgroundAlpha = 0.3f;
        style.iconToggledColour = palette[45];
        style.toggledOutlineColour = palette[45];
        button->setStyle (style);
        button->setIcon (svg);
        // addIcon runs three times per column, so the count modulo 3 places play, freeze and save
        // at 0, 45 and 90 pixels across the same body.
        const auto index = static_cast<int> (icons.size()) % 3;
        const auto area = body (row, column);
        button->setBounds (area.getX() + index * 45, area.getY(), 43, 43);
        addAndMakeVisible (*button);
        icons.push_back (std::move (button));
    }

    void addLogo (int column, bool hovered)
    {
        auto logo = std::make_unique<MultiLayerLogoButton> ("logo");
        MultiLayerLogoButton::Style style;
        const auto& palette = Theme::colours();
        style.normalColours = {Theme::neutralShade (8, 0), Theme::neutralShade (8, 0), Theme::neutralShade (0, 0),
                               Theme::neutralShade (8, 0), Theme::neutralShade (0, 0), Theme::neutralShade (8, 0)};
        style.hoverColours = {Theme::neutralShade (9, 0), Theme::primaryShade (10),   Theme::neutralShade (0, 0),
                              Theme::neutralShade (9, 0), Theme::neutralShade (0, 0), palette[45]};
        style.logoSize = 64;
        style.inset = 2;
        style.cornerRadius = 6.0f;
        logo->setStyle (style);
        const char* const layers[] = {BinaryData::logo_layer1_svg, BinaryData::logo_layer2_svg,
                                      BinaryData::logo_layer3_svg, BinaryData::logo_layer4_svg,
                                      BinaryData::logo_layer5_svg, BinaryData::logo_layer6_svg};
        // A layer whose SVG does not parse keeps its previous drawable; rebuildLayers runs once
        // all layers are set.
        for (size_t i = 0; i < logo->layers.size(); ++i)
            if (auto xml = juce::XmlDocument::parse (juce::String::fromUTF8 (layers[i])))
                logo->layers[i] = juce::Drawable::createFromSVG (*xml);
        logo->rebuildLayers();
        logo->setBounds (body (3, column).withSize (68, 68));
        addAndMakeVisible (*logo);
        // The hovered logo gets its state set directly rather than through a mouse event.
        logo->setState (hovered ? juce::Button::buttonOver : juce::Button::buttonNormal);
        logos.push_back (std::move (logo));
    }

    void addReadouts (int column)
    {
        ReadoutStyle style;
        style.valueFont = makeMonoFont (15.0f);
        style.labelFont = withTracking (makeFont (interMedium, 11.0f), 0.1f);
        // The readouts read from the sheet's own processor, a member already constructed when the
        // constructor body calls this.
        auto scale = std::make_unique<ScaleDisplay> (processor.parameters, param_ids::scaleX, param_ids::scaleY);
        auto smoothing = std::make_unique<SmoothingDisplay> (processor.parameters, param_ids::smoothing);
        // Both readouts take one style through their common ParameterReadout base.
        for (auto* readout :
             {static_cast<ParameterReadout*> (scale.get()), static_cast<ParameterReadout*> (smoothing.get())})
            readout->setStyle (style);
        const auto area = body (4, column);
        scale->setBounds (area.getX(), area.getY(), 122, 50);
        smoothing->setBounds (area.getX(), area.getY() + 52, 72, 48);
        addAndMakeVisible (*scale);
        addAndMakeVisible (*smoothing);
        readouts.push_back (std::move (scale));
        readouts.push_back (std::move (smoothing));
    }

    void applyStates()
    {
        for (int column = 0; column < columns; ++column)
        {
            // Knobs and boxes hold one entry per column in push order, so the column is the index.
            auto& knob = *knobs[static_cast<size_t> (column)];
            auto& box = *boxes[static_cast<size_t> (column)];
            if (column == 1 || column == 2)
            {
                knob.mouseEnter (eventAt (knob, centreOf (knob)));
                box.mouseEnter (eventAt (box, centreOf (box)));
            }
            if (column == 2)
            {
                knob.mouseDown (eventAt (knob, centreOf (knob)));
                // Press the box at (40, 30), then drag 10 pixels up while held, to show it
                // mid-drag.
                box.mouseDown (eventAt (box, {40.0f, 30.0f}));
                box.mouseDrag (eventAt (box, {40.0f, 20.0f}));
            }
            if (column == 3)
            {
                knob.setEnabled (false);
                box.setEnabled (false);
            }
            if (column == 4)
            {
                // Column 4 opens text entry on both the knob and the box.
                knob.textEntry.tryStart();
                box.startTextEditing();
            }

            for (int i = 0; i < 3; ++i)
            {
                // The three icons of this column, in the order addIcon pushed them.
                auto& button = *icons[static_cast<size_t> (column * 3 + i)];
                if (column == 1)
                    button.setState (juce::Button::buttonOver);
                if (column == 2)
                    button.setState (juce::Button::buttonDown);
                if (column == 3)
                    button.setEnabled (false);
                // Toggled without notification, so nothing reacts beyond the drawing.
                if (column == 4)
                    button.setToggleState (true, juce::dontSendNotification);
            }

            for (int i = 0; i < 2; ++i)
            {
                // Scale readout at column*2, smoothing readout at column*2+1.
                auto& readout = *readouts[static_cast<size_t> (column * 2 + i)];
                if (column == 1)
                    readout.mouseEnter (eventAt (readout, centreOf (readout)));
                if (column == 2)
                    readout.mouseDown (eventAt (readout, centreOf (readout)));
                if (column == 3)
                    readout.setEnabled (false);
            }
        }
    }

    PluginAudioProcessor processor;
    std::vector<std::unique_ptr<Rotary3DKnob>> knobs;
    std::vector<std::unique_ptr<NumberBox>> boxes;
    std::vector<std::unique_ptr<IconButton>> icons;
    std::vector<std::unique_ptr<MultiLayerLogoButton>> logos;
    std::vector<std::unique_ptr<ParameterReadout>> readouts;
};

TEST (ControlsRender, KnobsBoxesButtonsLogoAndReadoutsInEveryState)
{
    ControlsSheet sheet;
    // The same sheet is rendered at 1x and 2x; at 2x the image must be 1424 pixels wide for the
    // 712-pixel sheet.
    for (const auto scale : {1.0f, 2.0f})
    {
        const auto image = tz_test::renderComponent (sheet, scale);
        ASSERT_EQ (image.getWidth(), juce::roundToInt (static_cast<float> (sheet.getWidth()) * scale));

        // A widget that failed to draw would leave its area in the sheet's background colour.
        const auto background = Theme::colours()[0];
        for (auto* child : sheet.getChildren())
        {
            // Child bounds scaled into image pixels and rounded outward, so no edge pixel is
            // missed.
            const auto area = (child->getBounds().toFloat() * scale).getSmallestIntegerContainer();
            bool drawn = false;
            // The scan stops at the first pixel that differs from the background.
            for (int y = area.getY(); y < area.getBottom() && !drawn; ++y)
                for (int x = area.getX(); x < area.getRight() && !drawn; ++x)
                    drawn = image.getPixelAt (x, y) != background;
            EXPECT_TRUE (drawn) << child->getName() << " at " << child->getBounds().toString() << " @" << scale;
        }

        // Saved as controls_scale1 and controls_scale2.
        tz_test::saveRender (image, "controls_scale" + juce::String (static_cast<int> (scale)));
    }
}
} // namespace
