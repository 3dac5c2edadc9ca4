#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tz_test
{
/** The X display as a user meets it: the real pointer clicks where it is told to (XTest) and the screen's pixels
    are read back, whichever process drew them. */
class HostScreen
{
public:
    HostScreen();
    ~HostScreen();

    /** True when a display could be opened and it has the XTest extension. */
    bool isOpen() const noexcept { return display != nullptr; }

    /** Moves the pointer to a screen position and clicks the main button there. */
    void click (juce::Point<int> screenPosition);

    /** The screen's pixels in an area, opaque RGB. */
    juce::Image grab (juce::Rectangle<int> screenArea);

private:
    void* display = nullptr;

    JUCE_DECLARE_NON_COPYABLE (HostScreen)
};
} // namespace tz_test
