/*
 * A compact control that draws a label line and a value line itself and keeps its own selected id.
 * Each click on an enabled box builds a `juce::PopupMenu` afresh from the items and opens it
 * asynchronously with the member popup look. Entry actions reach the box through a safe pointer:
 * plain entries go through `pickItem`, which updates `selectedId` and then notifies, while action
 * entries call `notifyChange` directly. Hover is tracked from mouse enter and exit and drawn only
 * while enabled.
 */
#include "ui_core/text/InlineComboBox.h"

#include "ui_core/theme/StyleAlpha.h"
#include "ui_core/theme/Theme.h"

namespace ui_core
{
InlineComboBox::InlineComboBox (const juce::String& labelText) : label (labelText)
{
    setSize (100, 40);
}

InlineComboBox::~InlineComboBox()
{
    // An open menu must not outlive the look it is drawn with.
    popupLookAndFeel.dismissOpenMenus();
    onChange = nullptr;
}

void InlineComboBox::setStyle (const Style& newStyle)
{
    if (newStyle == style)
        return;

    style = newStyle;
    popupLookAndFeel.setPopupStyle (style.popup);
    repaint();
}

void InlineComboBox::addItem (const juce::String& text, int id, const juce::String& shortText)
{
    // Repaints because the new entry may match `selectedId`; separators and action entries never
    // appear as the value, so they need no repaint.
    Item item;
    item.text = text;
    item.shortText = shortText;
    item.id = id;
    items.push_back (std::move (item));
    repaint();
}

void InlineComboBox::addSeparator()
{
    Item item;
    item.separator = true;
    items.push_back (std::move (item));
}

void InlineComboBox::addActionItem (const juce::String& text, int id, std::function<bool()> isTicked)
{
    Item item;
    item.text = text;
    item.id = id;
    item.isTicked = std::move (isTicked);
    items.push_back (std::move (item));
}

juce::String InlineComboBox::getValueText() const
{
    // The first plain entry with a matching id wins; with no match, for example at the initial id
    // of -1, the value line is empty.
    for (const auto& item : items)
        if (!item.separator && !item.isTicked && item.id == selectedId)
            return item.shortText.isNotEmpty() ? item.shortText : item.text;

    return {};
}

InlineComboBox::Layout InlineComboBox::computeLayout (const Style& s, float width, float height)
{
    const auto contentWidth = juce::jmax (0.0f, width - 2.0f * static_cast<float> (s.insetX));
    const auto contentHeight = juce::jmax (0.0f, height - 2.0f * static_cast<float> (s.insetY));
    const auto gap = static_cast<float> (s.labelGap);
    // The label takes half of what is left after the gap, and the value row sits against the
    // bottom. For 100 x 40 with insets 6 and gap 2: content 88 x 28, label {6, 6, 88, 13}, value
    // {6, 21, 88, 13}. When the content is smaller than the gap, both rows collapse to height 0.
    const auto labelHeight = juce::jmax (0.0f, juce::jmin (contentHeight, (contentHeight - gap) * 0.5f));
    const auto rest = contentHeight - labelHeight;
    const auto valueHeight = rest - juce::jmin (rest, gap);
    const auto x = static_cast<float> (s.insetX);
    const auto y = static_cast<float> (s.insetY);
    return {{x, y, contentWidth, labelHeight}, {x, y + contentHeight - valueHeight, contentWidth, valueHeight}};
}

void InlineComboBox::paint (juce::Graphics& g)
{
    const auto enabled = isEnabled();

    if (hovered && enabled)
    {
        const auto bounds = getLocalBounds().toFloat();
        g.setColour (withStyleAlpha (style.hoverBackgroundColour, style.hoverBackgroundAlpha));
        g.fillRoundedRectangle (bounds, style.cornerRadius);
        g.setColour (withStyleAlpha (style.hoverBorderColour, style.hoverBorderAlpha));
        // The stroke is centred on the component's edge, so half of it lies outside the bounds.
        g.drawRoundedRectangle (bounds, style.cornerRadius, style.borderThickness);
    }

    const auto layout = computeLayout (style, static_cast<float> (getWidth()), static_cast<float> (getHeight()));
    const juce::Justification justification (style.justification);

    if (label.isNotEmpty())
    {
        g.setFont (style.labelFont);
        g.setColour (textColourWhenEnabled (style.labelColour, enabled));
        // Upper-cased only when drawn; `getLabel` returns the text as given.
        g.drawText (label.toUpperCase(), layout.labelRow, justification, true);
    }

    g.setFont (style.valueFont);
    g.setColour (textColourWhenEnabled (style.valueColour, enabled));
    // Text that does not fit is cut with an ellipsis.
    g.drawText (getValueText(), layout.valueRow, justification, true);
}

void InlineComboBox::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void InlineComboBox::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void InlineComboBox::mouseDown (const juce::MouseEvent&)
{
    if (isEnabled())
        showPopupMenu();
}

void InlineComboBox::enablementChanged()
{
    // Label and value colours depend on the enabled state, so they are redrawn.
    repaint();
}

juce::PopupMenu InlineComboBox::createPopupMenu()
{
    juce::PopupMenu menu;
    // Actions run after the menu has closed, when the box may be gone: they reach it through a safe pointer.
    const juce::Component::SafePointer<InlineComboBox> safeThis (this);

    for (const auto& item : items)
    {
        if (item.separator)
        {
            menu.addSeparator();
            continue;
        }

        juce::PopupMenu::Item entry (item.text);
        entry.itemID = item.id;
        entry.isEnabled = true;
        // Action entries ask their callback each time the menu is built; plain entries are ticked
        // when they match `selectedId`.
        entry.isTicked = item.isTicked ? item.isTicked() : item.id == selectedId;

        if (item.isTicked)
            entry.action = [safeThis, id = item.id]
            {
                if (auto* box = safeThis.getComponent())
                    box->notifyChange (id);
            };
        else
            entry.action = [safeThis, id = item.id]
            {
                if (auto* box = safeThis.getComponent())
                    box->pickItem (id);
            };

        menu.addItem (std::move (entry));
    }

    // The member look is used, which is why the destructor dismisses menus first.
    menu.setLookAndFeel (&popupLookAndFeel);
    return menu;
}

void InlineComboBox::showPopupMenu()
{
    // Returns at once; the pick arrives later through an entry action.
    createPopupMenu().showMenuAsync (
        juce::PopupMenu::Options().withTargetComponent (this).withMinimumWidth (getWidth()));
}

void InlineComboBox::pickItem (int id)
{
    // Repaints only when the selection changes, but always notifies, even when the same entry is
    // picked again.
    if (id != selectedId)
    {
        selectedId = id;
        repaint();
    }

    notifyChange (id);
}

void InlineComboBox::notifyChange (int id)
{
    if (onChange)
    {
        // A copy: the callback may delete this box.
        const auto callback = onChange;
        callback (id);
    }
}

InlineComboBox::Style makeInlineComboBoxStyle()
{
    InlineComboBox::Style style;
    const auto& palette = Theme::colours();
    const auto& popup = popupPalette();

    style.valueFont = makeFont (interSemiBold, 13.0f);
    style.labelFont = withTracking (makeFont (interMedium, 11.0f), 0.1f);
    style.justification = juce::Justification::centred;
    style.labelColour = palette[11];
    style.valueColour = palette[45];
    style.labelGap = 2;
    style.hoverBackgroundColour = popup.colours[1];
    style.hoverBackgroundAlpha = popup.floats[0];
    style.hoverBorderColour = popup.colours[2];
    style.hoverBorderAlpha = popup.floats[1];
    style.borderThickness = popup.borderThickness;
    style.cornerRadius = popup.floats[2];
    style.insetX = Theme::spacing()[0];
    style.insetY = Theme::spacing()[4];

    style.popup.font = style.valueFont;
    style.popup.backgroundColour = palette[4];
    style.popup.textColour = palette[8];
    style.popup.highlightedTextColour = palette[7];
    // The highlight alpha comes from the same popup float as `hoverBackgroundAlpha`.
    style.popup.highlightedBackgroundColour = Theme::surfaceColours()[0].withAlpha (styleAlphaByte (popup.floats[0]));
    return style;
}
} // namespace ui_core
