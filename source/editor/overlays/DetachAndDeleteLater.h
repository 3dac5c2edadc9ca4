#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** Closes a dismissable overlay, menu or dialog without deleting it under its own handlers.

    The component is taken off its parent at once (so it no longer shows or receives events) and handed to a
    call posted to the message thread that owns it; the component is deleted when that call has been delivered
    and released. A click or key handler of the component, or of one of its children, may therefore close it
    and still run to its end. Pass the owning member with std::move: it is empty afterwards. Does nothing for
    null. Message thread only.

    When the message queue no longer accepts calls (the application is quitting) the component is deleted at
    once, as nothing would deliver the call.
*/
void detachAndDeleteLater (std::unique_ptr<juce::Component> component);
