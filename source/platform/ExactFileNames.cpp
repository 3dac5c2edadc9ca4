/*
 * Checks whether raw file-name bytes come through conversion to juce::String unchanged, and uses
 * that check to list a folder's entries whose names such a string would alter.
 */
#include "platform/ExactFileNames.h"

#include <cstring>
#include <limits>

#include <dirent.h>

namespace platform
{
std::optional<juce::String> exactFileNameText (const char* data, std::size_t size)
{
    // The size must fit in an int before the UTF-8 check and the conversion, since both take an
    // int length.
    if (size > static_cast<std::size_t> (std::numeric_limits<int>::max()) || std::memchr (data, 0, size) != nullptr ||
        !juce::CharPointer_UTF8::isValidString (data, static_cast<int> (size)))
        return std::nullopt;

    auto text = juce::String::fromUTF8 (data, static_cast<int> (size));

    // A name counts as exact only when the round trip gives back the same byte count and the same
    // bytes.
    if (text.getNumBytesAsUTF8() != size || std::memcmp (text.toRawUTF8(), data, size) != 0)
        return std::nullopt;

    return text;
}

std::vector<std::string> findInexactEntryNames (const juce::File& folder)
{
    std::vector<std::string> names;
    auto* entries = ::opendir (folder.getFullPathName().toRawUTF8());
    // A folder that cannot be opened yields an empty list, as if every name were exact.
    if (entries == nullptr)
        return names;

    while (const auto* entry = ::readdir (entries))
        if (!exactFileNameText (entry->d_name, std::strlen (entry->d_name)).has_value())
            names.emplace_back (entry->d_name);

    ::closedir (entries);
    return names;
}
} // namespace platform
