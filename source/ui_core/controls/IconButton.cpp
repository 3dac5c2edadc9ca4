/*
 * Draws an icon button from one SVG parsed into a source drawable. Five tinted copies are made
 * from it, once per icon or style change, and laid out into the icon area on every resize.
 * paintButton picks a background fill and one copy from the enabled, toggle, down and hover
 * states, then draws the focus ring and toggle outline over them.
 */
#include "ui_core/controls/IconButton.h"

#include "ui_core/theme/StyleAlpha.h"

namespace ui_core
{
//==============================================================================
bool IconButton::Style::operator== (const Style& other) const noexcept
{
    // Every field takes part, so setStyle skips its rebuild only when nothing at all differs.
    return iconColour == other.iconColour && iconHoverColour == other.iconHoverColour &&
           iconDownColour == other.iconDownColour && iconDisabledColour == other.iconDisabledColour &&
           backgroundColour == other.backgroundColour && hoverBackgroundColour == other.hoverBackgroundColour &&
           downBackgroundColour == other.downBackgroundColour && focusRingColour == other.focusRingColour &&
           iconToggledColour == other.iconToggledColour && toggledOutlineColour == other.toggledOutlineColour &&
           hoverBackgroundAlpha == other.hoverBackgroundAlpha && downBackgroundAlpha == other.downBackgroundAlpha &&
           cornerRadius == other.cornerRadius && inset == other.inset && iconSize == other.iconSize &&
           showFocusRing == other.showFocusRing;
}

juce::Rectangle<float> IconButton::iconArea (int width, int height, int inset, int iconSize) noexcept
{
    const auto s = static_cast<float> (iconSize);
    // Centre of the area inside the inset minus half the icon. Width 36, inset 6, size 24 gives 12
    // x 0.5... precisely (36 - 12) x 0.5 + 6 - 12 = 6. A width smaller than twice the inset counts
    // as 0, so the square may start outside the button.
    const auto x =
        static_cast<float> (juce::jmax (0, width - 2 * inset)) * 0.5f + static_cast<float> (inset) - s * 0.5f;
    const auto y =
        static_cast<float> (juce::jmax (0, height - 2 * inset)) * 0.5f + static_cast<float> (inset) - s * 0.5f;
    return {x, y, s, s};
}

std::unique_ptr<juce::Drawable> IconButton::createTintedCopy (const juce::Drawable& source, juce::Colour tint)
{
    auto copy = source.createCopy();
    // Only opaque black is replaced; any other colour in the SVG keeps its own value.
    if (copy != nullptr)
        copy->replaceColour (juce::Colour (0xff000000), tint);
    return copy;
}

//==============================================================================
IconButton::IconButton (const juce::String& buttonName) : juce::Button (buttonName)
{
    setClickingTogglesState (false);
    // The button takes mouse clicks itself but passes none to child components.
    setInterceptsMouseClicks (true, false);
    setWantsKeyboardFocus (true);
}

IconButton::~IconButton() = default;

void IconButton::setIcon (const char* svgText)
{
    // The old icon is dropped first, so SVG text that does not parse leaves the button without an
    // icon.
    sourceIcon.reset();
    if (svgText != nullptr)
        if (auto xml = juce::XmlDocument::parse (juce::String::fromUTF8 (svgText)))
            sourceIcon = juce::Drawable::createFromSVG (*xml);

    rebuildTintedIcons();
    // resized() is called directly because the new copies need their fit transform at the current
    // size.
    resized();
    repaint();
}

void IconButton::setStyle (const Style& newStyle)
{
    if (newStyle == style)
        return;

    style = newStyle;
    // The focus ring flag follows the style at the moment it is set.
    focusRingEnabled = style.showFocusRing;
    rebuildTintedIcons();
    resized();
    repaint();
}

void IconButton::rebuildTintedIcons()
{
    normalIcon.reset();
    hoverIcon.reset();
    downIcon.reset();
    disabledIcon.reset();
    toggledIcon.reset();

    // Without a source icon every copy stays null, and paintButton then draws only background and
    // outlines.
    if (sourceIcon == nullptr)
        return;

    normalIcon = createTintedCopy (*sourceIcon, style.iconColour);
    hoverIcon = createTintedCopy (*sourceIcon, style.iconHoverColour);
    downIcon = createTintedCopy (*sourceIcon, style.iconDownColour);
    disabledIcon = createTintedCopy (*sourceIcon, style.iconDisabledColour);
    toggledIcon = createTintedCopy (*sourceIcon, style.iconToggledColour);
}

void IconButton::layoutIcons()
{
    // All copies share the same area and transform; with no icon or a non-positive size they keep
    // their current transform.
    if (normalIcon == nullptr || style.iconSize <= 0)
        return;

    const auto area = iconArea (getWidth(), getHeight(), style.inset, style.iconSize);
    for (auto* icon : {normalIcon.get(), hoverIcon.get(), downIcon.get(), disabledIcon.get(), toggledIcon.get()})
        if (icon != nullptr)
            icon->setTransformToFit (area, juce::RectanglePlacement::centred);
}

void IconButton::resized()
{
    layoutIcons();
}

void IconButton::focusGained (FocusChangeType cause)
{
    // The repaint shows or hides the focus ring, which the base class state alone does not redraw.
    juce::Button::focusGained (cause);
    repaint();
}

void IconButton::focusLost (FocusChangeType cause)
{
    juce::Button::focusLost (cause);
    repaint();
}

void IconButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto enabled = isEnabled();
    const auto bounds = getLocalBounds().toFloat();

    auto fill = style.backgroundColour;
    // Disabled wins over pressed, and pressed over hover. The pressed and hover fills take their
    // alpha from the style's float, not from their colour.
    if (!enabled)
        fill = juce::Colours::transparentBlack;
    else if (shouldDrawButtonAsDown)
        fill = withStyleAlpha (style.downBackgroundColour, style.downBackgroundAlpha);
    else if (shouldDrawButtonAsHighlighted)
        fill = withStyleAlpha (style.hoverBackgroundColour, style.hoverBackgroundAlpha);
    g.setColour (fill);
    g.fillRoundedRectangle (bounds, style.cornerRadius);

    const juce::Drawable* icon = normalIcon.get();
    if (!enabled)
        icon = disabledIcon.get();
    else if (getToggleState())
        icon = toggledIcon != nullptr ? toggledIcon.get() : hoverIcon.get();
    else if (shouldDrawButtonAsDown)
        icon = downIcon.get();
    else if (shouldDrawButtonAsHighlighted)
        icon = hoverIcon.get();
    if (icon != nullptr)
        icon->draw (g, 1.0f);

    // Inset by half a pixel so that a 1-pixel stroke falls on whole pixels.
    const juce::Rectangle<float> outline (0.5f, 0.5f, juce::jmax (0.0f, bounds.getWidth() - 1.0f),
                                          juce::jmax (0.0f, bounds.getHeight() - 1.0f));
    if (focusRingEnabled && hasKeyboardFocus (true))
    {
        g.setColour (style.focusRingColour);
        g.drawRoundedRectangle (outline, style.cornerRadius, 1.0f);
    }
    // Drawn after the focus ring, so a toggled button's outline lies over it.
    if (getToggleState())
    {
        g.setColour (style.toggledOutlineColour);
        g.drawRoundedRectangle (outline, style.cornerRadius, 1.0f);
    }
}
} // namespace ui_core
