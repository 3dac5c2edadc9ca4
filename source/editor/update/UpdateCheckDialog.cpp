#include "editor/update/UpdateCheckDialog.h"

#include "ui_core/theme/Theme.h"

#include <cmath>
#include <vector>

namespace
{
constexpr int margin = 24;
constexpr int buttonRowHeight = 28;
constexpr int closeButtonWidth = 70;
constexpr int downloadButtonWidth = 110;
constexpr int buttonGap = 4;
constexpr int titleGap = 8;
constexpr int itemGap = 2;
constexpr float wrapWidth = static_cast<float> (UpdateCheckDialog::cardWidth - 2 * margin);

juce::Font getTitleFont()
{
    return ui_core::Theme::makeTextStyle (ui_core::Theme::headingToken).font.withHeight (19.26f);
}

juce::Font getBodyFont()
{
    return ui_core::Theme::makeTextStyle (ui_core::Theme::bodyToken).font.withHeight (14.98f);
}

juce::String makeBulletText (const juce::String& item)
{
    return juce::String::charToString (static_cast<juce::juce_wchar> (0x2022)) + " " + item;
}

// The row that stands for the bullet rows left out.
juce::String makeEllipsisText()
{
    return juce::String::charToString (static_cast<juce::juce_wchar> (0x2026));
}

// The most characters from the start of `text` that fit in `room` pixels in `font`.
int countCharactersThatFit (const juce::String& text, const juce::Font& font, float room)
{
    int fits = 0;
    int tooMany = text.length() + 1;

    while (tooMany - fits > 1)
    {
        const auto middle = (fits + tooMany) / 2;

        if (font.getStringWidthFloat (text.substring (0, middle)) <= room)
            fits = middle;
        else
            tooMany = middle;
    }

    return fits;
}

// juce::TextLayout wraps only between words, so a word wider than the row would run on past it, over the card's
// margin and edge. Each such word is broken into pieces that fit, a line break after every piece but the last: the
// first piece takes what is left of its line, the others a whole line each. The layout's own wrapping is followed
// to know where a line ends: it splits the text into line breaks, runs of whitespace and words, and moves a word
// that does not fit after what its line holds to the next line. Text whose words all fit is left as it is.
juce::String breakOverlongWords (const juce::String& text, const juce::Font& font, float width)
{
    juce::String result;
    auto changed = false;
    auto x = 0.0f;         // where the layout places the next token on its line
    auto lineStart = true; // nothing before the next token on its line: the layout never moves it

    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto start = p;
        const auto c = p.getAndAdvance();

        if (c == '\r' || c == '\n')
        {
            result += juce::String (start, p);
            x = 0.0f;
            lineStart = true;
            continue;
        }

        const auto isSpace = juce::CharacterFunctions::isWhitespace (c);

        while (!p.isEmpty() && *p != '\r' && *p != '\n' && juce::CharacterFunctions::isWhitespace (*p) == isSpace)
            ++p;

        auto token = juce::String (start, p);
        const auto tokenWidth = font.getStringWidthFloat (token);

        if (isSpace || tokenWidth <= width)
        {
            if (!isSpace && !lineStart && x + tokenWidth > width)
                x = 0.0f;

            result += token;
            x += tokenWidth;
            lineStart = false;
            continue;
        }

        changed = true;

        for (;;)
        {
            auto count = lineStart ? 0 : countCharactersThatFit (token, font, width - x);

            if (count == 0)
            {
                // The piece goes to the start of a line, where at least one character is placed.
                if (!lineStart)
                    x = 0.0f;
                count = juce::jmax (1, countCharactersThatFit (token, font, width));
            }

            const auto piece = token.substring (0, count);
            token = token.substring (count);
            result += piece;

            if (token.isEmpty())
            {
                x += font.getStringWidthFloat (piece);
                lineStart = false;
                break;
            }

            result += "\n";
            x = 0.0f;
            lineStart = true;
        }
    }

    return changed ? result : text;
}

juce::TextLayout makeLayout (const juce::String& text, float lineSpacing, float width, juce::Colour colour)
{
    const auto font = getBodyFont();

    juce::AttributedString attributed;
    attributed.setJustification (juce::Justification::topLeft);
    attributed.setLineSpacing (lineSpacing);
    attributed.setWordWrap (juce::AttributedString::byWord);
    attributed.append (breakOverlongWords (text, font, width), font, colour);

    juce::TextLayout layout;
    layout.createLayout (attributed, width);
    return layout;
}

int ceilToInt (float value)
{
    return static_cast<int> (std::ceil (value));
}

// Takes the next `height` pixels off the top of `area`, never more than it has left.
juce::Rectangle<int> takeRow (juce::Rectangle<int>& area, int height)
{
    return area.removeFromTop (juce::jmin (juce::jmax (0, height), area.getHeight()));
}
} // namespace

UpdateCheckDialog::UpdateCheckDialog()
    : closeButton (std::make_unique<ui_core::TextButton> ("closeBtn")),
      downloadButton (std::make_unique<ui_core::TextButton> ("downloadBtn"))
{
    const auto style = ui_core::makeThemedTextButtonStyle();

    for (auto* button : {closeButton.get(), downloadButton.get()})
        button->setStyle (style);

    closeButton->setText ("Close");
    closeButton->setTooltip ("Close");
    closeButton->onClick = [this]
    {
        if (onClose)
            onClose();
    };

    downloadButton->setText ("Download");
    downloadButton->setTooltip ("Download");
    downloadButton->onClick = [this]
    {
        if (onDownload)
            onDownload (downloadUrl);
    };

    addAndMakeVisible (*closeButton);
    addChildComponent (*downloadButton);
    setSize (cardWidth, initialHeight);
}

UpdateCheckDialog::~UpdateCheckDialog() = default;

void UpdateCheckDialog::setTitle (const juce::String& newTitle)
{
    title = newTitle;
    updateLayout();
    repaint();
}

void UpdateCheckDialog::setMessage (const juce::String& newMessage)
{
    message = newMessage;
    updateLayout();
    repaint();
}

void UpdateCheckDialog::setItems (const juce::StringArray& newItems)
{
    items = newItems;
    updateLayout();
    repaint();
}

void UpdateCheckDialog::setDownloadUrl (const juce::String& url)
{
    downloadUrl = url;
    downloadButton->setVisible (url.isNotEmpty());
    updateLayout();
    resized();
    repaint();
}

void UpdateCheckDialog::setMaximumHeight (int newMaximumHeight)
{
    if (newMaximumHeight == maximumHeight)
        return;

    maximumHeight = newMaximumHeight;
    updateLayout();
    repaint();
}

void UpdateCheckDialog::showOutcome (const UpdateCheckOutcome& outcome)
{
    using Kind = UpdateCheckOutcome::Kind;
    const auto isError = outcome.kind == Kind::noConnection || outcome.kind == Kind::unreadableReply;

    if (!isError)
        setDownloadUrl (outcome.downloadUrl);

    setTitle (outcome.title);
    setMessage (outcome.message);

    if (outcome.kind == Kind::developmentBuild || outcome.kind == Kind::updateAvailable)
        setItems (outcome.items);
}

int UpdateCheckDialog::measureTitleHeight (const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (getTitleFont(), text, 0.0f, 0.0f);
    return ceilToInt (glyphs.getBoundingBox (0, -1, true).getHeight());
}

int UpdateCheckDialog::measureMessageHeight (const juce::String& text, float width)
{
    return ceilToInt (makeLayout (text, 1.2f, width, juce::Colours::white).getHeight());
}

int UpdateCheckDialog::measureItemHeight (const juce::String& item, float width)
{
    return ceilToInt (makeLayout (makeBulletText (item), 0.0f, width, juce::Colours::white).getHeight());
}

int UpdateCheckDialog::computeHeightWithoutItems() const
{
    auto height = 2 * ui_core::Theme::spacing()[7] + measureTitleHeight (title);

    if (message.isNotEmpty())
        height += measureMessageHeight (message, wrapWidth);

    return height + 2 * margin + buttonRowHeight;
}

UpdateCheckDialog::ShownItems UpdateCheckDialog::fitItems (int heightWithoutItems) const
{
    if (items.isEmpty())
        return {};

    const auto listGap = ui_core::Theme::spacing()[6];
    std::vector<int> rowHeights;
    auto all = listGap;

    for (const auto& item : items)
    {
        rowHeights.push_back (measureItemHeight (item, wrapWidth) + itemGap);
        all += rowHeights.back();
    }

    if (heightWithoutItems + all <= maximumHeight)
        return {items.size(), false, all};

    // A long list keeps the rows that fit whole above an ellipsis row, so the card stays within its limit.
    const auto ellipsisRow =
        ceilToInt (makeLayout (makeEllipsisText(), 0.0f, wrapWidth, juce::Colours::white).getHeight());
    ShownItems shown{0, true, listGap + ellipsisRow + itemGap};

    if (heightWithoutItems + shown.height > maximumHeight)
        return {};

    for (const auto rowHeight : rowHeights)
    {
        if (heightWithoutItems + shown.height + rowHeight > maximumHeight)
            break;

        shown.height += rowHeight;
        ++shown.count;
    }

    return shown;
}

int UpdateCheckDialog::computeHeight() const
{
    const auto height = computeHeightWithoutItems();
    return height + fitItems (height).height;
}

void UpdateCheckDialog::updateLayout()
{
    const auto heightWithoutItems = computeHeightWithoutItems();
    shownItems = fitItems (heightWithoutItems);
    setSize (cardWidth, heightWithoutItems + shownItems.height);
}

void UpdateCheckDialog::resized()
{
    auto content = getLocalBounds().reduced (margin);
    auto row = content.removeFromBottom (juce::jmin (content.getHeight(), buttonRowHeight));

    if (downloadButton->isVisible())
    {
        downloadButton->setBounds (row.removeFromRight (juce::jmin (row.getWidth(), downloadButtonWidth)));
        row.removeFromRight (juce::jmin (row.getWidth(), buttonGap));
        closeButton->setBounds (row.removeFromRight (juce::jmin (row.getWidth(), closeButtonWidth)));
    }
    else
    {
        closeButton->setBounds (row.removeFromRight (juce::jmin (row.getWidth(), closeButtonWidth)));
    }
}

void UpdateCheckDialog::paint (juce::Graphics& g)
{
    const auto& palette = ui_core::Theme::colours();
    const auto bounds = getLocalBounds().toFloat();
    const auto radius = ui_core::Theme::radii()[7];
    const auto lineWidth = ui_core::Theme::strokeWidths()[1];

    g.setColour (palette[1]);
    g.fillRoundedRectangle (bounds, radius);
    g.setColour (palette[17]);
    g.drawRoundedRectangle (bounds.reduced (lineWidth * 0.5f), radius, lineWidth);

    auto content = getLocalBounds().reduced (margin);
    const auto width = static_cast<float> (content.getWidth());

    g.setColour (palette[8]);
    g.setFont (getTitleFont());
    g.drawText (title, takeRow (content, measureTitleHeight (title)), juce::Justification::centredLeft, true);

    takeRow (content, titleGap);

    if (message.isNotEmpty())
    {
        const auto layout = makeLayout (message, 1.2f, width, palette[11]);
        layout.draw (g, takeRow (content, ceilToInt (layout.getHeight())).toFloat());
    }

    if (shownItems.height > 0)
    {
        takeRow (content, ui_core::Theme::spacing()[6]);

        const auto drawRow = [&] (const juce::String& text)
        {
            const auto layout = makeLayout (text, 0.0f, width, palette[11]);
            layout.draw (g, takeRow (content, ceilToInt (layout.getHeight())).toFloat());
            takeRow (content, itemGap);
        };

        for (int i = 0; i < shownItems.count; ++i)
            drawRow (makeBulletText (items[i]));

        if (shownItems.cut)
            drawRow (makeEllipsisText());
    }
}
