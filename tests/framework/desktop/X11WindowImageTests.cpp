// The framework's window painting on X11 when another X client resizes one of its windows: the image a window is
// painted through holds at most what an XImage can count.
#include "MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include <X11/Xlib.h>

namespace
{
// A window's content that counts its paints.
class CountedPaints : public juce::Component
{
public:
    void paint (juce::Graphics& g) override
    {
        ++paints;
        g.fillAll (juce::Colours::darkblue);
    }

    int paints = 0;
};

// Ends the child: 0 when the window was left unpainted at a size past what an image holds and painted again once
// smaller, 1 otherwise.
void resizeFromAnotherClient()
{
    CountedPaints window;
    window.setOpaque (true);
    window.setBounds (0, 0, 300, 200);
    window.addToDesktop (0);
    window.setVisible (true);
    auto* peer = window.getPeer();
    auto* otherClient = XOpenDisplay (nullptr);
    if (peer == nullptr || otherClient == nullptr || !tz_test::pumpUntil ([&] { return window.paints > 0; }))
        std::_Exit (2);

    // X's largest window: its image would take 4 GiB, which an XImage's int byte count wraps to nothing.
    const auto handle = reinterpret_cast<::Window> (peer->getNativeHandle());
    const auto resize = [&] (int width, int height)
    {
        XResizeWindow (otherClient, handle, static_cast<unsigned> (width), static_cast<unsigned> (height));
        XSync (otherClient, False);
        return tz_test::pumpUntil ([&] { return window.getWidth() == width && window.getHeight() == height; });
    };
    if (!resize (32767, 32767))
        std::_Exit (2);

    const auto paintsBefore = window.paints;
    window.repaint();
    peer->performAnyPendingRepaintsNow();
    const auto leftUnpainted = window.paints == paintsBefore;

    // A repaint still waiting from the large size goes without a paint too, with whatever was asked beside it:
    // asked again, the window paints.
    const auto paintedSinceTheLargeSize = [&]
    {
        window.repaint();
        return window.paints > paintsBefore;
    };
    const auto paintedAgain = resize (400, 300) && tz_test::pumpUntil (paintedSinceTheLargeSize);
    XCloseDisplay (otherClient);
    std::_Exit (leftUnpainted && paintedAgain ? 0 : 1);
}
} // namespace

TEST (X11WindowImage, AWindowResizedPastWhatAnImageHoldsIsLeftUnpaintedUntilItIsSmallerAgain)
{
    EXPECT_EXIT (resizeFromAnotherClient(), testing::ExitedWithCode (0), "");
}
