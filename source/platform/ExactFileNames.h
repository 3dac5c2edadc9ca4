#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace platform
{
/** The bytes of a file name or path as text when a juce::File holds them exactly (UTF-8 without NUL, unchanged by
    the round trip), else nothing. */
std::optional<juce::String> exactFileNameText (const char* data, std::size_t size);

/** The raw names of the folder's entries that a juce::File cannot hold exactly (not UTF-8): the framework's
    directory iterators and file browser read them as UTF-8, so they list each under another name. */
std::vector<std::string> findInexactEntryNames (const juce::File& folder);
} // namespace platform
