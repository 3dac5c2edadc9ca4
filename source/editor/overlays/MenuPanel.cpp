/*
 * Builds the logo menu from a fixed table of four entries, each pairing a component ID, a label
 * and a pointer to the MenuPanel hook it fires. The constructor takes the card's fill, outline and
 * corners and a derived button look from the themed combo-box style, then stacks one button per
 * entry. Every click goes through buttonClicked, which runs onClose before the chosen hook.
 */
#include "editor/overlays/MenuPanel.h"

#include "ui_core/theme/StyleAlpha.h"

namespace
{
// Four entries at 28 pixels each give the panel its height of 112.
constexpr int panelWidth = 170;
constexpr int buttonHeight = 28;

/** One entry of the menu, top to bottom. */
struct Entry
{
    const char* id;
    const char* text;
    // A pointer to the hook member, not the hook itself, so a hook assigned after construction is
    // still the one called.
    std::function<void()> MenuPanel::*action;
};

// The order sets each button's index and its place: entry i lies at y = i * 28, so "Online Manual"
// starts at 84.
const std::array<Entry, 4> entries{{
    {"logoMenuArtist", "Set Artist Name...", &MenuPanel::onSetArtistName},
    {"logoMenuTheme", "Display Settings...", &MenuPanel::onDisplaySettings},
    {"logoMenuUpdate", "Check for Updates...", &MenuPanel::onCheckForUpdates},
    {"logoMenuManual", "Online Manual", &MenuPanel::onOnlineManual},
}};
} // namespace

ui_core::TextButton::Style makeMenuButtonStyle (const ui_core::ComboBox::Style& comboStyle)
{
    const auto& popup = comboStyle.popup;
    ui_core::TextButton::Style style;
    style.font = popup.font;
    style.justification = juce::Justification::centredLeft;
    style.uppercase = false;
    style.textColour = popup.textColour;
    style.textHoverColour = popup.highlightedTextColour;
    style.textDownColour = comboStyle.textFocusedColour;
    style.textDisabledColour = comboStyle.textDisabledColour;
    // With backgroundAlpha at 0, an idle button stays unfilled and the card's fill shows through;
    // only hover and press fill it.
    style.backgroundColour = juce::Colour (0x00000000);
    style.backgroundHoverColour = popup.highlightedBackgroundColour;
    style.backgroundDownColour =
        ui_core::withStyleAlpha (comboStyle.backgroundDownColour, comboStyle.backgroundDownAlpha);
    style.backgroundToggledColour = juce::Colour (0x00000000);
    style.outlineColour = juce::Colour (0x00000000);
    style.outlineHoverColour = juce::Colour (0x00000000);
    style.outlineDownColour = juce::Colour (0x00000000);
    style.backgroundAlpha = 0.0f;
    style.backgroundHoverAlpha = 1.0f;
    style.backgroundDownAlpha = 1.0f;
    style.cornerRadius = 0.0f;
    style.insetX = comboStyle.insetX;
    style.insetY = comboStyle.insetY;
    return style;
}

MenuPanel::MenuPanel()
{
    const auto comboStyle = ui_core::makeThemedComboBoxStyle();
    const auto buttonStyle = makeMenuButtonStyle (comboStyle);

    fillColour = comboStyle.popup.backgroundColour;
    outlineColour = comboStyle.outlineColour;
    cornerRadius = comboStyle.cornerRadius;
    outlineThickness = 1.0f;

    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& entry = entries[i];
        auto& button = buttons[i];
        button = std::make_unique<ui_core::TextButton> (entry.id);
        button->setComponentID (entry.id);
        button->setText (entry.text);
        button->setStyle (buttonStyle);
        button->onClick = [this, action = entry.action] { buttonClicked (action); };
        button->setBounds (0, static_cast<int> (i) * buttonHeight, panelWidth, buttonHeight);
        addAndMakeVisible (*button);
    }

    setSize (panelWidth, static_cast<int> (entries.size()) * buttonHeight);
}

MenuPanel::~MenuPanel() = default;

void MenuPanel::buttonClicked (std::function<void()> MenuPanel::*action)
{
    if (onClose)
        onClose();

    // The hook is read only after onClose returns, so the panel must still exist then; an unset
    // hook is skipped.
    if (const auto& callback = this->*action)
        callback();
}

void MenuPanel::paint (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const auto t = outlineThickness;

    g.setColour (fillColour);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, cornerRadius);

    g.setColour (outlineColour);
    // The outline is inset by half its thickness so the stroke stays inside the bounds: with t = 1
    // and a width of 170, it spans 0.5 to 169.5. jmax stops a negative size when the panel is
    // thinner than the stroke.
    g.drawRoundedRectangle (t * 0.5f, t * 0.5f, juce::jmax (0.0f, w - t), juce::jmax (0.0f, h - t), cornerRadius, t);
}
