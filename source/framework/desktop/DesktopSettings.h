#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace framework
{
/** How long a desktop settings program may take, as the framework has always waited for one. */
inline constexpr std::chrono::milliseconds desktopSettingsBound{200};

/** The most output read from a desktop settings program: a setting's value is a line or two. */
inline constexpr std::size_t maxDesktopSettingsOutput = 64 * 1024;

/** The display's scale in Ubuntu's per-display scale factors as dconf prints them, a dictionary of display names and
    eighths (`{'DP-1': 8, 'eDP-1': 12}`): the display's value divided by 8 when it is positive, nothing when the
    display is not listed or the text is anything but such a dictionary (names in single or double quotes without
    escapes, whole numbers that fit 32 bits; the last of a name repeated counts). */
std::optional<double> parseUbuntuDisplayScale (std::string_view dconfOutput, std::string_view displayName);

/** The value of GNOME's global scaling factor as gsettings prints it (`uint32 2`): nothing for anything else. */
std::optional<double> parseGnomeScalingFactor (std::string_view gsettingsOutput);

/** Ubuntu's scale for the display, read with `dconf read /com/ubuntu/user-interface/scale-factor`. */
std::optional<double> readUbuntuDisplayScale (std::string_view displayName);

/** GNOME's global scaling factor, read with `gsettings get org.gnome.desktop.interface scaling-factor`. */
std::optional<double> readGnomeScalingFactor();

/** What `gsettings get org.gnome.desktop.interface gtk-theme` prints: the GTK theme's name, quoted. */
std::optional<std::string> readGnomeThemeName();
} // namespace framework
