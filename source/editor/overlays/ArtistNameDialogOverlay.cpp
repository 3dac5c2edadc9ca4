/*
 * Wraps the artist-name card in a transparent holder that keeps it centred and turns a press
 * outside it into the card's cancel. openArtistNameDialog sets which buttons the card shows,
 * prefills the stored name and wires each way out to the artist settings store. It then places the
 * holder over the overlay host.
 */
#include "editor/overlays/ArtistNameDialogOverlay.h"

#include "engine/files/ArtistSettingsStore.h"
#include "ui_core/text/OverlayHost.h"

namespace
{
constexpr int fallbackWidth = 340;
constexpr int fallbackHeight = 200;
} // namespace

ArtistNameDialogOverlay::ArtistNameDialogOverlay()
{
    setOpaque (false);
    // Presses that miss the card's children reach mouseDown here, which treats them as Cancel.
    setInterceptsMouseClicks (true, true);
    addAndMakeVisible (dialog);
}

ArtistNameDialogOverlay::~ArtistNameDialogOverlay() = default;

void ArtistNameDialogOverlay::mouseDown (const juce::MouseEvent&)
{
    if (dialog.onCancel)
        dialog.onCancel();
}

void ArtistNameDialogOverlay::resized()
{
    // The card keeps its own size, 380 x 175 after construction; the fallback size applies only
    // when that size is zero.
    const auto hasSize = dialog.getWidth() > 0 && dialog.getHeight() > 0;
    const auto width = hasSize ? dialog.getWidth() : fallbackWidth;
    const auto height = hasSize ? dialog.getHeight() : fallbackHeight;
    dialog.setBounds (getLocalBounds().withSizeKeepingCentre (width, height));
}

std::unique_ptr<ArtistNameDialogOverlay> createArtistNameDialogOverlay()
{
    return std::make_unique<ArtistNameDialogOverlay>();
}

std::unique_ptr<ArtistNameDialogOverlay> openArtistNameDialog (juce::Component& parent, bool forSaving,
                                                               std::function<void()> onClosed)
{
    auto overlay = createArtistNameDialogOverlay();
    auto& dialog = overlay->getDialog();

    dialog.findChildWithID ("dnaBtn")->setVisible (forSaving);
    dialog.findChildWithID ("skipBtn")->setVisible (forSaving);
    dialog.findChildWithID ("cancelBtn")->setVisible (!forSaving);
    // Layout is redone because resized chooses the button row from the visibility set just above.
    dialog.resized();

    // Through the store's reader: the raw value of a name that looks like XML is its stored, wrapped form.
    if (const auto storedName = getArtistName(); storedName.isNotEmpty())
        dialog.getNameEditor().setText (storedName, false);

    // One callable shared by the three ways out.
    const auto closed = std::make_shared<std::function<void()>> (std::move (onClosed));
    const auto finish = [closed]
    {
        if (*closed)
            (*closed)();
    };

    dialog.onSave = [finish] (const juce::String& text)
    {
        // An empty text stores nothing but still closes the card.
        if (text.isNotEmpty())
            setArtistName (text);

        finish();
    };
    dialog.onCancel = finish;
    dialog.onDontAskAgain = [finish]
    {
        setDoNotAskAgain();
        finish();
    };

    auto* host = ui_core::findOverlayHost (&parent);
    overlay->setAlwaysOnTop (true);
    overlay->setBounds (host->getLocalBounds());
    host->addAndMakeVisible (*overlay);
    overlay->toFront (false);
    // focusGained passes this focus on to the name field.
    dialog.grabKeyboardFocus();

    return overlay;
}
