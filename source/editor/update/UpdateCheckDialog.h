#pragma once

#include "editor/update/UpdateCheckOutcome.h"
#include "ui_core/text/TextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <limits>
#include <memory>

/** The "Check for Updates..." card: a title, a message, an optional bullet list and the Close and Download
    buttons. Its height follows its texts up to a limit its holder sets; its width is fixed. */
class UpdateCheckDialog : public juce::Component
{
public:
    /** The card's fixed width. */
    static constexpr int cardWidth = 380;
    /** The size of a card with no layout yet. */
    static constexpr int initialHeight = 160;

    /** A card in its initial state ("Update Check", no message, Close shown, Download hidden), 380 x 160. */
    UpdateCheckDialog();
    ~UpdateCheckDialog() override;

    /** Called by "Close" (and by the holder for a press outside the card); skipped while empty. */
    std::function<void()> onClose;
    /** Called by "Download" with the link; skipped while empty. */
    std::function<void (const juce::String&)> onDownload;

    /** Sets the title, re-lays out and repaints. */
    void setTitle (const juce::String& newTitle);
    /** Sets the message, re-lays out and repaints. */
    void setMessage (const juce::String& newMessage);
    /** Sets the bullet rows, re-lays out and repaints. */
    void setItems (const juce::StringArray& newItems);
    /** Sets the Download link: the button is shown exactly when it is not empty. Re-lays out and repaints. */
    void setDownloadUrl (const juce::String& url);

    /** Limits the card's height. Bullet rows that would make it taller are left out, the last shown row then
        being an ellipsis; the title, the message and the buttons are always shown. Re-lays out and repaints. */
    void setMaximumHeight (int newMaximumHeight);

    /** Shows an outcome: its link (for the non-error outcomes), title, message and, where it has any, bullets. */
    void showOutcome (const UpdateCheckOutcome& outcome);

    /** Recomputes the card's height from its texts and sets its size to 380 x that height, keeping its position. */
    void updateLayout();

    /** The card's height for its current texts and height limit. */
    int computeHeight() const;

    /** The title's height: one unbounded line in the title font, glyph bounds rounded up. */
    static int measureTitleHeight (const juce::String& text);
    /** The message's height: wrapped at `width` in the body font with line spacing 1.2, rounded up. */
    static int measureMessageHeight (const juce::String& text, float width);
    /** One bullet row's height: a bullet, a space and the item, wrapped at `width`, rounded up. */
    static int measureItemHeight (const juce::String& item, float width);

    /** The title shown. */
    const juce::String& getTitle() const noexcept { return title; }
    /** The message shown. */
    const juce::String& getMessage() const noexcept { return message; }
    /** The bullet rows shown. */
    const juce::StringArray& getItems() const noexcept { return items; }
    /** The Download link; empty while the button is hidden. */
    const juce::String& getDownloadUrl() const noexcept { return downloadUrl; }
    /** The "Close" button. */
    ui_core::TextButton& getCloseButton() noexcept { return *closeButton; }
    /** The "Download" button. */
    ui_core::TextButton& getDownloadButton() noexcept { return *downloadButton; }

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

private:
    /** The bullet rows shown: the first `count` items, then an ellipsis row when `cut`. */
    struct ShownItems
    {
        int count = 0;
        bool cut = false;
        /** The list's height with the gap above it; 0 without rows. */
        int height = 0;
    };

    int computeHeightWithoutItems() const;
    ShownItems fitItems (int heightWithoutItems) const;

    juce::String title{"Update Check"};
    juce::String message;
    juce::StringArray items;
    juce::String downloadUrl;
    int maximumHeight = std::numeric_limits<int>::max();
    ShownItems shownItems; // as of the last layout

    std::unique_ptr<ui_core::TextButton> closeButton;
    std::unique_ptr<ui_core::TextButton> downloadButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateCheckDialog)
};
