#pragma once

#include <juce_core/juce_core.h>

/** Reads text that a host hands over for the bypass switch (typed into the host's own control, or a switch stored as
    text in a state) as the framework's switches read it, without its reader of numbers, which overflows: "on", "yes"
    or "true" in any case is on, "off", "no" or "false" off, and other text is on when the whole number it starts
    with is not zero. */
bool readBypassText (const juce::String& text);
