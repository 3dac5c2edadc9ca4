#pragma once

#include "platform/SettingsFile.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace ui_core
{
/** The user's theme choices, shared by every editor of the process through the global `themeSettings`.

    Writers store the fields and then increment `version` once; the design tokens and style caches compare the
    version with the one they were built from. All reads and writes happen on the message thread.
*/
struct ThemeSettings
{
    ThemeSettings() = default;

    /** Copies every field, including the current value of the change counter. */
    ThemeSettings (const ThemeSettings& other) noexcept;

    /** Records are not assigned: the shared record is changed through the writers below. */
    ThemeSettings& operator= (const ThemeSettings&) = delete;

    /** Hue of the primary (accent) ramp and of the neutral ramp, 0..1. */
    float primaryHue = 0.011f;
    /** Hue of the secondary ramp, 0..1. */
    float secondaryHue = 0.086f;
    /** Multiplies every saturation of the primary and neutral ramps, 0..2. */
    float primarySaturationScale = 1.0f;
    /** Multiplies every saturation of the secondary ramp, 0..2. */
    float secondarySaturationScale = 1.0f;
    /** Phosphor glow of the plot on or off. */
    bool glowEnabled = true;
    /** Strength of the glow, 0..1. */
    float glowIntensity = 0.716f;
    /** Stored user preference for the input-level overlay. */
    bool inputLevelOverlayEnabled = true;
    /** 0 "Follow system", 1 "Standard", 2 "Medium", 3 "High"; never above 3. */
    std::uint8_t contrastMode = 0;
    /** Copy of the operating system's high-contrast switch (never stored in the file). */
    bool systemHighContrast = false;
    /** Change counter, incremented once after every write. */
    std::atomic<int> version{0};
};

/** The contrast level that the neutral ramp applies: derived from the contrast mode and the system switch. */
enum class ContrastLevel : std::uint8_t
{
    standard = 0,
    medium = 1,
    high = 2
};

/** The process-wide theme record. */
extern ThemeSettings themeSettings;

/** The contrast level of a record: contrastMode - 1, or for "Follow system" High while the system switch is on. */
ContrastLevel getContrastLevel (const ThemeSettings& settings) noexcept;

/** Stores the seven user values, each float limited to its range, then increments the version (on every call). */
void setThemeSettings (ThemeSettings& settings, float primaryHue, float secondaryHue, float primarySaturationScale,
                       float secondarySaturationScale, bool glowEnabled, float glowIntensity,
                       bool inputLevelOverlayEnabled) noexcept;

/** Stores the contrast mode limited to 0..3, then increments the version. */
void setContrastMode (ThemeSettings& settings, int contrastMode) noexcept;

/** Stores the polled system high-contrast switch and increments the version, only when it differs from the record.
    Returns true when it changed. */
bool setSystemHighContrast (ThemeSettings& settings, bool highContrastOn) noexcept;

/** Opens the "theme-settings" file of the maker's per-user folder for the given use (reading it if it exists); the
    caller owns it. */
std::unique_ptr<platform::SettingsFile>
openThemeSettingsFile (platform::SettingsFile::Use use = platform::SettingsFile::Use::change);

/** Writes the eight stored keys of a record to the theme file and saves it at once; other keys stay untouched.
    A failed save is ignored. */
void saveThemeSettings (const ThemeSettings& settings);

/** Fills a record from the theme file (defaults for missing, unreadable or non-finite values, the legacy
    "saturationScale" as the default of both saturation scales) through the writers above. */
void loadThemeSettings (ThemeSettings& settings);
} // namespace ui_core
