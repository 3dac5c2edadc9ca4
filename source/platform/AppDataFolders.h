#pragma once

#include "platform/SettingsFile.h"

#include <memory>

namespace platform
{
/** The per-user application-data folder (~/.config here); an empty juce::File when the system provides none. */
juce::File getUserApplicationDataFolder();

/** The all-users application-data folder for read-only data shipped with the plug-in; empty when unavailable. */
juce::File getCommonApplicationDataFolder();

/** The maker's per-user folder (user application data / "Quillmere"); empty when the system provides none. */
juce::File getUserMakerFolder();

/** The maker's all-users folder (common application data / "Quillmere"); empty when unavailable. */
juce::File getCommonMakerFolder();

/** The settings file with the given name in the maker's per-user folder; empty when there is no such folder. */
juce::File getSettingsFile (const juce::String& fileName);

/** Opens the XML settings file <name>.xml in the maker's per-user folder for the given use (see SettingsFile).
    Without such a folder the file is empty: reads give the defaults and saves fail. */
std::unique_ptr<SettingsFile> openSettingsFile (const juce::String& name,
                                                SettingsFile::Use use = SettingsFile::Use::change);
} // namespace platform
