#pragma once

#include "editor/scale/UiScale.h"
#include "ui_core/text/ComboBox.h"
#include "ui_core/theme/FontHelpers.h"
#include "ui_core/text/TextButton.h"
#include "ui_core/theme/ThemeSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace ui_core
{
/** The "Display Settings" card: edits the theme (hues, saturations, glow, input-level overlay, contrast mode) and
    the UI scale. The owner lays the panel over its whole area; every edit goes out through `onValuesChanged` at
    once for a live preview, "OK" through `onApply`, "Cancel" and a press outside the card through `onCancel`.
    The hooks may remove the panel from its parent but must not delete it before they return. */
class DisplaySettingsPanel : public juce::Component
{
public:
    /** What the panel edits: the seven theme fields in the theme record's order, the UI scale and the contrast
        mode; then the user's own scale and whether the user picked a scale here. */
    struct Values
    {
        /** Hue of the primary colour ramp, 0..1. */
        float primaryHue = 0.011f;
        /** Hue of the secondary colour ramp, 0..1. */
        float secondaryHue = 0.086f;
        /** Saturation multiplier of the primary ramp, 0..2. */
        float primarySaturationScale = 1.0f;
        /** Saturation multiplier of the secondary ramp, 0..2. */
        float secondarySaturationScale = 1.0f;
        /** Phosphor glow on. */
        bool glowEnabled = true;
        /** Glow amount, 0..1. */
        float glowIntensity = 0.716f;
        /** Input-level overlay switch. */
        bool inputLevelOverlayEnabled = true;
        /** The UI scale in effect, one of the five steps: the user's scale, lowered to what fits the display. */
        float uiScale = 1.0f;
        /** 0 "Follow system", 1 "Standard", 2 "Medium", 3 "High". */
        std::uint8_t contrastMode = 0;
        /** The user's own scale, which `uiScale` may lie below on a small display; kept next to it so that putting
            the values back restores both. A scale picked in the panel sets both. */
        float userUiScale = 1.0f;
        /** True once the user picked a scale in the panel: only then is the scale preference to be written. */
        bool uiScalePicked = false;

        /** Field-by-field equality. */
        bool operator== (const Values&) const = default;
    };

    /** The look and the geometry of the panel. */
    struct Style
    {
        juce::Colour cardColour{0xff1a1a1a};
        /** Card outline and outline of the slider thumbs. */
        juce::Colour borderColour{0xff333333};
        float cornerRadius = 12.0f;
        float borderWidth = 1.0f;
        int contentInset = 24;
        int cardWidth = 320;
        juce::Colour titleColour{0xffb3b3b3};
        juce::Font titleFont = makeDefaultFont (16.0f);
        juce::Colour sectionColour{0xff777777};
        juce::Font sectionFont = makeDefaultFont (11.0f);
        int sectionHeight = 14;
        juce::Colour labelColour{0xff888888};
        juce::Font labelFont = makeDefaultFont (12.0f);
        juce::Colour valueColour{0xffcccccc};
        juce::Font valueFont = makeDefaultFont (11.0f);
        /** Checkbox squares and the linear slider tracks. */
        juce::Colour checkboxColour{0xff333333};
        /** Checkbox tick square and slider thumbs. */
        juce::Colour accentColour{0xffaaaaaa};
        int rowHeight = 20;
        int rowSpacing = 16;
        /** Width of a checkbox and a hue swatch; plus 10 the width of a value column. */
        int indicatorSize = 20;
        float indicatorRadius = 4.0f;
        ComboBox::Style comboStyle;
        int comboHeight = 28;
        int comboWidth = 170;
        /** Alpha of the texts of a disabled row. */
        float disabledAlpha = 0.3f;
        TextButton::Style buttonStyle;
        int buttonHeight = 28;
        int buttonGap = 8;

        /** Field-by-field equality. */
        bool operator== (const Style&) const = default;
    };

    /** A panel with the default style and values, all scale steps available. */
    DisplaySettingsPanel();
    ~DisplaySettingsPanel() override;

    /** Takes a whole style and gives the buttons and combo boxes theirs; repaints but does not lay out again. */
    void setStyle (const Style& newStyle);

    /** The current style. */
    const Style& getStyle() const noexcept { return style; }

    /** Limits `values` to the edited ranges and shows them in the controls without notifications. */
    void refreshControls();

    /** Rebuilds the scale list from `scaleFits`: steps that do not fit are disabled and say so. */
    void populateScaleCombo();

    /** Selects, without notification, the scale item within 0.001 of `values.uiScale`, else the first item. */
    void selectScaleItem();

    /** Where the card lies, from the last layout. */
    juce::Rectangle<int> getCardBounds() const noexcept { return cardBounds; }

    /** A record with every field brought into its edited range: NaNs replaced by the field's default, everything
        else (infinities too) limited to the range, scales snapped to a step, contrast mode at most 3. */
    static Values limitValues (const Values& source) noexcept;

    /** Called with the values after every edit. */
    std::function<void (const Values&)> onValuesChanged;
    /** Called with the values when "OK" is pressed. */
    std::function<void (const Values&)> onApply;
    /** Called on "Cancel" and on a press outside the card. */
    std::function<void()> onCancel;

private:
    Style style;

public:
    /** The values being edited. After changing them directly, call `refreshControls`. */
    Values values;

    /** The controls, in the order they are added as children. */
    juce::Slider primaryHueSlider, secondaryHueSlider, primarySaturationSlider, secondarySaturationSlider;
    juce::ToggleButton glowToggle;
    juce::Slider glowIntensitySlider;
    juce::ToggleButton inputLevelToggle;
    ComboBox scaleCombo{"scaleCombo"};
    /** One flag per UI scale step: false disables the step in the scale list (see `populateScaleCombo`). */
    UiScaleFlags scaleFits;
    ComboBox contrastCombo{"contrastCombo"};
    std::unique_ptr<TextButton> okButton, cancelButton, resetButton;

    /** @internal */
    void mouseDown (const juce::MouseEvent& event) override;
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

private:
    // Where each row and column lies, from the last layout.
    struct Layout
    {
        juce::Rectangle<int> title, displayHeader, scaleRow, contrastRow, colourHeader;
        std::array<juce::Rectangle<int>, 5> sliderRows;
        juce::Rectangle<int> glowRow, inputLevelRow;
    };

    void setupSlider (juce::Slider& slider, double minimum, double maximum, double initial, float Values::*field);
    void sliderMoved (juce::Slider& slider, float Values::*field);
    void toggleClicked (juce::ToggleButton& toggle, bool Values::*field);
    void scaleItemChosen();
    void contrastItemChosen();
    void resetThemeValues();
    void notifyValuesChanged();

    void paintSliderRow (juce::Graphics& g, size_t row, const juce::String& label) const;
    void paintCheckboxRow (juce::Graphics& g, juce::Rectangle<int> row, const juce::String& label, bool on) const;
    void paintSliderTrack (juce::Graphics& g, const juce::Slider& slider, bool hueTrack) const;

    juce::Rectangle<int> cardBounds;
    Layout layout;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DisplaySettingsPanel)
};

/** The values the editor starts the panel with: the theme record's fields, the effective scale as the panel's scale
    and the user's own scale next to it, nothing picked yet. */
DisplaySettingsPanel::Values captureDisplayValues (const ThemeSettings& settings, float effectiveScale,
                                                   float userScale) noexcept;

/** Gives a theme record the seven theme fields and the contrast mode of some values (limited to their ranges);
    the record's version goes up twice. */
void applyDisplayValuesToTheme (ThemeSettings& settings, const DisplaySettingsPanel::Values& values) noexcept;

/** The themed panel style, from the current tokens. */
DisplaySettingsPanel::Style makeDisplaySettingsPanelStyle();
} // namespace ui_core
