#pragma once

#include "platform/SettingsFile.h"

#include <memory>

/** The editor size stored in the preferences file; (0, 0) when none is stored. */
struct EditorSize
{
    int width = 0;
    int height = 0;
};

/** Opens "plugin-preferences.xml" in the maker's per-user settings folder for the given use, reading it if it
    exists. Without such a folder the file stays empty: reads give the defaults and saves write nothing. The caller
    owns the result and should close it as soon as it is done. */
std::unique_ptr<platform::SettingsFile>
openPluginPreferencesFile (platform::SettingsFile::Use use = platform::SettingsFile::Use::change);

/** The stored editor size, or (0, 0) when either stored value is below 1, missing or not a number. */
EditorSize loadEditorSize();

/** Stores the editor size (negative values as 0) and writes the file. */
void saveEditorSize (int width, int height);

/** The stored UI scale snapped to the nearest scale step; 1.0 when missing or not a number. */
double loadUiScale();

/** Stores a UI scale snapped to the nearest scale step and writes the file. */
void saveUiScale (double scale);

/** The stored grid strength limited to 0..2; 0 when missing or not a number. */
int loadGridStrength();

/** Stores a grid strength limited to 0..2 and writes the file. */
void saveGridStrength (int strength);
