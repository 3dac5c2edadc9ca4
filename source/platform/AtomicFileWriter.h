#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace platform
{
/** Replaces the file's content with the given bytes so that a reader sees either the old file or the complete new
    one: the bytes go to a new hidden temporary file in the same folder (its name short whatever the target's is
    called), which is written, flushed to disk and then renamed over the target. A file that is replaced keeps its
    permission bits (one readable by its owner alone stays so); a new one gets the usual ones. Empty data is
    refused. On any failure (a write that could not take every byte, a full disk, a failed flush) the target is left
    as it was, the temporary file is removed and the result says which step failed on which file, with the system's
    reason. The folder must exist. */
juce::Result writeFileAtomically (const juce::File& target, const void* data, std::size_t size);
} // namespace platform
