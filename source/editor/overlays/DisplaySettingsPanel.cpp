/*
 * Shows a display-settings card that edits a local Values copy through five sliders, two toggles
 * and two combo boxes. Each edit writes one field, then notifyValuesChanged repaints and reports
 * the whole Values to onValuesChanged. OK hands values to onApply, while Cancel and any press
 * outside the card call onCancel. The controls' own drawing is made transparent, so paint draws
 * the tracks, thumbs, swatches and checkboxes from values. resized must run before paint and
 * mouseDown, because it computes the cardBounds and layout rectangles they read. The free
 * functions convert between ThemeSettings and Values, always through limitValues.
 */
#include "editor/overlays/DisplaySettingsPanel.h"

#include "ui_core/theme/StyleAlpha.h"
#include "ui_core/theme/Theme.h"

#include <cmath>

namespace ui_core
{
namespace
{
constexpr int labelColumnWidth = 100;
constexpr int columnGap = 4;
constexpr int titleRowHeight = 20;
constexpr int sectionHeaderExtra = 2;
// The hue track is drawn as 36 equal blocks, each starting at the next thirty-sixth of the hue
// circle.
constexpr int hueSegments = 36;
constexpr float thumbDiameter = 10.0f;
constexpr double sliderStep = 0.001;
// Contrast modes 0 to 3 are shown as combo IDs 1 to 4.
constexpr std::uint8_t maxContrastMode = 3;

// These values index layout.sliderRows and labelTexts. The loops in resized and paint depend on
// this order.
enum SliderRow : size_t
{
    primaryHueRow = 0,
    secondaryHueRow,
    primarySaturationRow,
    secondarySaturationRow,
    glowIntensityRow
};

const juce::String labelTexts[] = {"Primary Hue", "Secondary Hue", "Primary Sat", "Secondary Sat", "Glow Amount"};

// The parts of a slider row: label on the left, value or swatch column on the right, the slider between.
struct SliderRowParts
{
    juce::Rectangle<int> label, slider, column;
};

// Example: a 312-wide row with a 30-wide column gives label 100, gap 4, column 30, gap 4 and
// slider 174. Each cut is limited to the width still left, so narrow rows end up with zero-width
// parts.
SliderRowParts splitSliderRow (juce::Rectangle<int> row, int columnWidth)
{
    SliderRowParts parts;
    parts.label = row.removeFromLeft (juce::jmin (row.getWidth(), labelColumnWidth));
    row.removeFromLeft (juce::jmin (row.getWidth(), columnGap));
    parts.column = row.removeFromRight (juce::jlimit (0, row.getWidth(), columnWidth));
    row.removeFromRight (juce::jmin (row.getWidth(), columnGap));
    parts.slider = row;
    return parts;
}

bool isHueRow (size_t row) noexcept
{
    return row == primaryHueRow || row == secondaryHueRow;
}

// A NaN has no place in a range: it gives the fallback. Everything else, infinities included, is limited.
float limitToRange (float value, float minimum, float maximum, float fallback) noexcept
{
    // jlimit turns an infinity into the nearer bound.
    return std::isnan (value) ? fallback : juce::jlimit (minimum, maximum, value);
}

float limitScale (float value) noexcept
{
    // A NaN gives the smallest step. Any other value is first limited to the step range and then
    // passed to snapUiScale.
    return std::isnan (value) ? uiScaleSteps.front()
                              : snapUiScale (juce::jlimit (uiScaleSteps.front(), uiScaleSteps.back(), value));
}

void drawTextLeft (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour,
                   juce::Rectangle<int> area)
{
    g.setFont (font);
    g.setColour (colour);
    g.drawText (text, area, juce::Justification::centredLeft, true);
}
} // namespace

DisplaySettingsPanel::DisplaySettingsPanel()
{
    // Every scale step is on offer until scaleFits says otherwise.
    scaleFits.fill (true);

    // The initial values here are replaced when refreshControls pushes values into the sliders
    // further down.
    setupSlider (primaryHueSlider, 0.0, 1.0, 0.011, &Values::primaryHue);
    setupSlider (secondaryHueSlider, 0.0, 1.0, 0.086, &Values::secondaryHue);
    setupSlider (primarySaturationSlider, 0.0, 2.0, 1.0, &Values::primarySaturationScale);
    setupSlider (secondarySaturationSlider, 0.0, 2.0, 1.0, &Values::secondarySaturationScale);
    setupSlider (glowIntensitySlider, 0.0, 1.0, 0.716, &Values::glowIntensity);

    for (auto* toggle : {&glowToggle, &inputLevelToggle})
    {
        toggle->setToggleState (true, juce::dontSendNotification);
        // Text is emptied and ticks are made transparent so that only the box drawn by
        // paintCheckboxRow shows.
        toggle->setButtonText ({});
        toggle->setColour (juce::ToggleButton::tickColourId, juce::Colours::transparentBlack);
        toggle->setColour (juce::ToggleButton::tickDisabledColourId, juce::Colours::transparentBlack);
    }

    glowToggle.onClick = [this] { toggleClicked (glowToggle, &Values::glowEnabled); };
    inputLevelToggle.onClick = [this] { toggleClicked (inputLevelToggle, &Values::inputLevelOverlayEnabled); };

    populateScaleCombo();
    scaleCombo.setTooltip ("Scale the whole interface, text included, for readability on dense displays");
    scaleCombo.onChange = [this] { scaleItemChosen(); };

    contrastCombo.addItem ("Follow system", 1);
    contrastCombo.addItem ("Standard", 2);
    contrastCombo.addItem ("Medium", 3);
    contrastCombo.addItem ("High", 4);
    contrastCombo.setTooltip ("Brighten text and darken backgrounds for readability; Follow system tracks the OS "
                              "increase-contrast setting");
    contrastCombo.onChange = [this] { contrastItemChosen(); };

    okButton = std::make_unique<TextButton> ("okBtn");
    okButton->setText ("OK");
    okButton->onClick = [this]
    {
        if (onApply)
            onApply (values);
    };

    cancelButton = std::make_unique<TextButton> ("cancelBtn");
    cancelButton->setText ("Cancel");
    cancelButton->onClick = [this]
    {
        if (onCancel)
            onCancel();
    };

    resetButton = std::make_unique<TextButton> ("resetBtn");
    resetButton->setText ("Reset");
    resetButton->onClick = [this] { resetThemeValues(); };

    // setStyle dereferences the three buttons, so it must come after they are created.
    setStyle (style);
    refreshControls();

    // Clicks on the panel outside any child reach mouseDown.
    setInterceptsMouseClicks (true, true);
    setAlwaysOnTop (true);

    for (auto* child : std::initializer_list<juce::Component*>{
             &primaryHueSlider, &secondaryHueSlider, &primarySaturationSlider, &secondarySaturationSlider, &glowToggle,
             &glowIntensitySlider, &inputLevelToggle, &scaleCombo, &contrastCombo, okButton.get(), cancelButton.get(),
             resetButton.get()})
        addAndMakeVisible (child);
}

DisplaySettingsPanel::~DisplaySettingsPanel() = default;

void DisplaySettingsPanel::setStyle (const Style& newStyle)
{
    style = newStyle;

    for (auto* button : {okButton.get(), cancelButton.get(), resetButton.get()})
        button->setStyle (style.buttonStyle);

    scaleCombo.setStyle (style.comboStyle);
    contrastCombo.setStyle (style.comboStyle);
    // Only a repaint happens here; layout sizes taken from the style apply at the next resized.
    repaint();
}

void DisplaySettingsPanel::refreshControls()
{
    // Values are limited first and then pushed with dontSendNotification, so no control handler
    // and no onValuesChanged fires.
    values = limitValues (values);

    primaryHueSlider.setValue (values.primaryHue, juce::dontSendNotification);
    secondaryHueSlider.setValue (values.secondaryHue, juce::dontSendNotification);
    primarySaturationSlider.setValue (values.primarySaturationScale, juce::dontSendNotification);
    secondarySaturationSlider.setValue (values.secondarySaturationScale, juce::dontSendNotification);
    glowIntensitySlider.setValue (values.glowIntensity, juce::dontSendNotification);
    glowToggle.setToggleState (values.glowEnabled, juce::dontSendNotification);
    inputLevelToggle.setToggleState (values.inputLevelOverlayEnabled, juce::dontSendNotification);
    selectScaleItem();
    contrastCombo.setSelectedId (values.contrastMode + 1, juce::dontSendNotification);
    glowIntensitySlider.setEnabled (values.glowEnabled);
}

void DisplaySettingsPanel::populateScaleCombo()
{
    scaleCombo.clear (juce::dontSendNotification);

    for (size_t i = 0; i < uiScaleSteps.size(); ++i)
    {
        const auto id = static_cast<int> (i) + 1;
        // IDs start at 1 because a JUCE combo treats 0 as no selection. A step of 1.25 is shown as
        // "125%".
        auto text = juce::String (juce::roundToInt (uiScaleSteps[i] * 100.0f)) + "%";

        if (!scaleFits[i])
            text << " (needs a larger display)";

        scaleCombo.addItem (text, id);
        // A step that does not fit stays listed with its note but cannot be chosen.
        scaleCombo.setItemEnabled (id, scaleFits[i]);
    }
}

void DisplaySettingsPanel::selectScaleItem()
{
    auto id = 1;

    for (size_t i = 0; i < uiScaleSteps.size(); ++i)
    {
        // The tolerance of 0.001 absorbs float error; a scale that matches no step selects the
        // first item.
        if (std::abs (uiScaleSteps[i] - values.uiScale) <= 0.001f)
        {
            id = static_cast<int> (i) + 1;
            break;
        }
    }

    scaleCombo.setSelectedId (id, juce::dontSendNotification);
}

DisplaySettingsPanel::Values DisplaySettingsPanel::limitValues (const Values& source) noexcept
{
    // A default-constructed Values supplies the fallbacks for NaN fields. The booleans and
    // uiScalePicked pass through unchanged.
    const Values defaults;
    auto v = source;
    v.primaryHue = limitToRange (v.primaryHue, 0.0f, 1.0f, defaults.primaryHue);
    v.secondaryHue = limitToRange (v.secondaryHue, 0.0f, 1.0f, defaults.secondaryHue);
    v.primarySaturationScale = limitToRange (v.primarySaturationScale, 0.0f, 2.0f, defaults.primarySaturationScale);
    v.secondarySaturationScale =
        limitToRange (v.secondarySaturationScale, 0.0f, 2.0f, defaults.secondarySaturationScale);
    v.glowIntensity = limitToRange (v.glowIntensity, 0.0f, 1.0f, defaults.glowIntensity);
    v.uiScale = limitScale (v.uiScale);
    // A contrastMode above 3 becomes 3.
    v.contrastMode = juce::jmin (v.contrastMode, maxContrastMode);
    v.userUiScale = limitScale (v.userUiScale);
    return v;
}

void DisplaySettingsPanel::setupSlider (juce::Slider& slider, double minimum, double maximum, double initial,
                                        float Values::*field)
{
    // The sliders move in steps of 0.001 over the given range.
    slider.setRange (minimum, maximum, sliderStep);
    slider.setValue (initial, juce::dontSendNotification);
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setColour (juce::Slider::backgroundColourId, juce::Colours::transparentBlack);
    slider.setColour (juce::Slider::trackColourId, juce::Colours::transparentBlack);
    slider.setColour (juce::Slider::thumbColourId, juce::Colours::transparentBlack);
    // The captured reference stays valid because each slider is a member that lives as long as the
    // panel.
    slider.onValueChange = [this, &slider, field] { sliderMoved (slider, field); };
}

void DisplaySettingsPanel::sliderMoved (juce::Slider& slider, float Values::*field)
{
    const auto value = slider.getValue();

    // The slider limits what it is given, but a NaN passes its limits: keep the stored value and show it again.
    if (std::isnan (value))
    {
        slider.setValue (values.*field, juce::dontSendNotification);
        return;
    }

    // The value is limited to the slider's range before it is narrowed to float.
    values.*field = static_cast<float> (juce::jlimit (slider.getMinimum(), slider.getMaximum(), value));
    notifyValuesChanged();
}

void DisplaySettingsPanel::toggleClicked (juce::ToggleButton& toggle, bool Values::*field)
{
    values.*field = toggle.getToggleState();

    // Only the glow toggle controls whether the intensity slider is enabled.
    if (&toggle == &glowToggle)
        glowIntensitySlider.setEnabled (values.glowEnabled);

    notifyValuesChanged();
}

void DisplaySettingsPanel::scaleItemChosen()
{
    const auto id = scaleCombo.getSelectedId();

    // ID 0, meaning nothing selected, or any out-of-range ID is ignored.
    if (id < 1 || id > static_cast<int> (uiScaleSteps.size()))
        return;

    const auto index = static_cast<size_t> (id - 1);

    // A step that does not fit the display is not on offer, whichever way it got selected.
    if (!scaleFits[index])
    {
        // The current scale is selected again, so the unfit step never stays chosen.
        selectScaleItem();
        return;
    }

    const auto scale = uiScaleSteps[index];

    // Choosing the scale already in use sends no notification.
    if (juce::approximatelyEqual (scale, values.uiScale))
        return;

    values.uiScale = scale;
    // The effective scale and the user's own choice both take the step, and uiScalePicked records
    // that the user chose it.
    values.userUiScale = scale;
    values.uiScalePicked = true;
    notifyValuesChanged();
}

void DisplaySettingsPanel::contrastItemChosen()
{
    const auto id = contrastCombo.getSelectedId();

    // Valid IDs are 1 to 4. Re-choosing the current mode is ignored below.
    if (id < 1 || id > maxContrastMode + 1)
        return;

    const auto mode = static_cast<std::uint8_t> (id - 1);

    if (mode == values.contrastMode)
        return;

    values.contrastMode = mode;
    notifyValuesChanged();
}

void DisplaySettingsPanel::resetThemeValues()
{
    // Only the colour, glow and input-level fields are reset; the UI scale, contrast mode and
    // uiScalePicked are kept.
    const Values defaults;
    values.primaryHue = defaults.primaryHue;
    values.secondaryHue = defaults.secondaryHue;
    values.primarySaturationScale = defaults.primarySaturationScale;
    values.secondarySaturationScale = defaults.secondarySaturationScale;
    values.glowEnabled = defaults.glowEnabled;
    values.glowIntensity = defaults.glowIntensity;
    values.inputLevelOverlayEnabled = defaults.inputLevelOverlayEnabled;
    // refreshControls sends no notifications, so the one report comes from the next call.
    refreshControls();
    notifyValuesChanged();
}

void DisplaySettingsPanel::notifyValuesChanged()
{
    // The repaint is needed because paint draws value texts, swatches and checkboxes from values,
    // not from the controls.
    repaint();

    if (onValuesChanged)
        onValuesChanged (values);
}

void DisplaySettingsPanel::mouseDown (const juce::MouseEvent& event)
{
    // A press on the card's empty areas does nothing; only a press outside the card cancels.
    if (cardBounds.contains (event.getPosition()))
        return;

    if (onCancel)
        onCancel();
}

void DisplaySettingsPanel::resized()
{
    const auto& s = style;
    // The terms match the takes below: 7 rows, 11 spacings, 2 sections, 2 combos, the title and
    // the buttons. With the default style this is 324 + 11 × rowSpacing. The card is centred, and
    // it gets negative offsets when the panel is smaller than it.
    const auto cardHeight = s.buttonHeight + 7 * s.rowHeight + 2 * s.sectionHeight + 2 * s.contentInset +
                            2 * s.comboHeight + 11 * s.rowSpacing + titleRowHeight + 2 * sectionHeaderExtra;
    cardBounds = {(getWidth() - s.cardWidth) / 2, (getHeight() - cardHeight) / 2, s.cardWidth, cardHeight};

    juce::Rectangle<int> content (cardBounds.getX() + s.contentInset, cardBounds.getY() + s.contentInset,
                                  juce::jmax (0, cardBounds.getWidth() - 2 * s.contentInset),
                                  juce::jmax (0, cardBounds.getHeight() - 2 * s.contentInset));

    // Negative heights take nothing. Once content is used up, every take returns an empty
    // rectangle.
    const auto take = [&content] (int height) { return content.removeFromTop (juce::jmax (0, height)); };
    const auto placeRight = [] (juce::Component& c, juce::Rectangle<int> row, int width)
    { c.setBounds (row.removeFromRight (juce::jlimit (0, row.getWidth(), width))); };

    layout.title = take (titleRowHeight);
    take (s.rowSpacing);
    layout.displayHeader = take (s.sectionHeight + sectionHeaderExtra);
    layout.scaleRow = take (s.comboHeight);
    placeRight (scaleCombo, layout.scaleRow, s.comboWidth);
    take (s.rowSpacing);
    layout.contrastRow = take (s.comboHeight);
    placeRight (contrastCombo, layout.contrastRow, s.comboWidth);
    take (s.rowSpacing);
    layout.colourHeader = take (s.sectionHeight + sectionHeaderExtra);

    juce::Slider* const sliders[] = {&primaryHueSlider, &secondaryHueSlider, &primarySaturationSlider,
                                     &secondarySaturationSlider, &glowIntensitySlider};

    const auto sliderRow = [&] (size_t row)
    {
        layout.sliderRows[row] = take (s.rowHeight);
        // Hue rows keep a swatch column, while other rows get 10 more pixels for their numeric
        // text.
        const auto columnWidth = isHueRow (row) ? s.indicatorSize : s.indicatorSize + 10;
        sliders[row]->setBounds (splitSliderRow (layout.sliderRows[row], columnWidth).slider);
        take (s.rowSpacing);
    };

    // This loop covers the four hue and saturation rows by relying on the enum order.
    for (size_t row = primaryHueRow; row <= secondarySaturationRow; ++row)
        sliderRow (row);

    layout.glowRow = take (s.rowHeight);
    placeRight (glowToggle, layout.glowRow, s.indicatorSize);
    take (s.rowSpacing);
    sliderRow (glowIntensityRow);
    layout.inputLevelRow = take (s.rowHeight);
    placeRight (inputLevelToggle, layout.inputLevelRow, s.indicatorSize);
    take (2 * s.rowSpacing);

    auto buttons = take (s.buttonHeight);
    // Example: a 312-wide row with a gap of 8 gives Reset 98 and Cancel 98, and OK takes the
    // remaining 100.
    const auto buttonWidth = juce::jmax (0, (buttons.getWidth() - 2 * s.buttonGap) / 3);
    const auto gap = juce::jmax (0, s.buttonGap);
    resetButton->setBounds (buttons.removeFromLeft (juce::jmin (buttons.getWidth(), buttonWidth)));
    buttons.removeFromLeft (juce::jmin (buttons.getWidth(), gap));
    cancelButton->setBounds (buttons.removeFromLeft (juce::jmin (buttons.getWidth(), buttonWidth)));
    buttons.removeFromLeft (juce::jmin (buttons.getWidth(), gap));
    okButton->setBounds (buttons);

    // The enabled state is applied again so the slider follows values after any relayout.
    glowIntensitySlider.setEnabled (values.glowEnabled);
}

void DisplaySettingsPanel::paint (juce::Graphics& g)
{
    const auto& s = style;
    const auto card = cardBounds.toFloat();

    g.setColour (s.cardColour);
    g.fillRoundedRectangle (card, s.cornerRadius);
    g.setColour (s.borderColour);
    // The border is inset by half its width so the stroke stays on the card.
    g.drawRoundedRectangle (card.reduced (s.borderWidth * 0.5f), s.cornerRadius, s.borderWidth);

    drawTextLeft (g, "Display Settings", s.titleFont, s.titleColour, layout.title);

    const auto sectionHeader = [&] (juce::Rectangle<int> row, const juce::String& text)
    {
        drawTextLeft (g, text.toUpperCase(), s.sectionFont, s.sectionColour,
                      row.withHeight (juce::jlimit (0, row.getHeight(), s.sectionHeight)));
    };
    const auto comboLabel = [&] (juce::Rectangle<int> row, const juce::String& text) {
        drawTextLeft (g, text, s.labelFont, s.labelColour,
                      row.withWidth (juce::jmin (row.getWidth(), labelColumnWidth)));
    };

    sectionHeader (layout.displayHeader, "Display");
    comboLabel (layout.scaleRow, "UI Scale");
    comboLabel (layout.contrastRow, "Contrast");
    sectionHeader (layout.colourHeader, "Color");

    for (size_t row = primaryHueRow; row <= glowIntensityRow; ++row)
        paintSliderRow (g, row, labelTexts[row]);

    paintCheckboxRow (g, layout.glowRow, "Glow", values.glowEnabled);
    paintCheckboxRow (g, layout.inputLevelRow, "Input Level", values.inputLevelOverlayEnabled);

    // The tracks are drawn on the panel beneath the transparent sliders. The glow intensity track
    // is omitted while glow is off.
    paintSliderTrack (g, primaryHueSlider, true);
    paintSliderTrack (g, secondaryHueSlider, true);
    paintSliderTrack (g, primarySaturationSlider, false);
    paintSliderTrack (g, secondarySaturationSlider, false);

    if (values.glowEnabled)
        paintSliderTrack (g, glowIntensitySlider, false);
}

void DisplaySettingsPanel::paintSliderRow (juce::Graphics& g, size_t row, const juce::String& label) const
{
    const auto& s = style;
    const auto hue = isHueRow (row);
    const auto parts = splitSliderRow (layout.sliderRows[row], hue ? s.indicatorSize : s.indicatorSize + 10);
    // Only the glow intensity row is dimmed, and only while glow is off.
    const auto disabled = row == glowIntensityRow && !values.glowEnabled;
    const auto labelColour = disabled ? withStyleAlpha (s.labelColour, s.disabledAlpha) : s.labelColour;

    drawTextLeft (g, label, s.labelFont, labelColour, parts.label);

    if (hue)
    {
        const auto value = row == primaryHueRow ? values.primaryHue : values.secondaryHue;
        // The swatch shows the chosen hue at fixed saturation 0.6 and brightness 0.9.
        g.setColour (juce::Colour::fromHSV (value, 0.6f, 0.9f, 1.0f));
        g.fillRoundedRectangle (parts.column.toFloat().reduced (1.0f), s.indicatorRadius);
        return;
    }

    const auto value = row == primarySaturationRow     ? values.primarySaturationScale
                       : row == secondarySaturationRow ? values.secondarySaturationScale
                                                       : values.glowIntensity;
    g.setFont (s.valueFont);
    g.setColour (disabled ? withStyleAlpha (s.valueColour, s.disabledAlpha) : s.valueColour);
    // The value is shown with two decimals, so 0.716 is drawn as "0.72".
    g.drawText (juce::String (value, 2), parts.column, juce::Justification::centredRight, true);
}

void DisplaySettingsPanel::paintCheckboxRow (juce::Graphics& g, juce::Rectangle<int> row, const juce::String& label,
                                             bool on) const
{
    const auto& s = style;
    const auto labelWidth = juce::jmin (row.getWidth(), labelColumnWidth);
    drawTextLeft (g, label, s.labelFont, s.labelColour, row.withWidth (labelWidth));

    const auto rest = row.getWidth() - labelWidth;
    // The box sits at the right edge, and its width is limited to what the label leaves.
    const auto box = row.withLeft (row.getRight() - juce::jlimit (0, rest, s.indicatorSize)).toFloat();
    // Each inset is limited to half the size, so small boxes shrink to zero instead of inverting.
    const auto square =
        box.reduced (juce::jmin (2.0f, box.getWidth() * 0.5f), juce::jmin (2.0f, box.getHeight() * 0.5f));

    g.setColour (s.checkboxColour);
    g.fillRoundedRectangle (square, s.indicatorRadius);

    if (on)
    {
        g.setColour (s.accentColour);
        g.fillRoundedRectangle (
            square.reduced (juce::jmin (3.0f, square.getWidth() * 0.5f), juce::jmin (3.0f, square.getHeight() * 0.5f)),
            2.0f);
    }
}

void DisplaySettingsPanel::paintSliderTrack (juce::Graphics& g, const juce::Slider& slider, bool hueTrack) const
{
    const auto& s = style;
    const auto bounds = slider.getBounds().toFloat();
    const auto x = bounds.getX();
    const auto w = bounds.getWidth();
    const auto cy = bounds.getY() + bounds.getHeight() * 0.5f;
    const auto trackWidth = juce::jmax (0.0f, w - 8.0f);

    if (hueTrack)
    {
        const auto segment = trackWidth / static_cast<float> (hueSegments);

        for (int i = 0; i < hueSegments; ++i)
        {
            g.setColour (
                juce::Colour::fromHSV (static_cast<float> (i) / static_cast<float> (hueSegments), 0.7f, 0.85f, 1.0f));
            // Each block is one pixel wider than its step, so neighbouring blocks overlap and
            // leave no seams at fractional positions.
            g.fillRect (x + 4.0f + static_cast<float> (i) * segment, cy - 3.0f, segment + 1.0f, 6.0f);
        }
    }
    else
    {
        g.setColour (s.checkboxColour);
        g.fillRoundedRectangle (x + 4.0f, cy - 2.0f, trackWidth, 4.0f, 2.0f);
    }

    const auto minimum = slider.getMinimum();
    const auto span = slider.getMaximum() - minimum;
    const auto value = slider.getValue();
    // t is the value's fraction of the range. A saturation of 1.0 on 0 to 2 gives 0.5, which puts
    // the thumb mid-track. A zero span or a NaN puts it at the left end.
    const auto t = span > 0.0 && !std::isnan (value) ? juce::jlimit (0.0, 1.0, (value - minimum) / span) : 0.0;
    const juce::Rectangle<float> thumb (x + 4.0f + static_cast<float> (t) * trackWidth - thumbDiameter * 0.5f,
                                        cy - thumbDiameter * 0.5f, thumbDiameter, thumbDiameter);

    g.setColour (s.accentColour);
    g.fillEllipse (thumb);
    g.setColour (s.borderColour);
    g.drawEllipse (thumb, 1.0f);
}

DisplaySettingsPanel::Values captureDisplayValues (const ThemeSettings& settings, float effectiveScale,
                                                   float userScale) noexcept
{
    DisplaySettingsPanel::Values v;
    v.primaryHue = settings.primaryHue;
    v.secondaryHue = settings.secondaryHue;
    v.primarySaturationScale = settings.primarySaturationScale;
    v.secondarySaturationScale = settings.secondarySaturationScale;
    v.glowEnabled = settings.glowEnabled;
    v.glowIntensity = settings.glowIntensity;
    v.inputLevelOverlayEnabled = settings.inputLevelOverlayEnabled;
    v.uiScale = effectiveScale;
    v.contrastMode = settings.contrastMode;
    v.userUiScale = userScale;
    // Nothing has been picked yet when values are captured from settings; only scaleItemChosen
    // sets this flag.
    v.uiScalePicked = false;
    return DisplaySettingsPanel::limitValues (v);
}

void applyDisplayValuesToTheme (ThemeSettings& settings, const DisplaySettingsPanel::Values& values) noexcept
{
    // Values are limited again here. The UI scale fields are not written to the theme.
    const auto v = DisplaySettingsPanel::limitValues (values);
    setThemeSettings (settings, v.primaryHue, v.secondaryHue, v.primarySaturationScale, v.secondarySaturationScale,
                      v.glowEnabled, v.glowIntensity, v.inputLevelOverlayEnabled);
    setContrastMode (settings, v.contrastMode);
}

DisplaySettingsPanel::Style makeDisplaySettingsPanelStyle()
{
    DisplaySettingsPanel::Style style;
    const auto& palette = Theme::colours();
    const auto& radii = Theme::radii();
    const auto& spacing = Theme::spacing();
    const auto bodyFont = Theme::makeTextStyle (Theme::bodyToken).font;

    style.cardColour = palette[1];
    style.borderColour = palette[17];
    style.cornerRadius = radii[7];
    style.borderWidth = Theme::strokeWidths()[1];
    style.contentInset = 24;
    style.cardWidth = 360;
    style.titleColour = palette[8];
    style.titleFont = Theme::makeTextStyle (Theme::headingToken).font;
    style.sectionColour = palette[11];
    style.sectionFont = Theme::makeTextStyle (Theme::labelToken).font;
    style.sectionHeight = 14;
    style.labelColour = palette[11];
    style.labelFont = bodyFont;
    style.valueColour = palette[8];
    style.valueFont = bodyFont;
    style.checkboxColour = palette[16];
    style.accentColour = palette[8];
    style.rowHeight = 20;
    style.rowSpacing = spacing[7];
    style.indicatorSize = 20;
    style.indicatorRadius = radii[1];
    style.comboStyle = makeThemedComboBoxStyle();
    style.comboHeight = 28;
    style.comboWidth = 170;

    // The disabled alpha is set per contrast level: 0.3 for standard, 0.45 for medium and 0.6 for
    // high.
    switch (getContrastLevel (themeSettings))
    {
        case ContrastLevel::standard:
            style.disabledAlpha = 0.3f;
            break;
        case ContrastLevel::medium:
            style.disabledAlpha = 0.45f;
            break;
        case ContrastLevel::high:
            style.disabledAlpha = 0.6f;
            break;
    }

    style.buttonStyle = makeThemedTextButtonStyle();
    style.buttonHeight = 28;
    style.buttonGap = spacing[6];
    return style;
}
} // namespace ui_core
