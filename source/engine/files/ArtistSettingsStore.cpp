#include "engine/files/ArtistSettingsStore.h"
#include "platform/AppDataFolders.h"

namespace
{
const char* const artistNameKey = "artistName";
const char* const doNotAskAgainKey = "doNotAskAgain";
} // namespace

std::unique_ptr<juce::PropertiesFile> openArtistSettings()
{
    return platform::openSettingsFile ("artist-settings");
}

juce::String getArtistName()
{
    return openArtistSettings()->getValue (artistNameKey, {});
}

void setArtistName (const juce::String& name)
{
    auto settings = openArtistSettings();
    settings->setValue (artistNameKey, name);
    settings->saveIfNeeded();
}

bool getDoNotAskAgain()
{
    return openArtistSettings()->getBoolValue (doNotAskAgainKey, false);
}

void setDoNotAskAgain()
{
    auto settings = openArtistSettings();
    settings->setValue (doNotAskAgainKey, true);
    settings->saveIfNeeded();
}
