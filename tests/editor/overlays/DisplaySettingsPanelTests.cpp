/*
 * Tests the display settings panel: its children with their names, texts and tooltips, the pixel
 * layout of its card in the default and themed styles, how edits, button clicks and presses
 * outside the card reach its hooks, what Reset restores, how values that are not finite or out of
 * range are limited, and how the themed style's disabled alpha follows the contrast mode. The
 * fixture gives each test a fresh panel sized to 700 x 550 and logs every hook call, so tests
 * check both how many deliveries arrived and what each carried. Tests write to the global
 * themeSettings and the platform high-contrast override, and TearDown puts both back.
 */
#include "editor/overlays/DisplaySettingsPanel.h"
#include "platform/SystemHighContrast.h"
#include "ui_core/theme/Theme.h"

#include "MessagePump.h"
#include "RenderSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using ui_core::DisplaySettingsPanel;
using Values = DisplaySettingsPanel::Values;

// Out-of-range inputs for the limits test; `wild` uses them for hue, saturation, glow and scale.
constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
constexpr auto inf = std::numeric_limits<float>::infinity();

/** A panel over a 700 x 550 editor that records what its hooks deliver; the shared theme record is put back
    afterwards. */
class DisplaySettingsPanelTest : public ::testing::Test
{
protected:
    // The layout test's pixel numbers assume exactly these bounds.
    void SetUp() override
    {
        panel.setBounds (0, 0, 700, 550);
        // Each hook stores a copy of the Values it was given, so later edits to panel.values
        // cannot change what a test already logged.
        panel.onValuesChanged = [this] (const Values& v) { changes.push_back (v); };
        panel.onApply = [this] (const Values& v) { applied.push_back (v); };
        panel.onCancel = [this] { ++cancels; };
    }

    void TearDown() override
    {
        // Clears the override first, then resets the theme's own high-contrast flag and writes
        // default Values into the theme, so contrast or colour changes from one test cannot reach
        // the next.
        platform::setSystemHighContrastOverride (std::nullopt);
        ui_core::setSystemHighContrast (ui_core::themeSettings, false);
        ui_core::applyDisplayValuesToTheme (ui_core::themeSettings, Values{});
    }

    /** Clicks a button the way the framework does it (the click arrives as a posted message). */
    static void click (juce::Button& button)
    {
        // triggerClick posts the click, so the handler is wrapped to raise a flag and messages are
        // pumped until it has run; the button's own handler still runs inside the wrapper.
        auto clicked = false;
        const auto previous = button.onClick;
        button.onClick = [&]
        {
            clicked = true;
            if (previous)
                previous();
        };
        button.triggerClick();
        ASSERT_TRUE (tz_test::pumpUntil ([&] { return clicked; }));
        // Puts the original handler back so later clicks behave as the panel set them up.
        button.onClick = previous;
    }

    // Builds a left-button mouse-down and hands it straight to panel.mouseDown, with the panel as
    // both originator and event component, so only the panel's own press handling is exercised,
    // without the desktop.
    void press (juce::Point<int> position)
    {
        const auto p = position.toFloat();
        const auto now = juce::Time::getCurrentTime();
        panel.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p,
                                           juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f,
                                           0.0f, 0.0f, 0.0f, &panel, &panel, now, p, now, 1, false));
    }

    DisplaySettingsPanel panel;
    std::vector<Values> changes, applied;
    int cancels = 0;
};

TEST_F (DisplaySettingsPanelTest, ControlsCarryTheirNamesTextsAndTooltipsInMemberOrder)
{
    // The panel's child order must match this list index by index, so adding a control or changing
    // the order the panel adds them breaks this test.
    const std::vector<juce::Component*> order{&panel.primaryHueSlider,
                                              &panel.secondaryHueSlider,
                                              &panel.primarySaturationSlider,
                                              &panel.secondarySaturationSlider,
                                              &panel.glowToggle,
                                              &panel.glowIntensitySlider,
                                              &panel.inputLevelToggle,
                                              &panel.scaleCombo,
                                              &panel.contrastCombo,
                                              panel.okButton.get(),
                                              panel.cancelButton.get(),
                                              panel.resetButton.get()};
    ASSERT_EQ (panel.getNumChildComponents(), static_cast<int> (order.size()));
    for (size_t i = 0; i < order.size(); ++i)
    {
        EXPECT_EQ (panel.getChildComponent (static_cast<int> (i)), order[i]) << i;
        EXPECT_TRUE (order[i]->isVisible()) << i;
    }

    // Always on top keeps the panel above the editor's other children.
    EXPECT_TRUE (panel.isAlwaysOnTop());
    EXPECT_EQ (panel.scaleCombo.getName(), "scaleCombo");
    EXPECT_EQ (panel.contrastCombo.getName(), "contrastCombo");
    EXPECT_EQ (panel.scaleCombo.getTooltip(),
               "Scale the whole interface, text included, for readability on dense displays");
    EXPECT_EQ (panel.contrastCombo.getTooltip(), "Brighten text and darken backgrounds for readability; Follow "
                                                 "system tracks the OS increase-contrast setting");

    struct ButtonCase
    {
        ui_core::TextButton* button;
        const char* name;
        const char* text;
    };
    const ButtonCase buttons[] = {{panel.okButton.get(), "okBtn", "OK"},
                                  {panel.cancelButton.get(), "cancelBtn", "Cancel"},
                                  {panel.resetButton.get(), "resetBtn", "Reset"}};
    for (const auto& b : buttons)
    {
        EXPECT_EQ (b.button->getName(), b.name);
        EXPECT_EQ (b.button->getText(), b.text);
    }

    const juce::StringArray contrastTexts{"Follow system", "Standard", "Medium", "High"};
    ASSERT_EQ (panel.contrastCombo.getNumItems(), 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (panel.contrastCombo.getItemText (i), contrastTexts[i]);
        // Item ids are index + 1, so contrast mode n is id n + 1; for example, id 4 later delivers
        // contrastMode 3.
        EXPECT_EQ (panel.contrastCombo.getItemId (i), i + 1);
    }

    // Steps that do not fit are listed, marked and cannot be chosen.
    panel.scaleFits = {true, true, true, false, false};
    panel.populateScaleCombo();
    const juce::StringArray scaleTexts{"100%", "125%", "150%", "175% (needs a larger display)",
                                       "200% (needs a larger display)"};
    ASSERT_EQ (panel.scaleCombo.getNumItems(), 5);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (panel.scaleCombo.getItemText (i), scaleTexts[i]);
        EXPECT_EQ (panel.scaleCombo.getItemId (i), i + 1);
        // isItemEnabled takes an item id, hence i + 1; only ids 1 to 3 are enabled.
        EXPECT_EQ (panel.scaleCombo.isItemEnabled (i + 1), i < 3);
    }

    // The selection follows the scale within 0.001, else the first item.
    const std::pair<float, int> selections[] = {{1.5f, 3}, {1.7505f, 4}, {1.6f, 1}};
    for (const auto& [scale, id] : selections)
    {
        panel.values.uiScale = scale;
        panel.selectScaleItem();
        EXPECT_EQ (panel.scaleCombo.getSelectedId(), id) << scale;
    }
    // Populating and selecting from code never reaches onValuesChanged.
    EXPECT_TRUE (changes.empty());
}

TEST_F (DisplaySettingsPanelTest, LayoutPlacesTheCardRowsAndButtons)
{
    struct Case
    {
        juce::Component* control;
        juce::Rectangle<int> bounds;
    };

    // Default style in a 700 x 550 editor: a 320 x 500 card, content 272 wide from (214, 49).
    EXPECT_EQ (panel.getCardBounds(), juce::Rectangle<int> (190, 25, 320, 500));
    // The card is centred: (700 - 320) / 2 = 190 and (550 - 500) / 2 = 25. The content starts 24
    // px inside, at 214, and is 320 - 48 = 272 wide. The buttons split that width as 85 + 8 + 85 +
    // 8 + 86 = 272, so OK ends at 486, 24 px short of the card's right edge at 510.
    const Case cases[] = {{&panel.scaleCombo, {316, 101, 170, 28}},
                          {&panel.contrastCombo, {316, 145, 170, 28}},
                          {&panel.primaryHueSlider, {318, 205, 144, 20}},
                          {&panel.secondaryHueSlider, {318, 241, 144, 20}},
                          {&panel.primarySaturationSlider, {318, 277, 134, 20}},
                          {&panel.secondarySaturationSlider, {318, 313, 134, 20}},
                          {&panel.glowToggle, {466, 349, 20, 20}},
                          {&panel.glowIntensitySlider, {318, 385, 134, 20}},
                          {&panel.inputLevelToggle, {466, 421, 20, 20}},
                          {panel.resetButton.get(), {214, 473, 85, 28}},
                          {panel.cancelButton.get(), {307, 473, 85, 28}},
                          {panel.okButton.get(), {400, 473, 86, 28}}};

    for (const auto& c : cases)
        EXPECT_EQ (c.control->getBounds(), c.bounds)
            << c.control->getName() << " " << c.control->getBounds().toString();

    // A smaller editor cuts the centred card at top and bottom.
    panel.setSize (600, 400);
    // Centring keeps a card taller than the editor: (400 - 500) / 2 = -50 starts it above the top
    // edge.
    EXPECT_EQ (panel.getCardBounds(), juce::Rectangle<int> (140, -50, 320, 500));

    // The themed card is wider and its rows closer together; the buttons still share the row.
    panel.setStyle (ui_core::makeDisplaySettingsPanelStyle());
    // Resizing after setStyle lays the controls out again, now under the themed style.
    panel.setSize (700, 550);
    const auto card = panel.getCardBounds();
    EXPECT_EQ (card.getWidth(), 360);
    // The parts add up to a height of 412 px.
    EXPECT_EQ (card.getHeight(), 28 + 140 + 28 + 48 + 56 + 11 * 8 + 24);
    EXPECT_EQ (panel.okButton->getRight(), card.getRight() - 24);
    EXPECT_EQ (panel.okButton->getY(), panel.resetButton->getY());
}

TEST_F (DisplaySettingsPanelTest, EditsGoOutAtOnceAndTheButtonsAndOutsidePressesReachTheirHooks)
{
    // sendNotificationSync runs the hook at once, so no pumping is needed before checking changes.
    panel.primaryHueSlider.setValue (0.5, juce::sendNotificationSync);
    ASSERT_EQ (changes.size(), 1u);
    EXPECT_FLOAT_EQ (changes.back().primaryHue, 0.5f);

    // The input level toggle starts on, so one click turns it off.
    click (panel.inputLevelToggle);
    ASSERT_EQ (changes.size(), 2u);
    EXPECT_FALSE (changes.back().inputLevelOverlayEnabled);

    panel.contrastCombo.setSelectedId (4, juce::sendNotificationSync);
    ASSERT_EQ (changes.size(), 3u);
    EXPECT_EQ (changes.back().contrastMode, 3);

    click (*panel.okButton);
    ASSERT_EQ (applied.size(), 1u);
    // OK delivers the panel's current values, including the hue edited above.
    EXPECT_EQ (applied.back(), panel.values);
    EXPECT_FLOAT_EQ (applied.back().primaryHue, 0.5f);

    click (*panel.cancelButton);
    EXPECT_EQ (cancels, 1);

    const auto card = panel.getCardBounds();
    // Presses inside the card, even 2 px from its corner, must not cancel.
    press (card.getCentre());
    press (card.getTopLeft() + juce::Point<int> (2, 2));
    EXPECT_EQ (cancels, 1);
    // Rectangle right and bottom edges are exclusive, so each of these three points lies just
    // outside the card, and each press calls onCancel once: 1 + 3 = 4.
    for (const auto outside : {juce::Point<int> (5, 5), card.getTopRight() + juce::Point<int> (3, 0),
                               card.getBottomLeft() + juce::Point<int> (0, 1)})
        press (outside);
    EXPECT_EQ (cancels, 4);
    EXPECT_EQ (applied.size(), 1u);
}

TEST_F (DisplaySettingsPanelTest, ResetRestoresTheSevenThemeFieldsAndKeepsScaleAndContrast)
{
    // Starts from the theme's values with effective scale 1.5 and user scale 2.0, then changes
    // every control.
    panel.values = ui_core::captureDisplayValues (ui_core::themeSettings, 1.5f, 2.0f);
    panel.refreshControls();

    panel.primaryHueSlider.setValue (0.4, juce::sendNotificationSync);
    panel.secondaryHueSlider.setValue (0.9, juce::sendNotificationSync);
    panel.primarySaturationSlider.setValue (0.2, juce::sendNotificationSync);
    panel.secondarySaturationSlider.setValue (1.8, juce::sendNotificationSync);
    panel.glowIntensitySlider.setValue (0.1, juce::sendNotificationSync);
    click (panel.glowToggle);
    click (panel.inputLevelToggle);
    panel.contrastCombo.setSelectedId (3, juce::sendNotificationSync);
    panel.scaleCombo.setSelectedId (2, juce::sendNotificationSync);
    // Cleared so that only the delivery from Reset is counted.
    changes.clear();

    click (*panel.resetButton);

    // Default Values except the scale and contrast picked above: id 2 is 1.25, picked, and id 3 is
    // contrastMode 2.
    Values expected;
    expected.uiScale = 1.25f;
    expected.userUiScale = 1.25f;
    expected.uiScalePicked = true;
    expected.contrastMode = 2;
    EXPECT_EQ (panel.values, expected);
    ASSERT_EQ (changes.size(), 1u);
    EXPECT_EQ (changes.back(), expected);

    // The defaults of the seven theme fields as the sliders and toggles show them.
    EXPECT_DOUBLE_EQ (panel.primaryHueSlider.getValue(), 0.011);
    EXPECT_DOUBLE_EQ (panel.secondaryHueSlider.getValue(), 0.086);
    EXPECT_DOUBLE_EQ (panel.primarySaturationSlider.getValue(), 1.0);
    EXPECT_DOUBLE_EQ (panel.secondarySaturationSlider.getValue(), 1.0);
    EXPECT_DOUBLE_EQ (panel.glowIntensitySlider.getValue(), 0.716);
    EXPECT_TRUE (panel.glowToggle.getToggleState());
    EXPECT_TRUE (panel.inputLevelToggle.getToggleState());
    // With glow back on, its intensity slider is enabled again.
    EXPECT_TRUE (panel.glowIntensitySlider.isEnabled());
    EXPECT_EQ (panel.scaleCombo.getSelectedId(), 2);
    EXPECT_EQ (panel.contrastCombo.getSelectedId(), 3);
}

TEST_F (DisplaySettingsPanelTest, GlowOffDisablesItsSliderAndHidesItsTrack)
{
    const auto slider = panel.glowIntensitySlider.getBounds();
    // A point on the track left of the thumb (the thumb sits at 72 % of the track).
    const auto probe = juce::Point<int> (slider.getX() + 20, slider.getCentreY());
    const auto trackColour = panel.getStyle().checkboxColour;
    const auto cardColour = panel.getStyle().cardColour;

    EXPECT_EQ (tz_test::renderComponent (panel, 1.0f).getPixelAt (probe.x, probe.y), trackColour);

    click (panel.glowToggle);
    ASSERT_FALSE (changes.empty());
    EXPECT_FALSE (changes.back().glowEnabled);
    EXPECT_FALSE (panel.glowIntensitySlider.isEnabled());
    // With glow off, the probe pixel shows the card colour, so the track is not drawn.
    EXPECT_EQ (tz_test::renderComponent (panel, 1.0f).getPixelAt (probe.x, probe.y), cardColour);

    click (panel.glowToggle);
    EXPECT_TRUE (changes.back().glowEnabled);
    EXPECT_TRUE (panel.glowIntensitySlider.isEnabled());
    EXPECT_EQ (tz_test::renderComponent (panel, 1.0f).getPixelAt (probe.x, probe.y), trackColour);
}

TEST_F (DisplaySettingsPanelTest, ValuesThatAreNotFiniteOrOutOfRangeAreLimitedBeforeTheyGoOut)
{
    // A NaN passes the slider's own limits: it is not taken, and the slider shows the stored value again.
    panel.primaryHueSlider.setValue (0.3, juce::sendNotificationSync);
    changes.clear();
    // A NaN passes the slider's own range limits; the panel rejects it, sends no change and sets
    // the slider back to the stored value.
    for (auto* slider : {&panel.primaryHueSlider, &panel.secondarySaturationSlider, &panel.glowIntensitySlider})
        slider->setValue (std::numeric_limits<double>::quiet_NaN(), juce::sendNotificationSync);
    EXPECT_TRUE (changes.empty());
    EXPECT_FLOAT_EQ (panel.values.primaryHue, 0.3f);
    EXPECT_DOUBLE_EQ (panel.primaryHueSlider.getValue(), 0.3);
    EXPECT_FALSE (std::isnan (panel.glowIntensitySlider.getValue()));

    // The slider clamps infinity to its maximum of 1, and that limited value is delivered.
    panel.secondaryHueSlider.setValue (std::numeric_limits<double>::infinity(), juce::sendNotificationSync);
    ASSERT_EQ (changes.size(), 1u);
    EXPECT_FLOAT_EQ (changes.back().secondaryHue, 1.0f);

    // Combo ids outside their lists, and steps that do not fit, are ignored.
    changes.clear();
    // Only the first two steps fit: id 0 selects nothing, id 6 is past the list, and ids 3 and 5
    // do not fit, so all four are ignored.
    panel.scaleFits = {true, true, false, false, false};
    panel.populateScaleCombo();
    panel.selectScaleItem();
    for (const auto id : {0, 6, 3, 5})
        panel.scaleCombo.setSelectedId (id, juce::sendNotificationSync);
    // Contrast ids 0, 5 and -1 are outside ids 1 to 4 and are ignored.
    for (const auto id : {0, 5, -1})
        panel.contrastCombo.setSelectedId (id, juce::sendNotificationSync);
    EXPECT_TRUE (changes.empty());
    EXPECT_FLOAT_EQ (panel.values.uiScale, 1.0f);
    EXPECT_EQ (panel.values.contrastMode, 0);
    EXPECT_FALSE (panel.values.uiScalePicked);

    // A record handed to the panel is limited before the controls show it and before it goes out again.
    Values wild;
    // Each field breaks its range in a different way: NaN, too high, negative, or infinite.
    wild.primaryHue = nan;
    wild.secondaryHue = 7.0f;
    wild.primarySaturationScale = -1.0f;
    wild.secondarySaturationScale = inf;
    wild.glowIntensity = -inf;
    wild.uiScale = nan;
    wild.contrastMode = 9;
    wild.userUiScale = 5.0f;
    panel.values = wild;
    panel.refreshControls();

    // NaN hue and NaN scale fall back to their defaults; the other fields are clamped: hue to 1,
    // saturation to between 0 and 2, glow to 0, contrast mode to 3 and user scale to 2.0.
    Values limited;
    limited.secondaryHue = 1.0f;
    limited.primarySaturationScale = 0.0f;
    limited.secondarySaturationScale = 2.0f;
    limited.glowIntensity = 0.0f;
    limited.contrastMode = 3;
    limited.userUiScale = 2.0f;
    EXPECT_EQ (panel.values, limited);
    // The NaN hue shows as its default of 0.011; contrast mode 3 is id 4, and the default scale
    // 1.0 is id 1.
    EXPECT_DOUBLE_EQ (panel.primaryHueSlider.getValue(), 0.011);
    EXPECT_EQ (panel.contrastCombo.getSelectedId(), 4);
    EXPECT_EQ (panel.scaleCombo.getSelectedId(), 1);

    // The same limits hold on the way into the theme record.
    ui_core::applyDisplayValuesToTheme (ui_core::themeSettings, wild);
    const auto& theme = ui_core::themeSettings;
    EXPECT_FLOAT_EQ (theme.primaryHue, 0.011f);
    EXPECT_FLOAT_EQ (theme.secondaryHue, 1.0f);
    EXPECT_FLOAT_EQ (theme.primarySaturationScale, 0.0f);
    EXPECT_FLOAT_EQ (theme.secondarySaturationScale, 2.0f);
    EXPECT_FLOAT_EQ (theme.glowIntensity, 0.0f);
    EXPECT_EQ (theme.contrastMode, 3);
}

TEST_F (DisplaySettingsPanelTest, TheSnapshotKeepsTheUsersScaleNextToTheEffectiveOne)
{
    // Stored 2.0 on a display that only fits 1.5: the panel opens at 1.5 and keeps 2.0 beside it.
    const auto snapshot = ui_core::captureDisplayValues (ui_core::themeSettings, 1.5f, 2.0f);
    EXPECT_FLOAT_EQ (snapshot.uiScale, 1.5f);
    EXPECT_FLOAT_EQ (snapshot.userUiScale, 2.0f);
    EXPECT_FALSE (snapshot.uiScalePicked);

    panel.scaleFits = {true, true, true, false, false};
    panel.populateScaleCombo();
    panel.values = snapshot;
    panel.refreshControls();
    // With three steps fitting, 1.5 selects id 3.
    EXPECT_EQ (panel.scaleCombo.getSelectedId(), 3);

    // A colour-only change and OK: nothing says the scale was picked, and the user's 2.0 is still there.
    panel.primaryHueSlider.setValue (0.6, juce::sendNotificationSync);
    click (*panel.okButton);
    ASSERT_EQ (applied.size(), 1u);
    EXPECT_FALSE (applied.back().uiScalePicked);
    EXPECT_FLOAT_EQ (applied.back().userUiScale, 2.0f);
    EXPECT_FLOAT_EQ (applied.back().uiScale, 1.5f);

    // Picking a step makes it both the user's and the effective scale.
    panel.scaleCombo.setSelectedId (2, juce::sendNotificationSync);
    ASSERT_FALSE (changes.empty());
    EXPECT_TRUE (changes.back().uiScalePicked);
    EXPECT_FLOAT_EQ (changes.back().uiScale, 1.25f);
    EXPECT_FLOAT_EQ (changes.back().userUiScale, 1.25f);
}

TEST_F (DisplaySettingsPanelTest, ThemedStyleDimsDisabledRowsLessAtHigherContrast)
{
    struct Case
    {
        int contrastMode;
        bool systemHighContrast;
        float disabledAlpha;
    };
    // Modes 0 and 1 give 0.3, mode 2 gives 0.45 and mode 3 gives 0.6; mode 0 with the system
    // switch on gives 0.6 as well, so mode 0 follows the system.
    const Case cases[] = {{0, false, 0.3f}, {1, false, 0.3f}, {2, false, 0.45f}, {3, false, 0.6f}, {0, true, 0.6f}};

    for (const auto& c : cases)
    {
        // The override decides what isSystemHighContrastOn reports, and that result is then copied
        // into the theme before the style is built.
        platform::setSystemHighContrastOverride (c.systemHighContrast);
        ui_core::setSystemHighContrast (ui_core::themeSettings, platform::isSystemHighContrastOn());
        ui_core::setContrastMode (ui_core::themeSettings, c.contrastMode);
        EXPECT_FLOAT_EQ (ui_core::makeDisplaySettingsPanelStyle().disabledAlpha, c.disabledAlpha)
            << c.contrastMode << " " << c.systemHighContrast;
    }

    // Without an override the system switch reads as off here.
    platform::setSystemHighContrastOverride (std::nullopt);
    // In this test environment the unforced system switch reads as off.
    EXPECT_FALSE (platform::isSystemHighContrastOn());
}
} // namespace
