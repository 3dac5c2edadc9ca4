#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace framework
{
/** A font folder that fontconfig's main configuration file names. */
struct FontsConfDirectory
{
    std::string path; // the element's text without the white space around it, UTF-8
    bool xdgPrefix;   // prefix="xdg": the path is relative to the user's data folder
};

/** Largest configuration file that is read: fontconfig's own is a few KB. */
inline constexpr std::size_t maxFontsConfSize = 1024 * 1024;

/** The non-empty `dir` elements directly under the document element of a fontconfig configuration, in order, read
    with expat, a parser made for hostile input. Nothing for text that is not a well-formed XML document, and for one
    whose document type declaration has an internal subset (where entities would be declared): the declaration that
    fontconfig writes, which only names an outside file, is allowed, and no outside file is ever read. */
std::optional<std::vector<FontsConfDirectory>> parseFontsConf (std::string_view text);

/** parseFontsConf of a regular file of at most maxFontsConfSize bytes; nothing for a missing, unreadable or larger
    file, or one that is not a regular file (it is opened without blocking, so a FIFO holds nothing up). */
std::optional<std::vector<FontsConfDirectory>> readFontsConf (const char* path);
} // namespace framework
