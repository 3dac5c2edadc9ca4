#pragma once

#include "platform/SafeXmlReader.h"
#include "platform/SettingsFile.h"

#include <memory>

/** Most characters an artist name may have: a name of this many characters, whatever they are, always fits in the
    artist settings file (at most platform::maxSettingsFileSize bytes) beside the store's other key. The file's
    writer takes at most 10 bytes for a character (a reference such as "&#1114111;" for those from U+F4240 on), and
    the rest of the file (its header, the elements around the name, the wrapper of a name that reads as XML and the
    other key, under 200 bytes in all) fits in the 512 bytes kept aside. */
inline constexpr int maxArtistNameLength = static_cast<int> ((platform::maxSettingsFileSize - 512) / 10);

/** Opens the per-user "artist-settings" file for the given use (read at once, never kept open by the store's own
    functions). Read the name through getArtistName: a name that looks like XML is stored wrapped. */
std::unique_ptr<platform::SettingsFile>
openArtistSettings (platform::SettingsFile::Use use = platform::SettingsFile::Use::change);

/** The stored artist name; empty when none is stored. */
juce::String getArtistName();

/** Stores the artist name and saves the file at once. */
void setArtistName (const juce::String& name);

/** True once the user chose not to be asked for the artist name again. */
bool getDoNotAskAgain();

/** Records that the user does not want to be asked for the artist name again and saves the file at once. */
void setDoNotAskAgain();
