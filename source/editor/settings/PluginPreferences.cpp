#include "editor/settings/PluginPreferences.h"

#include "editor/scale/UiScale.h"
#include "platform/AppDataFolders.h"
#include "platform/SafeNumberReader.h"

#include <climits>
#include <cmath>
#include <optional>

namespace
{
const char* const uiScaleKey = "uiScale";
const char* const editorWidthKey = "Tessaline Zevev.editorWidth";
const char* const editorHeightKey = "Tessaline Zevev.editorHeight";
const char* const gridStrengthKey = "Tessaline Zevev.gridStrength";

constexpr double defaultUiScale = 1.0;
constexpr int maxGridStrength = 2;

// The UI scale step nearest to a stored or saved value. Values outside the steps snap to the end steps, so they are
// limited first, which keeps the conversion to float within range.
double snappedUiScale (double scale) noexcept
{
    const auto limited =
        juce::jlimit (static_cast<double> (uiScaleSteps.front()), static_cast<double> (uiScaleSteps.back()), scale);
    return static_cast<double> (snapUiScale (static_cast<float> (limited)));
}

// A stored value that is a complete, finite number. Text that only starts with a number, NaN and infinities
// count as missing, so a damaged file reads as the defaults instead of as whatever the text happens to begin with.
std::optional<double> readNumber (const platform::SettingsFile& file, const char* key)
{
    const auto text = file.getValue (key).trim().toStdString();
    const auto number = platform::readLeadingNumber (text);
    if (!number.found || number.end != text.size() || !std::isfinite (number.value))
        return std::nullopt;

    return number.value;
}

// A stored whole number (a fractional one truncated toward zero), or the default.
int readInt (const platform::SettingsFile& file, const char* key, int defaultValue)
{
    const auto value = readNumber (file, key);
    if (!value.has_value())
        return defaultValue;

    return static_cast<int> (juce::jlimit (static_cast<double> (INT_MIN), static_cast<double> (INT_MAX), *value));
}

// Every writer opens the file, sets its keys, saves if anything changed and closes it again.
template <typename Setter> void writePreferences (Setter&& setKeys)
{
    auto file = openPluginPreferencesFile();
    setKeys (*file);
    file->saveIfNeeded();
}
} // namespace

std::unique_ptr<platform::SettingsFile> openPluginPreferencesFile (platform::SettingsFile::Use use)
{
    return platform::openSettingsFile ("plugin-preferences", use);
}

EditorSize loadEditorSize()
{
    const auto file = openPluginPreferencesFile (platform::SettingsFile::Use::read);
    const auto width = readInt (*file, editorWidthKey, 0);
    const auto height = readInt (*file, editorHeightKey, 0);

    if (width < 1 || height < 1)
        return {};

    return {width, height};
}

void saveEditorSize (int width, int height)
{
    writePreferences (
        [width, height] (platform::SettingsFile& file)
        {
            file.setValue (editorWidthKey, juce::jmax (0, width));
            file.setValue (editorHeightKey, juce::jmax (0, height));
        });
}

double loadUiScale()
{
    const auto file = openPluginPreferencesFile (platform::SettingsFile::Use::read);
    return snappedUiScale (readNumber (*file, uiScaleKey).value_or (defaultUiScale));
}

void saveUiScale (double scale)
{
    writePreferences ([scale] (platform::SettingsFile& file) { file.setValue (uiScaleKey, snappedUiScale (scale)); });
}

int loadGridStrength()
{
    const auto file = openPluginPreferencesFile (platform::SettingsFile::Use::read);
    return juce::jlimit (0, maxGridStrength, readInt (*file, gridStrengthKey, 0));
}

void saveGridStrength (int strength)
{
    writePreferences ([strength] (platform::SettingsFile& file)
                      { file.setValue (gridStrengthKey, juce::jlimit (0, maxGridStrength, strength)); });
}
