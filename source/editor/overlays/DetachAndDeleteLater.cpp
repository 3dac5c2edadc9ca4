#include "editor/overlays/DetachAndDeleteLater.h"

void detachAndDeleteLater (std::unique_ptr<juce::Component> component)
{
    if (component == nullptr)
        return;

    JUCE_ASSERT_MESSAGE_THREAD

    if (auto* parent = component->getParentComponent())
        parent->removeChildComponent (component.get());

    // The posted call needs a copyable callable: share the ownership with it; the call is the only owner left
    // once this function returns.
    std::shared_ptr<juce::Component> owner (std::move (component));
    juce::MessageManager::callAsync ([owner] {});
}
