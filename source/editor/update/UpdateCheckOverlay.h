#pragma once

#include "editor/update/UpdateCheckDialog.h"

/** Holds the update card over the whole editor: paints nothing, so the editor stays visible around the card,
    keeps the card centred and no taller than itself, and treats a press outside the card as Close. */
class UpdateCheckOverlay : public juce::Component
{
public:
    /** A holder with its card visible in it; it takes the mouse clicks for itself and its children. */
    UpdateCheckOverlay();
    ~UpdateCheckOverlay() override;

    /** The card. */
    UpdateCheckDialog& getDialog() noexcept { return dialog; }

    /** @internal */
    void mouseDown (const juce::MouseEvent& event) override;
    /** @internal */
    void resized() override;

private:
    UpdateCheckDialog dialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateCheckOverlay)
};
