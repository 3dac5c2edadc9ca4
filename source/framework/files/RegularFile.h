#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace framework
{
/** The bytes of a regular file, at most maxBytes of them. Nothing when the file is missing, unreadable, larger, or
    not a regular file at the end of its links (a FIFO, socket, device or folder): it is opened without blocking and
    checked through the open descriptor, so what is read is what was checked. */
std::optional<std::string> readRegularFile (const char* path, std::size_t maxBytes);
} // namespace framework
