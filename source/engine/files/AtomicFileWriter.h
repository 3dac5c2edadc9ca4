#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/** Replaces the file's content with the given bytes so that a reader sees either the old file or the complete new
    one: the bytes go to a new hidden temporary file in the same folder (its name short whatever the target's is
    called), which is written, flushed to disk and then renamed over the target. Empty data is refused. On any
    failure the target is left as it was, the temporary file is removed and the result says which step failed on
    which file, with the system's reason. The folder must exist. */
juce::Result writeFileAtomically (const juce::File& target, const void* data, std::size_t size);
