#include "editor/update/UpdateCheckOverlay.h"

namespace
{
// The least room kept between the card and the holder's top and bottom edges.
constexpr int edgeGap = 24;
} // namespace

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
    // The card never reaches past the holder: a long list gives up rows instead.
    dialog.setMaximumHeight (juce::jmax (0, getHeight() - 2 * edgeGap));

    auto width = dialog.getWidth();
    auto height = dialog.getHeight();

    if (width < 1 || height < 1)
    {
        width = UpdateCheckDialog::cardWidth;
        height = UpdateCheckDialog::initialHeight;
    }

    dialog.setBounds (getLocalBounds().withSizeKeepingCentre (width, height));
}
