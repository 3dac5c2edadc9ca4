#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tz_test
{
/** The screen pixels inside an area as the X server shows them, windows embedded from other clients included
    (a plug-in's view lives in its own X window); an invalid image when there is no display. */
juce::Image grabScreenArea (juce::Rectangle<int> area);

/** Moves the pointer to a screen position, as the user's mouse would; false when the display cannot fake input. */
bool movePointerTo (juce::Point<int> position);

/** A user's click with the left button at a screen position: the pointer comes to rest there, then the button goes
    down and up, with the message loop pumped between; false when the display cannot fake input. */
bool clickAt (juce::Point<int> position);

/** Presses or releases the left mouse button where the pointer is; false when the display cannot fake input. */
bool setLeftButtonDown (bool down);
} // namespace tz_test
