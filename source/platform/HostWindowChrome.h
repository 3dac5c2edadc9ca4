#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace platform
{
/** The size of the host's top-level window minus that of the editor's native window, in logical pixels, for the
    native window handle of the editor's peer. The window system here gives no reliable frame size of a foreign
    top-level window, so this is (0, 0) unless a test has set an override. Message thread only. */
juce::Point<int> getHostWindowChrome (void* editorWindow);

/** Replaces the measured chrome for tests; std::nullopt goes back to the platform's own measure. Message thread
    only. */
void setHostWindowChromeOverride (std::optional<juce::Point<int>> chrome);
} // namespace platform
