/*
 * Keeps the list of transfer-function files from a factory folder and a user folder, and saves
 * serialised files into the user side. rescan walks both folders with collectFiles, skips factory
 * files that the overrides mark as hidden, and sorts everything with comesBefore. saveWithResult
 * writes through the atomic writer and then lets listSavedFile insert the file in that same order,
 * so the list stays sorted between rescans.
 */
#include "engine/files/TransferFunctionLibrary.h"
#include "engine/files/FactoryOverrides.h"
#include "platform/AtomicFileWriter.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

namespace
{
// Bounds of one folder walk: symbolic links may make the tree look endless, and the walk runs on the message thread.
constexpr int maxFolderDepth = 32;
// Counts directories as well as files, across the whole walk.
constexpr int maxListedEntries = 100000;

// Walks the folder and its subfolders (following links), entering each real folder once: the visited set holds
// canonical paths, so link loops of any shape end. Matching files are appended in the order the system lists them.
void collectFiles (const juce::File& folder, const juce::String& wildcard, int depth,
                   std::set<std::filesystem::path>& visited, int& entriesSeen, juce::Array<juce::File>& found)
{
    std::error_code error;
    auto canonical = std::filesystem::canonical (folder.getFullPathName().toStdString(), error);
    // A folder whose canonical path cannot be resolved, or that has already been visited, is
    // skipped.
    if (error || !visited.insert (std::move (canonical)).second)
        return;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        // The count is shared by all levels, so once it passes the limit every level returns at
        // its next entry.
        if (++entriesSeen > maxListedEntries)
            return;
        const auto& file = entry.getFile();
        if (entry.isDirectory())
        {
            // The root is depth 0, so folders down to depth 32 are listed.
            if (depth < maxFolderDepth)
                collectFiles (file, wildcard, depth + 1, visited, entriesSeen, found);
        }
        else if (file.getFileName().matchesWildcard (wildcard, !juce::File::areFileNamesCaseSensitive()))
        {
            found.add (file);
        }
    }
}

// The listing's order: by full path, ignoring case.
bool comesBefore (const LibraryEntry& a, const LibraryEntry& b)
{
    // Two paths that differ only in case compare as equal, which listSavedFile has to allow for.
    return a.file.getFullPathName().compareIgnoreCase (b.file.getFullPathName()) < 0;
}

juce::Array<juce::File> findFilesWithExtension (const juce::File& folder, const juce::String& extension)
{
    // An empty folder stands for one the system does not provide, so it yields no files.
    if (folder == juce::File() || !folder.isDirectory())
        return {};
    std::set<std::filesystem::path> visited;
    int entriesSeen = 0;
    juce::Array<juce::File> found;
    collectFiles (folder, "*" + extension, 0, visited, entriesSeen, found);
    return found;
}
} // namespace

TransferFunctionLibrary::TransferFunctionLibrary (SerialiseFunction serialiseFunction, LoadFunction loadFunction,
                                                  NameFunction nameFunction, SavedFunction savedFunction,
                                                  const juce::String& fileExtension, const juce::File& factoryFolder,
                                                  const juce::File& userFolder)
    : factoryDir (factoryFolder), userDir (userFolder), extension (fileExtension),
      serialise (std::move (serialiseFunction)), load (std::move (loadFunction)), name (std::move (nameFunction)),
      onSaved (std::move (savedFunction))
{
    // The result is not checked; a folder that still does not exist shows up later as a failed
    // save.
    if (userDir != juce::File() && !userDir.isDirectory())
        userDir.createDirectory();
}

bool TransferFunctionLibrary::save (const juce::File& target)
{
    return saveWithResult (target).wasOk();
}

juce::Result TransferFunctionLibrary::saveWithResult (const juce::File& target)
{
    if (!serialise)
        return juce::Result::fail ("There is nothing to save.");
    if (target == juce::File())
        return juce::Result::fail ("No file was chosen.");

    auto dest = target;
    // For example, factoryDir/"Sub"/"a.x" becomes userDir/"Sub"/"a.x", and the subfolder is
    // created first.
    if (factoryDir != juce::File() && target.isAChildOf (factoryDir))
    {
        if (userDir == juce::File())
            return juce::Result::fail ("There is no user folder to save into.");
        dest = userDir.getChildFile (target.getRelativePathFrom (factoryDir));
        dest.getParentDirectory().createDirectory();
    }

    juce::MemoryBlock out;
    // The serialiser is given the redirected destination, not the target the caller chose.
    serialise (out, dest);

    // A failed write is returned unchanged, and neither onSaved nor the list sees it.
    if (const auto written = platform::writeFileAtomically (dest, out.getData(), out.getSize()); written.failed())
        return written;

    if (onSaved)
        onSaved (dest.getFullPathName());
    listSavedFile (dest);
    return juce::Result::ok();
}

void TransferFunctionLibrary::listSavedFile (const juce::File& file)
{
    // Only a file in the user folder with the library's extension would be found by a rescan, so
    // only such a file is listed.
    if (userDir == juce::File() || !file.isAChildOf (userDir) ||
        !file.getFileName().matchesWildcard ("*" + extension, !juce::File::areFileNamesCaseSensitive()))
        return;

    const LibraryEntry entry{file, false};
    const auto* const place = std::lower_bound (entries.begin(), entries.end(), entry, comesBefore);
    // Entries that compare equal ignoring case form a run starting at place, and each one is
    // checked for the exact file so that saving twice adds no duplicate.
    for (const auto* e = place; e != entries.end() && !comesBefore (entry, *e); ++e)
        if (e->file == file)
            return;
    entries.insert (static_cast<int> (place - entries.begin()), entry);
}

void TransferFunctionLibrary::rescan()
{
    entries.clear();

    // The overrides file is read once per scan, when the first factory file asks for it.
    const auto folderName = factoryDir.getFileName();
    // The overrides file is loaded only when a factory file yields a non-empty key, and at most
    // once per scan.
    std::optional<juce::ValueTree> overrides;
    for (const auto& file : findFilesWithExtension (factoryDir, extension))
    {
        // The key is empty for a file outside the factory folder, and such a file is always
        // listed.
        const auto key = makeFactoryOverrideKey (file, *this, folderName);
        if (key.isNotEmpty())
        {
            if (!overrides.has_value())
                overrides = loadFactoryOverrides();
            if (isFactoryItemHidden (*overrides, key))
                continue;
        }
        entries.add ({file, true});
    }

    // User files are never filtered by the overrides.
    for (const auto& file : findFilesWithExtension (userDir, extension))
        entries.add ({file, false});

    // Both groups are sorted together, so factory and user files are interleaved by path.
    std::sort (entries.begin(), entries.end(), comesBefore);
}
