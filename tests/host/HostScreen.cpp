/*
 * Drives the X server the tests run on. The constructor opens the default display and keeps it
 * only when XTest is present. click synthesizes a pointer move and a button-1 press and release,
 * with pauses between them. grab reads root-window pixels into a JUCE image. With no usable
 * display, click does nothing and grab returns a black image.
 */
#include "HostScreen.h"
#include "MessagePump.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace tz_test
{
namespace
{
Display* asDisplay (void* d)
{
    return static_cast<Display*> (d);
}

void flushAndPump (void* d, int ms)
{
    XFlush (asDisplay (d));
    pumpFor (ms);
}
} // namespace

HostScreen::HostScreen()
{
    auto* d = XOpenDisplay (nullptr);
    if (d == nullptr)
        return;

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // Without XTest no synthetic input is possible, so the display is closed and left null, which
    // isOpen reports.
    if (!XTestQueryExtension (d, &eventBase, &errorBase, &major, &minor))
    {
        XCloseDisplay (d);
        return;
    }

    display = d;
}

HostScreen::~HostScreen()
{
    if (display != nullptr)
        XCloseDisplay (asDisplay (display));
}

void HostScreen::click (juce::Point<int> screenPosition)
{
    if (display == nullptr)
        return;

    // A screen number of -1 means the screen the pointer is currently on.
    XTestFakeMotionEvent (asDisplay (display), -1, screenPosition.x, screenPosition.y, CurrentTime);
    flushAndPump (display, 60);
    XTestFakeButtonEvent (asDisplay (display), 1, True, CurrentTime);
    flushAndPump (display, 40);
    XTestFakeButtonEvent (asDisplay (display), 1, False, CurrentTime);
    flushAndPump (display, 60);
}

juce::Image HostScreen::grab (juce::Rectangle<int> area)
{
    juce::Image image (juce::Image::RGB, juce::jmax (1, area.getWidth()), juce::jmax (1, area.getHeight()), true);

    if (display == nullptr)
        return image;

    auto* d = asDisplay (display);
    XSync (d, False);
    auto* pixels =
        XGetImage (d, DefaultRootWindow (d), area.getX(), area.getY(), static_cast<unsigned int> (area.getWidth()),
                   static_cast<unsigned int> (area.getHeight()), AllPlanes, ZPixmap);
    if (pixels == nullptr)
        return image;

    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
        {
            const auto p = XGetPixel (pixels, x, y);
            // Each pixel is split into 8-bit red, green and blue from bits 16-23, 8-15 and 0-7;
            // for example, 0x336699 gives (0x33, 0x66, 0x99).
            image.setPixelAt (x, y,
                              juce::Colour (static_cast<juce::uint8> ((p >> 16) & 0xff),
                                            static_cast<juce::uint8> ((p >> 8) & 0xff),
                                            static_cast<juce::uint8> (p & 0xff)));
        }

    XDestroyImage (pixels);
    return image;
}
} // namespace tz_test
