#include "framework/desktop/DesktopSettings.h"
#include "framework/fonts/FontsConfReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

// What the desktop's settings programs print and fontconfig's configuration, as the patched framework reads them: the
// readers never fail on any bytes, and whatever they take is what the text said.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string_view text (reinterpret_cast<const char*> (data), size);

    if (const auto scale = framework::parseUbuntuDisplayScale (text, "DP-1"))
        if (!(*scale > 0.0 && *scale * 8.0 <= 2147483647.0 && text.find ("DP-1") != std::string_view::npos))
            std::abort();

    if (const auto factor = framework::parseGnomeScalingFactor (text))
        if (!(*factor >= 0.0 && *factor <= 4294967295.0 && text.find ("uint32") != std::string_view::npos))
            std::abort();

    if (const auto directories = framework::parseFontsConf (text))
        for (const auto& directory : *directories)
            if (directory.path.empty() || directory.path.size() > size * 4)
                std::abort();

    return 0;
}
