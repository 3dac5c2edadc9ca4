/*
 * Reads screen pixels and fakes mouse input against the X server for the tests. grabScreenArea
 * copies a rectangle of the root window and turns each pixel into an RGB colour through the
 * image's channel masks. movePointerTo and setLeftButtonDown send XTest events and sync, and
 * clickAt chains them with message-loop pumping in between. Every call opens its own display
 * connection and closes it on return, so no X state is shared between calls.
 */
#include "DesktopScreen.h"
#include "MessagePump.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <memory>

namespace tz_test
{
namespace
{
// A connection of the test's own to the X server, apart from the one the framework's windows use.
struct DisplayCloser
{
    // The deleter lets every early return close the connection.
    void operator() (Display* d) const { XCloseDisplay (d); }
};

std::unique_ptr<Display, DisplayCloser> openDisplay()
{
    // A null name means the DISPLAY environment variable; the pointer is null when no server can
    // be reached.
    return std::unique_ptr<Display, DisplayCloser> (XOpenDisplay (nullptr));
}

// The same, when the server can fake input events; null otherwise.
std::unique_ptr<Display, DisplayCloser> openDisplayWithFakeInput()
{
    auto display = openDisplay();
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // A server without XTest gives back null, which the input functions report as false.
    if (display != nullptr && !XTestQueryExtension (display.get(), &eventBase, &errorBase, &major, &minor))
        display.reset();
    return display;
}

// Scales the channel a mask selects to 0..255. For example, the mask 0xF800 gives shift 11 and
// bits 0x1F, so a field of 31 maps to 255 and a field of 16 maps to 16 * 255 / 31 = 131.
int channelOf (unsigned long pixel, unsigned long mask)
{
    // A zero mask would make the shift loop run for ever.
    if (mask == 0)
        return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0)
        ++shift;
    const auto bits = mask >> shift;
    return static_cast<int> (((pixel >> shift) & bits) * 255 / bits);
}
} // namespace

juce::Image grabScreenArea (juce::Rectangle<int> area)
{
    auto display = openDisplay();
    // An empty area gives an invalid image, as a missing display does.
    if (display == nullptr || area.isEmpty())
        return {};

    // The root window's contents hold every mapped window of the same depth, embedded ones included.
    auto* ximage = XGetImage (display.get(), DefaultRootWindow (display.get()), area.getX(), area.getY(),
                              static_cast<unsigned int> (area.getWidth()), static_cast<unsigned int> (area.getHeight()),
                              AllPlanes, ZPixmap);
    if (ximage == nullptr)
        return {};

    // No clearing is needed because every pixel is written below.
    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    {
        // The inner scope releases the bitmap data before the image is returned.
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto p = XGetPixel (ximage, x, y);
                pixels.setPixelColour (x, y,
                                       juce::Colour (static_cast<juce::uint8> (channelOf (p, ximage->red_mask)),
                                                     static_cast<juce::uint8> (channelOf (p, ximage->green_mask)),
                                                     static_cast<juce::uint8> (channelOf (p, ximage->blue_mask))));
            }
    }
    // This frees the buffer that XGetImage allocated.
    XDestroyImage (ximage);
    return image;
}

bool movePointerTo (juce::Point<int> position)
{
    auto display = openDisplayWithFakeInput();
    if (display == nullptr)
        return false;
    XTestFakeMotionEvent (display.get(), DefaultScreen (display.get()), position.x, position.y, CurrentTime);
    // Syncing makes the server handle the motion before returning, so the next pump or grab sees
    // the pointer there.
    XSync (display.get(), False);
    return true;
}

bool setLeftButtonDown (bool down)
{
    auto display = openDisplayWithFakeInput();
    if (display == nullptr)
        return false;
    // Button 1 is the left button.
    XTestFakeButtonEvent (display.get(), 1, down ? True : False, CurrentTime);
    XSync (display.get(), False);
    return true;
}

bool clickAt (juce::Point<int> position)
{
    if (!movePointerTo (position))
        return false;
    // The pauses let the window register the hover, then the press, before the release. The button
    // results are not checked because the move already proved that fake input works.
    pumpFor (60);
    setLeftButtonDown (true);
    pumpFor (40);
    setLeftButtonDown (false);
    pumpFor (60);
    return true;
}
} // namespace tz_test
