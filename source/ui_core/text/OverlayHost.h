#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui_core
{
/** Marker base of the component that hosts modal overlays (derive from it as well as from `juce::Component`). */
class OverlayHost
{
public:
    virtual ~OverlayHost();
};

/** The nearest component, starting with the given one and walking up its parents, that is an `OverlayHost`;
    the topmost ancestor when none is (the component itself when it has no parent), null for null. */
juce::Component* findOverlayHost (juce::Component* component);
} // namespace ui_core
