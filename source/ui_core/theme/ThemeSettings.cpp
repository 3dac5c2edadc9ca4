/*
 * Holds the process-wide themeSettings and changes it only through setters that clamp each value
 * and bump a version counter. It also saves the settings to, and loads them from, the
 * theme-settings file. The cached theme records compare against that counter, so a change made
 * without a setter stays invisible to them. Loading reads every key with a fallback, then applies
 * the results through setThemeSettings and setContrastMode. The system high-contrast flag is never
 * saved or loaded.
 */
#include "ui_core/theme/ThemeSettings.h"

#include "platform/AppDataFolders.h"
#include "platform/SafeNumberReader.h"

#include <cfloat>
#include <cmath>

namespace ui_core
{
namespace
{
// Key names in the settings file; values saved under a different name are not read back.
const char* const primaryHueKey = "primaryHue";
const char* const secondaryHueKey = "secondaryHue";
const char* const primarySaturationScaleKey = "primarySaturationScale";
const char* const secondarySaturationScaleKey = "secondarySaturationScale";
const char* const glowEnabledKey = "glowEnabled";
const char* const glowIntensityKey = "glowIntensity";
const char* const inputLevelOverlayEnabledKey = "inputLevelOverlayEnabled";
const char* const contrastModeKey = "contrastMode";
// Read only: it is the fallback for both saturation scales and is never written.
const char* const legacySaturationScaleKey = "saturationScale";

// Contrast modes: 0 follows the system flag, and 1..3 each pick a fixed level.
constexpr int maxContrastMode = 3;

void bumpVersion (ThemeSettings& settings) noexcept
{
    // Every setter ends here, which makes each cached theme record recompute on its next call.
    settings.version.fetch_add (1, std::memory_order_acq_rel);
}

// A stored number: the number its text starts with (0 when there is none). One that is not finite would pass every
// clamp and poison the colour maths: use the default.
double readFiniteDouble (const platform::SettingsFile& file, const char* key, double defaultValue)
{
    if (!file.containsKey (key))
        return defaultValue;
    // Example: stored text "0.6abc" gives 0.6.
    const auto value = platform::readLeadingNumber (file.getValue (key).toStdString()).value;
    return std::isfinite (value) ? value : defaultValue;
}

// A stored whole number: the one its text starts with (0 when there is none), beyond the int range the nearest int.
int readInt (const platform::SettingsFile& file, const char* key, int defaultValue)
{
    return file.containsKey (key) ? platform::readLeadingInteger (file.getValue (key).toStdString()) : defaultValue;
}

// A stored bool: true when its text starts with a whole number that is not 0.
bool readBool (const platform::SettingsFile& file, const char* key, bool defaultValue)
{
    // Presence is checked first, so the 0 passed to readInt is never used.
    return file.containsKey (key) ? readInt (file, key, 0) != 0 : defaultValue;
}

// Narrows a finite double to float without leaving the float range; the setter limits it further.
float toFloat (double value) noexcept
{
    // Example: 1e40 becomes FLT_MAX, which the setter then clamps, for a hue to 1.0.
    return static_cast<float> (juce::jlimit (-static_cast<double> (FLT_MAX), static_cast<double> (FLT_MAX), value));
}
} // namespace

ThemeSettings themeSettings;

// Written out because the atomic version counter cannot be copied; the copy takes the counter's
// current value.
ThemeSettings::ThemeSettings (const ThemeSettings& other) noexcept
    : primaryHue (other.primaryHue), secondaryHue (other.secondaryHue),
      primarySaturationScale (other.primarySaturationScale), secondarySaturationScale (other.secondarySaturationScale),
      glowEnabled (other.glowEnabled), glowIntensity (other.glowIntensity),
      inputLevelOverlayEnabled (other.inputLevelOverlayEnabled), contrastMode (other.contrastMode),
      systemHighContrast (other.systemHighContrast), version (other.version.load (std::memory_order_acquire))
{
}

ContrastLevel getContrastLevel (const ThemeSettings& settings) noexcept
{
    // An explicit mode wins: 1, 2 and 3 give levels 0, 1 and 2 (Standard, Medium, High), and
    // values above 3 act as 3.
    if (settings.contrastMode != 0)
        return static_cast<ContrastLevel> (juce::jmin<int> (settings.contrastMode, maxContrastMode) - 1);

    // Mode 0 maps the system flag to High or Standard, never Medium.
    return settings.systemHighContrast ? ContrastLevel::high : ContrastLevel::standard;
}

void setThemeSettings (ThemeSettings& settings, float primaryHue, float secondaryHue, float primarySaturationScale,
                       float secondarySaturationScale, bool glowEnabled, float glowIntensity,
                       bool inputLevelOverlayEnabled) noexcept
{
    settings.primaryHue = juce::jlimit (0.0f, 1.0f, primaryHue);
    settings.secondaryHue = juce::jlimit (0.0f, 1.0f, secondaryHue);
    settings.primarySaturationScale = juce::jlimit (0.0f, 2.0f, primarySaturationScale);
    settings.secondarySaturationScale = juce::jlimit (0.0f, 2.0f, secondarySaturationScale);
    settings.glowEnabled = glowEnabled;
    settings.glowIntensity = juce::jlimit (0.0f, 1.0f, glowIntensity);
    settings.inputLevelOverlayEnabled = inputLevelOverlayEnabled;
    // One bump covers all seven values, so each cache recomputes once per call.
    bumpVersion (settings);
}

void setContrastMode (ThemeSettings& settings, int contrastMode) noexcept
{
    // Bumps the version even when the mode is unchanged.
    settings.contrastMode = static_cast<std::uint8_t> (juce::jlimit (0, maxContrastMode, contrastMode));
    bumpVersion (settings);
}

bool setSystemHighContrast (ThemeSettings& settings, bool highContrastOn) noexcept
{
    // A repeated flag returns false without a bump, so it causes no recompute; the return value
    // tells the caller whether the theme changed.
    if (settings.systemHighContrast == highContrastOn)
        return false;

    settings.systemHighContrast = highContrastOn;
    bumpVersion (settings);
    return true;
}

std::unique_ptr<platform::SettingsFile> openThemeSettingsFile (platform::SettingsFile::Use use)
{
    return platform::openSettingsFile ("theme-settings", use);
}

void saveThemeSettings (const ThemeSettings& settings)
{
    // Opened with the default Use; systemHighContrast is not written.
    auto file = openThemeSettingsFile();
    file->setValue (primaryHueKey, static_cast<double> (settings.primaryHue));
    file->setValue (secondaryHueKey, static_cast<double> (settings.secondaryHue));
    file->setValue (primarySaturationScaleKey, static_cast<double> (settings.primarySaturationScale));
    file->setValue (secondarySaturationScaleKey, static_cast<double> (settings.secondarySaturationScale));
    file->setValue (glowEnabledKey, settings.glowEnabled);
    file->setValue (glowIntensityKey, static_cast<double> (settings.glowIntensity));
    file->setValue (inputLevelOverlayEnabledKey, settings.inputLevelOverlayEnabled);
    file->setValue (contrastModeKey, static_cast<int> (settings.contrastMode));
    file->saveIfNeeded();
}

void loadThemeSettings (ThemeSettings& settings)
{
    // A default-constructed ThemeSettings supplies fallbacks for missing or non-finite values.
    const ThemeSettings defaults;
    auto file = openThemeSettingsFile (platform::SettingsFile::Use::read);

    const auto primaryHue = readFiniteDouble (*file, primaryHueKey, defaults.primaryHue);
    const auto secondaryHue = readFiniteDouble (*file, secondaryHueKey, defaults.secondaryHue);
    // Example: a file holding only saturationScale = 1.4 gives both scales 1.4; with neither key
    // present, both scales are 1.0.
    const auto legacySaturationScale = readFiniteDouble (*file, legacySaturationScaleKey, 1.0);
    const auto primarySaturationScale = readFiniteDouble (*file, primarySaturationScaleKey, legacySaturationScale);
    const auto secondarySaturationScale = readFiniteDouble (*file, secondarySaturationScaleKey, legacySaturationScale);
    const auto glowEnabled = readBool (*file, glowEnabledKey, defaults.glowEnabled);
    const auto glowIntensity = readFiniteDouble (*file, glowIntensityKey, defaults.glowIntensity);
    const auto inputLevelOverlayEnabled =
        readBool (*file, inputLevelOverlayEnabledKey, defaults.inputLevelOverlayEnabled);
    // Example: a stored 7 becomes 3 and a stored -2 becomes 0.
    const auto contrastMode = juce::jlimit (0, maxContrastMode, readInt (*file, contrastModeKey, 0));
    // Closes the file before the settings are changed.
    file.reset();

    setThemeSettings (settings, toFloat (primaryHue), toFloat (secondaryHue), toFloat (primarySaturationScale),
                      toFloat (secondarySaturationScale), glowEnabled, toFloat (glowIntensity),
                      inputLevelOverlayEnabled);
    // The second setter bumps the version again; since caches recompute only when next read, a
    // reader sees both changes at once.
    setContrastMode (settings, contrastMode);
}
} // namespace ui_core
