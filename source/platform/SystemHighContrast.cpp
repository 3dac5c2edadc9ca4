#include "platform/SystemHighContrast.h"

namespace platform
{
namespace
{
std::optional<bool>& highContrastOverride()
{
    static std::optional<bool> value;
    return value;
}
} // namespace

bool isSystemHighContrastOn()
{
    if (const auto forced = highContrastOverride())
        return *forced;

    // No desktop-independent switch exists here: a query that cannot be answered counts as off.
    return false;
}

void setSystemHighContrastOverride (std::optional<bool> highContrastOn)
{
    highContrastOverride() = highContrastOn;
}
} // namespace platform
