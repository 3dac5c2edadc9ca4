/*
 * Finds the overlay host for a component by walking up its parents, falling back to the topmost
 * ancestor.
 */
#include "ui_core/text/OverlayHost.h"

namespace ui_core
{
OverlayHost::~OverlayHost() = default;

juce::Component* findOverlayHost (juce::Component* component)
{
    auto* topmost = component;

    for (auto* c = component; c != nullptr; c = c->getParentComponent())
    {
        if (dynamic_cast<OverlayHost*> (c) != nullptr)
            return c;

        topmost = c;
    }

    return topmost;
}
} // namespace ui_core
