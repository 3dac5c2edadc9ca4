#include "editor/update/UpdateCheckOverlay.h"

UpdateCheckOverlay::UpdateCheckOverlay()
{
    setInterceptsMouseClicks (true, true);
    addAndMakeVisible (dialog);
}

UpdateCheckOverlay::~UpdateCheckOverlay() = default;

void UpdateCheckOverlay::mouseDown (const juce::MouseEvent&)
{
    // Presses on the card go to the card; only those outside it arrive here.
    if (dialog.onClose)
        dialog.onClose();
}

void UpdateCheckOverlay::resized()
{
    auto width = dialog.getWidth();
    auto height = dialog.getHeight();

    if (width < 1 || height < 1)
    {
        width = UpdateCheckDialog::cardWidth;
        height = UpdateCheckDialog::initialHeight;
    }

    dialog.setBounds (getLocalBounds().withSizeKeepingCentre (width, height));
}
