#pragma once

#include <optional>

namespace platform
{
/** Whether the operating system's high-contrast switch is on. This platform offers no portable reading, so it
    reports off unless a test has set an override. Message thread only. */
bool isSystemHighContrastOn();

/** Replaces the system reading (tests use it to reach the high level of "Follow system"); std::nullopt goes back to
    the system's own answer. Message thread only. */
void setSystemHighContrastOverride (std::optional<bool> highContrastOn);
} // namespace platform
