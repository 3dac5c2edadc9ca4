/*
 * Keeps the artist name and a do-not-ask-again flag in a per-user XML properties file. Each call
 * opens its own PropertiesFile, so every getter rereads the file and every setter saves straight
 * away instead of waiting for the save timer.
 */
#include "engine/ArtistSettingsStore.h"
#include "platform/AppDataFolders.h"

namespace
{
const char* const artistNameKey = "artistName";
const char* const doNotAskAgainKey = "doNotAskAgain";
} // namespace

std::unique_ptr<juce::PropertiesFile> openArtistSettings()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "artist-settings";
    options.filenameSuffix = ".xml";
    options.folderName = "Quillmere";
    options.osxLibrarySubFolder = {};
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;

    // Without a per-user folder there is no file: reads yield the defaults and saves fail quietly.
    auto file = platform::getSettingsFile (options.applicationName);
    // The suffix is added only to a real path, so an empty File stays empty.
    if (file != juce::File())
        file = file.withFileExtension (options.filenameSuffix);

    return std::make_unique<juce::PropertiesFile> (file, options);
}

juce::String getArtistName()
{
    // An unset name reads as an empty string.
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
    // These functions only ever set the flag to true; none of them clears it.
    settings->setValue (doNotAskAgainKey, true);
    settings->saveIfNeeded();
}
