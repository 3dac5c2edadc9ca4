/*
 * Replaces a file's bytes by writing them to a randomly named hidden sibling and renaming that
 * over the target, so a failed step leaves the target as it was. writeFileAtomically checks its
 * inputs and the folder, hands the bytes to writeTemporary, and renames only when that succeeded.
 */
#include "engine/files/AtomicFileWriter.h"

#include <cstdio>

namespace
{
// A name beside the target that no other writer picks and that does not end in the target's extension.
juce::File makeTemporarySibling (const juce::File& target)
{
    // A random 64-bit value in hex keeps concurrent writers apart; the leading dot hides the file
    // and ".tmp" keeps it off the target's extension.
    const auto suffix = juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
    return target.getSiblingFile ("." + target.getFileName() + "." + suffix + ".tmp");
}

juce::Result writeTemporary (const juce::File& temporary, const void* data, std::size_t size)
{
    juce::FileOutputStream out (temporary);
    if (out.failedToOpen())
        return juce::Result::fail ("Cannot create " + temporary.getFullPathName() + ": " +
                                   out.getStatus().getErrorMessage());

    // Each step is checked in turn so the message names the step that failed.
    if (!out.write (data, size))
        return juce::Result::fail ("Cannot write " + temporary.getFullPathName() + ": " +
                                   out.getStatus().getErrorMessage());

    // A write error that only shows when the buffer is pushed out is caught here, before the
    // rename can put a partial file in place.
    out.flush();
    if (out.getStatus().failed())
        return juce::Result::fail ("Cannot flush " + temporary.getFullPathName() + ": " +
                                   out.getStatus().getErrorMessage());

    return juce::Result::ok();
}
} // namespace

juce::Result writeFileAtomically (const juce::File& target, const void* data, std::size_t size)
{
    if (target == juce::File())
        return juce::Result::fail ("No file to write");
    if (data == nullptr || size == 0)
        return juce::Result::fail ("Refusing to replace " + target.getFullPathName() + " with empty data");
    if (target.isDirectory())
        return juce::Result::fail (target.getFullPathName() + " is a folder");

    const auto folder = target.getParentDirectory();
    if (!folder.isDirectory())
        return juce::Result::fail ("Folder " + folder.getFullPathName() + " does not exist");

    const auto temporary = makeTemporarySibling (target);
    // A file that already has this name is left alone, since another writer may own it.
    if (temporary.exists())
        return juce::Result::fail ("Cannot create a temporary file beside " + target.getFullPathName());

    auto result = writeTemporary (temporary, data, size);
    // The rename swaps the target in one step and runs only once the temporary file is complete.
    if (result.wasOk() &&
        std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        result = juce::Result::fail ("Cannot replace " + target.getFullPathName());

    // On failure at either step the temporary file is removed; after a successful rename it no
    // longer exists under its own name.
    if (result.failed())
        temporary.deleteFile();

    return result;
}
