/*
 * Returns the test override as the host window chrome, and (0, 0) whenever no override is set.
 */
#include "platform/HostWindowChrome.h"

namespace platform
{
namespace
{
std::optional<juce::Point<int>>& chromeOverride()
{
    static std::optional<juce::Point<int>> value;
    return value;
}
} // namespace

juce::Point<int> getHostWindowChrome (void* editorWindow)
{
    // A null handle gives (0, 0) even while an override is set.
    if (editorWindow == nullptr)
        return {};

    if (const auto forced = chromeOverride())
        return *forced;

    return {};
}

void setHostWindowChromeOverride (std::optional<juce::Point<int>> chrome)
{
    chromeOverride() = chrome;
}
} // namespace platform
