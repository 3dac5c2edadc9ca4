/*
 * Builds and lays out the card that asks for an artist name: a themed text field and four buttons
 * made by one helper. The field's input filter admits only characters the settings file can hold,
 * and no more than maxArtistNameLength of them. Save and Return both go through submit, which
 * hands the field's text to onSave; Cancel, Skip and Escape call onCancel, and "Don't Ask Again"
 * calls onDontAskAgain. resized reads which buttons are visible, so the opener must set visibility
 * before layout runs. paint draws the card, the title and the word-wrapped message, with their
 * heights limited to the content area.
 */
#include "editor/overlays/ArtistNameDialog.h"

#include "engine/files/ArtistSettingsStore.h"
#include "platform/SafeXmlReader.h"
#include "ui_core/theme/Theme.h"

#include <cmath>
#include <string>

namespace
{
constexpr int margin = 24;
constexpr int dialogWidth = 380;
constexpr int dialogHeight = 175;
constexpr int rowHeight = 28;
// Font heights given to withHeight in paint; rowHeight is the preferred height of both the name
// field and the button row.
constexpr float titleHeight = 19.26f;
constexpr float messageHeight = 14.98f;

/** Keeps the characters that the artist settings file cannot hold (see platform::isXmlCharacter) out of the name
    field, typed or pasted, and keeps the field to the longest name the file always stores (maxArtistNameLength), so
    that the name the user confirms is the name stored. Its work is linear in the new text and ends once the field
    is full, so a paste of any size returns at once. */
class StorableCharactersFilter final : public juce::TextEditor::InputFilter
{
public:
    juce::String filterNewText (juce::TextEditor& editor, const juce::String& newInput) override
    {
        // The new text replaces the selection.
        auto room = maxArtistNameLength - (editor.getTotalNumChars() - editor.getHighlightedRegion().getLength());

        // The bytes of each kept character are copied as they are: appending to a juce::String would measure the
        // whole string again at each character.
        std::string kept;
        // Each input character is examined once, and the loop stops as soon as room reaches zero.
        // A rejected character costs no room.
        for (auto p = newInput.getCharPointer(); room > 0 && !p.isEmpty();)
        {
            const auto* start = p.getAddress();
            // getAndAdvance moves p past the whole UTF-8 sequence, so start to p spans exactly the
            // bytes of the character just tested.
            if (platform::isXmlCharacter (p.getAndAdvance()))
            {
                kept.append (start, static_cast<std::size_t> (p.getAddress() - start));
                --room;
            }
        }
        return juce::String::fromUTF8 (kept.data(), static_cast<int> (kept.size()));
    }
};

/** Content area of a card of the given size: inset by the margin on every side, never negative. */
juce::Rectangle<int> contentArea (int width, int height)
{
    // For the 380 x 175 card this gives (24, 24, 332, 127).
    return {margin, margin, juce::jmax (0, width - 2 * margin), juce::jmax (0, height - 2 * margin)};
}
} // namespace

ArtistNameDialog::ArtistNameDialog()
{
    // The card takes focus only so that focusGained can pass it on to the name field.
    setWantsKeyboardFocus (true);

    nameEditor.setComponentID ("artistNameEditor");
    auto editorStyle = ui_core::makeThemedTextEditorStyle();
    editorStyle.font = ui_core::Theme::makeTextStyle (ui_core::Theme::inputToken).font;
    nameEditor.setStyle (editorStyle);
    nameEditor.setInputFilter (new StorableCharactersFilter(), true);
    nameEditor.onReturn = [this] { submit(); };
    nameEditor.onEscape = [this]
    {
        if (onCancel)
            onCancel();
    };
    addAndMakeVisible (nameEditor);

    // Save and Return share submit. Cancel and Skip do the same thing, and the opener decides
    // which of the two is visible.
    saveButton = makeButton ("saveBtn", "Save", [this] { submit(); });
    cancelButton = makeButton ("cancelBtn", "Cancel",
                               [this]
                               {
                                   if (onCancel)
                                       onCancel();
                               });
    dontAskButton = makeButton ("dnaBtn", "Don't Ask Again",
                                [this]
                                {
                                    if (onDontAskAgain)
                                        onDontAskAgain();
                                });
    skipButton = makeButton ("skipBtn", "Skip",
                             [this]
                             {
                                 if (onCancel)
                                     onCancel();
                             });

    // The size changes from zero here, so resized runs once with all four buttons still visible.
    setSize (dialogWidth, dialogHeight);
}

ArtistNameDialog::~ArtistNameDialog() = default;

std::unique_ptr<ui_core::TextButton> ArtistNameDialog::makeButton (const juce::String& id, const juce::String& text,
                                                                   std::function<void()> action)
{
    auto button = std::make_unique<ui_core::TextButton> (id);
    // The id serves as both name and component ID, which is what lets findChildWithID find the
    // button.
    button->setComponentID (id);
    button->setStyle (ui_core::makeThemedTextButtonStyle());
    button->setText (text);
    button->setTooltip (text);
    button->onClick = std::move (action);
    // The button is already a child when it is returned, and the dialog's unique_ptr member keeps
    // it alive.
    addAndMakeVisible (*button);
    return button;
}

void ArtistNameDialog::submit()
{
    // The text is passed untrimmed and may be empty; the handler decides what an empty name means.
    if (onSave)
        onSave (nameEditor.getText());
}

void ArtistNameDialog::focusGained (FocusChangeType)
{
    // Focus given to the card, as the opener does, lands in the name field.
    nameEditor.grabKeyboardFocus();
}

void ArtistNameDialog::resized()
{
    const auto content = contentArea (getWidth(), getHeight());
    const auto cw = content.getWidth();
    const auto ch = content.getHeight();
    const auto buttonGap = ui_core::Theme::spacing()[6];
    const auto rowGap = ui_core::Theme::spacing()[7];

    // Example with the 127-pixel content height: bh = 28 and buttonY = 24 + 127 - 28 = 123.
    const auto bh = juce::jmin (ch, rowHeight);
    const auto buttonY = margin + ch - bh;

    // r is the space above the buttons less the row gap, and it is never negative. The field's
    // bottom edge, margin + r, therefore sits rowGap above the button row.
    const auto r = ch - bh - juce::jmin (ch - bh, rowGap);
    const auto fh = juce::jmin (r, rowHeight);
    nameEditor.setBounds (margin, margin + r - fh, cw, fh);

    // The visible buttons line up from the right edge of the content leftwards.
    auto right = margin + cw;
    auto space = cw;

    const auto place = [&] (juce::Component& button, int preferredWidth)
    {
        // Widths are limited to the space still free, so on a narrow card later buttons shrink to
        // zero instead of crossing the left edge. With cw = 332, Save gets x = 356 - 70 = 286.
        const auto width = juce::jmin (preferredWidth, space);
        right -= width;
        space -= width;
        button.setBounds (right, buttonY, width, bh);

        const auto gap = juce::jmin (buttonGap, space);
        right -= gap;
        space -= gap;
    };

    place (*saveButton, 70);

    // Skip and "Don't Ask Again" are placed as a pair, keyed on one of them. Buttons that are not
    // placed keep their earlier bounds.
    if (dontAskButton->isVisible())
    {
        place (*skipButton, 70);
        place (*dontAskButton, 140);
    }
    else
    {
        place (*cancelButton, 80);
    }
}

void ArtistNameDialog::paint (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const auto& palette = ui_core::Theme::colours();
    const auto radius = ui_core::Theme::radii()[7];
    const auto t = ui_core::Theme::strokeWidths()[1];

    g.setColour (palette[1]);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, radius);

    g.setColour (palette[17]);
    // The stroke is inset by half its width so that it stays inside the filled card.
    g.drawRoundedRectangle (t * 0.5f, t * 0.5f, juce::jmax (0.0f, w - t), juce::jmax (0.0f, h - t), radius, t);

    const auto content = contentArea (getWidth(), getHeight());
    const auto cw = content.getWidth();
    const auto ch = content.getHeight();

    const auto titleFont = ui_core::Theme::makeTextStyle (ui_core::Theme::headingToken).font.withHeight (titleHeight);
    juce::GlyphArrangement titleGlyphs;
    titleGlyphs.addLineOfText (titleFont, title, 0.0f, 0.0f);
    // The title's height comes from its laid-out glyph bounds, rounded up, and then limited to the
    // content height.
    const auto titleGlyphHeight = static_cast<int> (std::ceil (titleGlyphs.getBoundingBox (0, -1, true).getHeight()));
    const auto th = juce::jmin (ch, titleGlyphHeight);

    g.setColour (palette[8]);
    g.setFont (titleFont);
    g.drawText (title, margin, margin, cw, th, juce::Justification::centredLeft, true);

    // The message starts 8 pixels under the title, or closer when the content is too short.
    const auto messageY = margin + th + juce::jmin (ch - th, 8);
    const auto messageFont = ui_core::Theme::makeTextStyle (ui_core::Theme::bodyToken).font.withHeight (messageHeight);

    juce::AttributedString text;
    text.setJustification (juce::Justification::topLeft);
    text.setWordWrap (juce::AttributedString::byWord);
    text.setLineSpacing (1.2f);
    text.append (message, messageFont, palette[11]);

    juce::TextLayout layout;
    layout.createLayout (text, static_cast<float> (cw));

    const auto remaining = juce::jmax (0, margin + ch - messageY);
    // The message box is the smaller of the wrapped text's height and the space left down to the
    // bottom of the content.
    const auto messageBoxHeight = juce::jmin (remaining, static_cast<int> (std::ceil (layout.getHeight())));
    layout.draw (g, juce::Rectangle<int> (margin, messageY, cw, messageBoxHeight).toFloat());
}
