#include "platform/AppDataFolders.h"

namespace platform
{
namespace
{
const char* const makerFolderName = "Quillmere";

// Only an absolute home folder counts: an unset or relative HOME must never become a path at the root.
juce::File getHomeFolder()
{
    const auto home = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    if (home.isEmpty() || !juce::File::isAbsolutePath (home) || home == "/")
        return {};
    return juce::File (home);
}
} // namespace

juce::File getUserApplicationDataFolder()
{
    const auto home = getHomeFolder();
    if (home == juce::File())
        return {};
    return home.getChildFile (".config");
}

juce::File getCommonApplicationDataFolder()
{
    return juce::File ("/usr/share");
}

juce::File getUserMakerFolder()
{
    const auto base = getUserApplicationDataFolder();
    return base == juce::File() ? juce::File() : base.getChildFile (makerFolderName);
}

juce::File getCommonMakerFolder()
{
    const auto base = getCommonApplicationDataFolder();
    return base == juce::File() ? juce::File() : base.getChildFile (makerFolderName);
}

juce::File getSettingsFile (const juce::String& fileName)
{
    const auto folder = getUserMakerFolder();
    return folder == juce::File() ? juce::File() : folder.getChildFile (fileName);
}

std::unique_ptr<SettingsFile> openSettingsFile (const juce::String& name, SettingsFile::Use use)
{
    auto file = getSettingsFile (name);
    if (file != juce::File())
        file = file.withFileExtension (".xml");

    return std::make_unique<SettingsFile> (file, use);
}
} // namespace platform
