#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace platform
{
/** The permission bits that a file written by writeFileAtomically gets. */
enum class WrittenFilePermissions
{
    /** Those of the file it replaces (one readable by its owner alone stays so); the usual ones for a new file. */
    keepReplaced,
    /** The usual ones of a new file, whatever the replaced file had. */
    usual
};

/** 16 hexadecimal digits for the name of a temporary file that no other writer picks, from the system's random
    source; any thread may call it at any time (the framework's shared generator is not for threads at once). */
juce::String makeTemporaryNameSuffix();

/** Replaces the file's content with the given bytes so that a reader sees either the old file or the complete new
    one, also after a power loss once it returned: the bytes go to a new hidden temporary file in the same folder (its
    name short whatever the target's is called), which is written, flushed to disk and then renamed over the target,
    and the folder is flushed after the rename. Empty data is refused. On any failure (a write that could not take
    every byte, a full disk, a failed flush) the target is left as it was, the temporary file is removed and the
    result says which step failed on which file, with the system's reason. The folder must exist.

    A writer holds a lock on its temporary file until it is renamed; temporary files in the target's folder that no
    writer holds (left by a writer that crashed, whichever file it was writing) are removed first, so that a crash
    leaves none behind past the next save into that folder. */
juce::Result writeFileAtomically (const juce::File& target, const void* data, std::size_t size,
                                  WrittenFilePermissions permissions = WrittenFilePermissions::keepReplaced);
} // namespace platform
