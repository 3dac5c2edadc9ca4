/*
 * A combo box that draws its whole face from a `Style` value. `paint` takes the state's colours
 * from `getStateColours` and the text and chevron positions from `computeGeometry`, and keeps
 * every framework label child hidden so only this drawing shows. The box owns a
 * `ComboBoxPopupLookAndFeel` and passes it the style's popup part when the style or the
 * look-and-feel changes and before each popup; `showPopup` lends that look to the box only while
 * the menu is built. Destruction closes menus before the look is detached and deleted.
 * `makeThemedComboBoxStyle` fills a `Style` from the theme tables.
 */
#include "ui_core/text/ComboBox.h"

#include "ui_core/theme/StyleAlpha.h"
#include "ui_core/theme/Theme.h"

namespace ui_core
{
namespace
{
/** The look-and-feel set on the component itself, or null while it inherits one. A component whose own setting
    equals the inherited look counts as inheriting: the look in effect is the same either way. */
juce::LookAndFeel* getOwnLookAndFeel (const juce::Component& component)
{
    auto* parent = component.getParentComponent();
    auto& inherited = parent != nullptr ? parent->getLookAndFeel() : juce::LookAndFeel::getDefaultLookAndFeel();
    auto& inEffect = component.getLookAndFeel();
    // The comparison is by address, so restoring null for a box that was explicitly given its
    // parent's look leaves the same look in effect.
    return &inEffect == &inherited ? nullptr : &inEffect;
}
} // namespace

ComboBox::ComboBox (const juce::String& name) : juce::ComboBox (name)
{
    // The style keeps justification as raw flags, so they are wrapped here and again in
    // `setStyle`.
    setJustificationType (juce::Justification (style.justification));
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (true);
    setScrollWheelEnabled (true);
    // With an empty placeholder, `paint` draws no text at all when nothing is selected.
    setTextWhenNothingSelected ({});
    popupLookAndFeel = std::make_unique<ComboBoxPopupLookAndFeel>();
    popupLookAndFeel->setPopupStyle (style.popup);
    // Hides whatever label child the base class has added by this point.
    hideInternalLabel();
}

ComboBox::~ComboBox()
{
    // The menu goes first: it must not outlive the look it is drawn with.
    hidePopup();
    // `hidePopup` closes this box's menu; this also closes any other menu window still drawn with
    // the popup look before that look is deleted.
    popupLookAndFeel->dismissOpenMenus();

    // Only the popup look is cleared here, because the box must not keep pointing at a look that
    // is about to be deleted; any other setting is left alone.
    if (&getLookAndFeel() == popupLookAndFeel.get())
        setLookAndFeel (nullptr);

    // Deleted in the body so this happens before the base class destructor runs.
    popupLookAndFeel.reset();
}

void ComboBox::setStyle (const Style& newStyle)
{
    // An equal style returns early, which skips the popup update and the repaint.
    if (newStyle == style)
        return;

    style = newStyle;
    setJustificationType (juce::Justification (style.justification));
    popupLookAndFeel->setPopupStyle (style.popup);
    repaint();
}

ComboBox::Geometry ComboBox::computeGeometry (const Style& s, int width, int height)
{
    Geometry geometry;
    const auto insetX = static_cast<float> (s.insetX);
    const auto insetY = static_cast<float> (s.insetY);
    // Content size is clamped at 0, so a box smaller than its insets gets empty areas instead of
    // negative ones.
    const auto cw = static_cast<float> (juce::jmax (0, width - 2 * s.insetX));
    const auto ch = static_cast<float> (juce::jmax (0, height - 2 * s.insetY));
    // The chevron never takes more than the content width.
    const auto c = juce::jmin (static_cast<float> (s.chevronWidth), cw);
    // The text stops short of the chevron by half the horizontal inset, but by at least 2 px. With
    // the defaults (insets 12/6, chevron 16) in a 200 x 32 box: cw 176, ch 20, c 16, text width
    // 176 - (6 + 16) = 154, so the text area is {12, 6, 154, 20}.
    const auto textWidth = s.chevronWidth < 1 ? cw : juce::jmax (0.0f, cw - (juce::jmax (insetX * 0.5f, 2.0f) + c));
    geometry.textArea = {insetX, insetY, textWidth, ch};

    if (s.chevronWidth > 0)
    {
        const auto k = juce::jmax (0.0f, c - 0.7f * insetX);
        const auto m = juce::jmax (0.0f, ch - 0.7f * insetY);
        geometry.hasChevron = true;
        // Same example: k 7.6, m 15.8, so the centre is (12 + 176 - 16 + 4.2 + 3.8, 8.1 + 7.9) =
        // (180, 16), which is the vertical middle of the box. The half width is max(1.9, 2) = 2
        // and the half height is 3.16.
        geometry.chevronCentre = {insetX + cw - c + 0.35f * insetX + k * 0.5f, 1.35f * insetY + m * 0.5f};
        geometry.chevronHalfWidth = juce::jmax (k * 0.25f, 2.0f);
        geometry.chevronHalfHeight = juce::jmax (m * 0.2f, 1.5f);
    }

    return geometry;
}

ComboBox::StateColours ComboBox::getStateColours (const Style& s, DrawState state)
{
    StateColours result;

    // Fill priority is disabled, then down, then hover, then normal. Each colour has its alpha
    // replaced by the matching style float.
    if (state.disabled)
        result.fill = withStyleAlpha (s.backgroundDisabledColour, s.backgroundDisabledAlpha);
    else if (state.down)
        result.fill = withStyleAlpha (s.backgroundDownColour, s.backgroundDownAlpha);
    else if (state.hover)
        result.fill = withStyleAlpha (s.backgroundHoverColour, s.backgroundHoverAlpha);
    else
        result.fill = withStyleAlpha (s.backgroundColour, s.backgroundAlpha);

    // A visible focus outline outranks every other state, including disabled; a transparent
    // focused colour falls through to the state colours.
    if (s.showFocusOutline && state.focused && s.outlineFocusedColour.getAlpha() != 0)
        result.outline = s.outlineFocusedColour;
    else if (state.disabled)
        result.outline = s.outlineDisabledColour;
    else if (state.down)
        result.outline = s.outlineDownColour;
    else if (state.hover)
        result.outline = s.outlineHoverColour;
    else
        result.outline = s.outlineColour;

    // Placeholder text outranks every state. The focused colour applies only when the box is
    // neither down nor hovered, and only when it is not transparent.
    if (state.placeholder)
        result.text = s.placeholderColour;
    else if (state.disabled)
        result.text = s.textDisabledColour;
    else if (state.down)
        result.text = s.textDownColour;
    else if (state.hover)
        result.text = s.textHoverColour;
    else if (state.focused && s.textFocusedColour.getAlpha() != 0)
        result.text = s.textFocusedColour;
    else
        result.text = s.textColour;

    // Whatever colour was chosen, placeholder included, passes through `textColourWhenEnabled`
    // with the enabled flag.
    result.text = textColourWhenEnabled (result.text, !state.disabled);

    if (state.disabled)
        result.chevron = s.chevronDisabledColour;
    else if (state.down)
        result.chevron = s.chevronDownColour;
    else if (state.hover)
        result.chevron = s.chevronHoverColour;
    else
        result.chevron = s.chevronColour;

    return result;
}

void ComboBox::paint (juce::Graphics& g)
{
    // Repeated before every paint so that any label child present now is hidden before drawing.
    hideInternalLabel();

    const auto w = getWidth();
    const auto h = getHeight();
    auto text = getText();
    const auto placeholder = text.isEmpty();

    if (placeholder)
        text = getTextWhenNothingSelected();

    // Fields in `DrawState` order: disabled, down (also while the popup is open), hover, focused
    // (counting descendants), placeholder.
    const auto colours = getStateColours (style, {!isEnabled(), isPopupActive() || isMouseButtonDown(),
                                                  isMouseOverOrDragging(), hasKeyboardFocus (true), placeholder});
    const auto geometry = computeGeometry (style, w, h);

    g.setColour (colours.fill);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), style.cornerRadius);

    const auto t = style.outlineThickness;

    if (t > 0.0f && colours.outline.getAlpha() != 0)
    {
        g.setColour (colours.outline);
        // The stroke is inset by half its thickness so it stays inside the bounds: t = 1 in a 200
        // x 32 box gives {0.5, 0.5, 199, 31}.
        g.drawRoundedRectangle ({t * 0.5f, t * 0.5f, juce::jmax (0.0f, static_cast<float> (w) - t),
                                 juce::jmax (0.0f, static_cast<float> (h) - t)},
                                style.cornerRadius, t);
    }

    g.setColour (colours.text);
    g.setFont (style.font);
    // One line with a minimum horizontal scale of 1, so long text is never squeezed to fit; the
    // float text area is rounded to whole pixels.
    g.drawFittedText (style.uppercase ? text.toUpperCase() : text, geometry.textArea.toNearestInt(),
                      juce::Justification (style.justification), 1, 1.0f);

    if (geometry.hasChevron)
    {
        const auto centre = geometry.chevronCentre;
        const auto a = geometry.chevronHalfWidth;
        const auto b = geometry.chevronHalfHeight;
        juce::Path chevron;
        // A downward triangle: its flat top edge lies at centre.y - b and its apex at centre.y +
        // b.
        chevron.addTriangle (centre.x - a, centre.y - b, centre.x + a, centre.y - b, centre.x, centre.y + b);
        g.setColour (colours.chevron);
        g.fillPath (chevron);
    }
}

void ComboBox::lookAndFeelChanged()
{
    // The framework replaces its internal label here, so the label is looked up afresh every time.
    juce::ComboBox::lookAndFeelChanged();
    // `showPopup` swaps the look twice per popup, so this also runs each time the popup opens.
    hideInternalLabel();

    // Skipped whenever the popup look does not exist.
    if (popupLookAndFeel != nullptr)
        popupLookAndFeel->setPopupStyle (style.popup);
}

void ComboBox::hideInternalLabel()
{
    for (auto* child : getChildren())
    {
        if (auto* internalLabel = dynamic_cast<juce::Label*> (child))
        {
            // Hidden in several ways at once: even if the label is shown again, it draws nothing
            // and passes clicks through.
            internalLabel->setVisible (false);
            internalLabel->setAlpha (0.0f);
            internalLabel->setInterceptsMouseClicks (false, false);
            internalLabel->setColour (juce::Label::textColourId, juce::Colours::transparentBlack);
            internalLabel->setColour (juce::Label::textWhenEditingColourId, juce::Colours::transparentBlack);
        }
    }
}

void ComboBox::showPopup()
{
    auto* const popupLook = popupLookAndFeel.get();
    // Pushed on every popup; the look ignores a style equal to its current one.
    popupLook->setPopupStyle (style.popup);

    // A box already set to the popup look needs no swap, and its setting must not be cleared
    // afterwards.
    if (&getLookAndFeel() == popupLook)
    {
        juce::ComboBox::showPopup();
        return;
    }

    // The menu takes the box's look at the moment it is built: lend the box the popup look for that moment and
    // then put back exactly the box's own setting, so a box that inherits its look keeps inheriting it.
    const juce::WeakReference<juce::LookAndFeel> ownLook (getOwnLookAndFeel (*this));
    setLookAndFeel (popupLook);
    juce::ComboBox::showPopup();
    setLookAndFeel (ownLook.get());
}

int getComboBoxChevronWidth (int height) noexcept
{
    const auto width = juce::roundToInt (0.35f * static_cast<float> (height));
    // Height 32 gives round(11.2) = 11, which becomes 12; height 40 gives 14; height 37 gives 13,
    // which is kept.
    return width < 13 ? 12 : width;
}

ComboBox::Style makeThemedComboBoxStyle()
{
    ComboBox::Style style;
    const auto& palette = Theme::colours();
    const auto& surface = Theme::surfaceColours();
    const auto& opacities = Theme::opacities();
    const auto variant = Theme::buttonVariants()[3];

    style.font = Theme::makeTextStyle (Theme::inputToken).font;
    style.justification = juce::Justification::centredLeft;
    style.textColour = variant.colours[3];
    style.textHoverColour = variant.colours[4];
    style.textFocusedColour = variant.colours[3];
    style.textDownColour = palette[9];
    style.textDisabledColour = palette[12];
    style.placeholderColour = surface[2];
    style.backgroundColour = surface[0];
    // All states share one fill colour and differ only in alpha; disabled uses half the normal
    // alpha.
    style.backgroundHoverColour = surface[0];
    style.backgroundDownColour = surface[0];
    style.backgroundDisabledColour = surface[0];
    style.outlineColour = surface[3];
    style.outlineHoverColour = palette[16];
    style.outlineDownColour = palette[18];
    style.outlineFocusedColour = surface[3];
    style.outlineDisabledColour = palette[12].withAlpha (static_cast<juce::uint8> (0x66));
    style.chevronColour = palette[55];
    style.chevronHoverColour = palette[54];
    style.chevronDownColour = palette[54];
    style.chevronDisabledColour = palette[58];
    style.backgroundAlpha = opacities[0];
    style.backgroundHoverAlpha = opacities[1];
    style.backgroundDownAlpha = opacities[2];
    style.backgroundDisabledAlpha = opacities[0] * 0.5f;
    style.outlineThickness = 1.0f;
    style.cornerRadius = Theme::radii()[3];
    style.insetX = Theme::spacing()[1];
    style.insetY = Theme::spacing()[2];
    style.height = Theme::controlSizes().ints[3];
    style.minWidth = Theme::controlSizes().ints[4];
    // Derived from `height`, so it must come after `height` is set.
    style.chevronWidth = getComboBoxChevronWidth (style.height);
    style.showFocusOutline = true;

    style.popup.font = style.font;
    style.popup.backgroundColour = palette[4];
    style.popup.textColour = palette[8];
    style.popup.highlightedTextColour = palette[7];
    // Menu highlight uses the same colour and alpha as the box's hover fill.
    style.popup.highlightedBackgroundColour = withStyleAlpha (style.backgroundHoverColour, style.backgroundHoverAlpha);
    return style;
}
} // namespace ui_core
