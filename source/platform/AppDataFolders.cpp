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
std::unique_ptr<juce::PropertiesFile> openSettingsFile (const juce::String& name)
{
    juce::PropertiesFile::Options options;
    options.applicationName = name;
    options.filenameSuffix = ".xml";
    options.folderName = makerFolderName;
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;

    auto file = getSettingsFile (name);
    if (file != juce::File())
        file = file.withFileExtension (options.filenameSuffix);

    return std::make_unique<juce::PropertiesFile> (file, options);
}
} // namespace platform
