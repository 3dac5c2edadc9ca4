#include "engine/files/TransferFunctionLibrary.h"
#include "engine/files/AtomicFileWriter.h"
#include "engine/files/FactoryOverrides.h"

#include <algorithm>
#include <utility>

namespace
{
juce::Array<juce::File> findFilesWithExtension (const juce::File& folder, const juce::String& extension)
{
    if (folder == juce::File() || !folder.isDirectory())
        return {};
    return folder.findChildFiles (juce::File::findFiles, true, "*" + extension, juce::File::FollowSymlinks::noCycles);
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
    if (userDir != juce::File() && !userDir.isDirectory())
        userDir.createDirectory();
}

bool TransferFunctionLibrary::save (const juce::File& target)
{
    if (!serialise || target == juce::File())
        return false;

    auto dest = target;
    if (factoryDir != juce::File() && target.isAChildOf (factoryDir))
    {
        if (userDir == juce::File())
            return false;
        dest = userDir.getChildFile (target.getRelativePathFrom (factoryDir));
        dest.getParentDirectory().createDirectory();
    }

    juce::MemoryBlock out;
    serialise (out, dest);

    if (writeFileAtomically (dest, out.getData(), out.getSize()).failed())
        return false;

    if (onSaved)
        onSaved (dest.getFullPathName());
    rescan();
    return true;
}

void TransferFunctionLibrary::rescan()
{
    entries.clear();

    const auto folderName = factoryDir.getFileName();
    for (const auto& file : findFilesWithExtension (factoryDir, extension))
    {
        const auto key = makeFactoryOverrideKey (file, *this, folderName);
        if (key.isNotEmpty() && isFactoryItemHidden (key))
            continue;
        entries.add ({file, true});
    }

    for (const auto& file : findFilesWithExtension (userDir, extension))
        entries.add ({file, false});

    std::sort (entries.begin(), entries.end(),
               [] (const LibraryEntry& a, const LibraryEntry& b)
               { return a.file.getFullPathName().compareIgnoreCase (b.file.getFullPathName()) < 0; });
}
