#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace platform
{
/** True for a link that may be handed to the web browser: an absolute "https://" URL with a host, made of
    printable ASCII only, without spaces, quotes or backslashes. */
bool isSafeWebUrl (const juce::String& url);

/** Opens a link in the user's web browser when `isSafeWebUrl` accepts it; returns whether a launch was started.
    No shell is involved: on Linux "xdg-open", found in PATH's absolute folders only, runs with the link as its own
    argument. */
bool openUrlInBrowser (const juce::String& url);

/** What actually launches a checked link; returns whether the launch was started. */
using UrlLauncher = std::function<bool (const juce::String&)>;

/** Replaces the launcher behind `openUrlInBrowser` (tests record links instead of starting a browser); an empty
    function restores the system's. Message thread only. */
void setUrlLauncher (UrlLauncher launcher);
} // namespace platform
