#pragma once

#include "platform/SettingsFile.h"

#include <memory>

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
