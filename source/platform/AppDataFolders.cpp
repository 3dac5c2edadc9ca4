#include "platform/AppDataFolders.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace platform
{
namespace
{
const char* const makerFolderName = "Quillmere";

// Only an absolute home folder other than the root counts: an unset or relative HOME, or one that comes to the root
// ("//", "/.", "/tmp/..", a link to "/"), must never become a path at the root or below the current folder. The
// folder is taken as its names lexically resolve: every "." and empty name dropped, every ".." taking away the name
// before it (at the root, none).
juce::File getHomeFolder()
{
    const auto home = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    if (!home.startsWithChar ('/'))
        return {};

    juce::StringArray names;
    for (const auto& name : juce::StringArray::fromTokens (home, "/", {}))
    {
        if (name == "..")
            names.remove (names.size() - 1);
        else if (name.isNotEmpty() && name != ".")
            names.add (name);
    }

    char resolved[PATH_MAX] = {};
    if (names.isEmpty() || (::realpath (home.toRawUTF8(), resolved) != nullptr && std::strcmp (resolved, "/") == 0))
        return {};
    return juce::File ("/" + names.joinIntoString ("/"));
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
