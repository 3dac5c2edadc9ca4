#pragma once

#include "editor/overlays/ArtistNameDialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The transparent holder of the artist-name card: it covers its parent, centres the card and counts a press
    beside the card as Cancel. It paints nothing. */
class ArtistNameDialogOverlay : public juce::Component
{
public:
    /** A holder whose card is built and shown as its only child; it takes clicks for itself and the card. */
    ArtistNameDialogOverlay();
    ~ArtistNameDialogOverlay() override;

    /** The card inside. */
    ArtistNameDialog& getDialog() noexcept { return dialog; }

    /** @internal */
    void mouseDown (const juce::MouseEvent& event) override;
    /** @internal */
    void resized() override;

private:
    ArtistNameDialog dialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArtistNameDialogOverlay)
};

/** A new holder with its card built and visible. */
std::unique_ptr<ArtistNameDialogOverlay> createArtistNameDialogOverlay();

/** Opens the artist-name card over the overlay host of `parent` and returns its holder for the caller to own.

    The card shows Save, Skip and "Don't Ask Again" when `forSaving` is set, else Save and Cancel; the field is
    prefilled with the stored name. Every way out first stores what it stands for (Save with a non-empty text
    stores the text as it is, untrimmed; "Don't Ask Again" stores that choice; Cancel, Skip, Escape and a press
    beside the card store nothing) and then calls `onClosed`, which the owner fills to close the card (with
    `detachAndDeleteLater`) and, when it was opened for saving, to go on with the save. `onClosed` runs inside
    the card's own handlers; it reaches its owner through a safe pointer.

    The holder gets the host's full size at (0, 0), is always on top and becomes the host's top-most child;
    the card takes the keyboard focus, which it hands to the name field.
*/
std::unique_ptr<ArtistNameDialogOverlay> openArtistNameDialog (juce::Component& parent, bool forSaving,
                                                               std::function<void()> onClosed);
