#pragma once

#include "ui_core/text/TextButton.h"
#include "ui_core/text/TextEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The card that asks for the artist name embedded in saved transfer-function files.

    It holds the name field and four buttons; which of them are visible is chosen by whoever opens it (see
    `openArtistNameDialog`): Save and Cancel when it is opened from the menu, Save, Skip and "Don't Ask Again"
    when it is opened before a save. Every button reaches the owner through the callable members below, each
    read when the button fires and skipped while empty.
*/
class ArtistNameDialog : public juce::Component
{
public:
    /** Builds the card with its field and buttons (all visible), 380 x 175. */
    ArtistNameDialog();
    ~ArtistNameDialog() override;

    /** Called by Save and by Return in the name field with the field's whole text (not trimmed). */
    std::function<void (const juce::String&)> onSave;
    /** Called by Cancel, Skip, Escape in the name field and a press beside the card. */
    std::function<void()> onCancel;
    /** Called by "Don't Ask Again". */
    std::function<void()> onDontAskAgain;

    /** Calls `onSave` (if set) with the name field's whole text. */
    void submit();

    /** The name field; it keeps out, typed or pasted, the characters that the settings file cannot hold, and
        characters past the longest name it always stores (maxArtistNameLength). */
    ui_core::TextEditor& getNameEditor() noexcept { return nameEditor; }

    /** The title drawn at the top of the card. */
    const juce::String& getTitle() const noexcept { return title; }

    /** The message drawn under the title. */
    const juce::String& getMessage() const noexcept { return message; }

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void focusGained (FocusChangeType cause) override;
    /** @internal */
    void resized() override;

private:
    std::unique_ptr<ui_core::TextButton> makeButton (const juce::String& id, const juce::String& text,
                                                     std::function<void()> action);

    juce::String title{"Set Artist Name"};
    juce::String message{"Enter your artist name to embed in preset files."};
    ui_core::TextEditor nameEditor{"artistNameEditor"};
    std::unique_ptr<ui_core::TextButton> saveButton;
    std::unique_ptr<ui_core::TextButton> cancelButton;
    std::unique_ptr<ui_core::TextButton> dontAskButton;
    std::unique_ptr<ui_core::TextButton> skipButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArtistNameDialog)
};
