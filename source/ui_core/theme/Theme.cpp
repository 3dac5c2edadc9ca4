/*
 * Turns themeSettings into colours through three HSV ramps. These are a primary and a secondary
 * accent ramp, plus a neutral ramp tinted by the primary hue whose brightness follows the contrast
 * level. Fixed tables of Shade entries name a ramp step for every colour slot of the palette,
 * button, control, surface and popup records. Each record is built by its compute function and
 * cached by cachedRecord. The cache compares themeSettings.version with the version it last saw,
 * so a settings change reaches each getter on its next call.
 */
#include "ui_core/theme/Theme.h"

namespace ui_core
{
namespace
{
// Highest valid indices into the 11-entry accent tables and the 10-entry neutral tables; the shade
// functions clamp steps to these.
constexpr unsigned int lastAccentStep = 10;
constexpr unsigned int lastNeutralStep = 9;
constexpr std::uint8_t lastContrastRole = 4;

constexpr std::array<float, 11> primarySaturations{0.948f, 0.853f, 0.785f, 0.731f, 0.677f, 0.650f,
                                                   0.623f, 0.636f, 0.636f, 0.501f, 0.474f};
constexpr std::array<float, 11> secondarySaturations{1.0f,   1.0f,   1.0f,   0.964f, 0.893f, 0.857f,
                                                     0.822f, 0.839f, 0.839f, 0.661f, 0.625f};
constexpr std::array<float, 11> accentValues{0.30f, 0.39f, 0.48f, 0.58f, 0.78f, 0.88f,
                                             0.90f, 0.99f, 1.0f,  0.98f, 0.99f};

constexpr std::array<float, 10> neutralSaturations{0.027f, 0.027f, 0.041f, 0.041f, 0.054f,
                                                   0.054f, 0.041f, 0.041f, 0.027f, 0.027f};
constexpr std::array<float, 10> neutralValues{0.07f, 0.10f, 0.14f, 0.18f, 0.27f, 0.45f, 0.64f, 0.75f, 0.83f, 0.94f};

// Contrast factor per level (Standard, Medium, High) and role 1..4.
constexpr float contrastFactors[3][4]{
    {0.0f, 0.0f, 0.0f, 0.0f}, {0.35f, 0.25f, 0.35f, 0.24f}, {0.60f, 0.45f, 0.60f, 0.30f}};

// Builds an opaque colour from hue, saturation and brightness. The scaled saturation is clamped
// because scales reach 2: step 0 at scale 2 gives 0.948 × 2 = 1.896, which is used as 1.0.
juce::Colour makeRampColour (float hue, float saturation, float saturationScale, float value)
{
    return juce::Colour (hue, juce::jlimit (0.0f, 1.0f, saturation * saturationScale), value, 1.0f);
}

// Raises or lowers a neutral value by the contrast factor of its role: role 3 darkens, roles 1, 2 and 4 lighten.
float applyContrast (float value, std::uint8_t role, ContrastLevel level)
{
    // Role 0, roles above 4 and Standard contrast leave the value unchanged, so the Standard row
    // of contrastFactors is never read.
    if (role == 0 || role > lastContrastRole || level == ContrastLevel::standard)
        return value;

    // The level's value selects the row, and role - 1 selects the column.
    const auto factor = contrastFactors[static_cast<int> (level)][role - 1];
    // Role 3 scales towards black; the other roles move the value by the factor's fraction towards
    // white. Example at Medium: 0.18 with role 1 gives 0.18 + 0.82 × 0.35 = 0.467, and with role 3
    // gives 0.18 × 0.65 = 0.117.
    const auto adjusted = role == 3 ? value * (1.0f - factor) : value + (1.0f - value) * factor;
    return juce::jlimit (0.0f, 1.0f, adjusted);
}

//==============================================================================
// One palette entry: a step of the primary, secondary or neutral ramp (with its contrast role).
struct Shade
{
    enum class Ramp : std::uint8_t
    {
        primary,
        secondary,
        neutral
    };

    Ramp ramp;
    std::uint8_t step;
    std::uint8_t role;

    // Reads the current themeSettings on every call; role matters only for the neutral ramp.
    juce::Colour resolve() const
    {
        switch (ramp)
        {
            case Ramp::primary:
                return Theme::primaryShade (step);
            case Ramp::secondary:
                return Theme::secondaryShade (step);
            case Ramp::neutral:
                break;
        }
        // Any ramp value not matched above, neutral included, resolves as a neutral shade.
        return Theme::neutralShade (step, role);
    }
};

constexpr Shade P (std::uint8_t step)
{
    return {Shade::Ramp::primary, step, 0};
}

constexpr Shade S (std::uint8_t step)
{
    return {Shade::Ramp::secondary, step, 0};
}

constexpr Shade N (std::uint8_t step, std::uint8_t role)
{
    return {Shade::Ramp::neutral, step, role};
}

template <size_t size> std::array<juce::Colour, size> resolveShades (const std::array<Shade, size>& shades)
{
    std::array<juce::Colour, size> result;
    for (size_t i = 0; i < size; ++i)
        result[i] = shades[i].resolve();
    return result;
}

// Entry i becomes colour i of ColourPalette, so entries must keep their positions. The count must
// stay 71 so that computeColours returns a ColourPalette.
constexpr std::array<Shade, 71> paletteShades{
    N (2, 3), N (1, 3), N (3, 0), N (4, 0), N (1, 3), N (0, 3), N (0, 3), P (6),    // 0-7
    N (8, 1), P (9),    N (1, 0), N (5, 1), N (4, 4), N (0, 0), N (0, 0), N (0, 0), // 8-15
    N (3, 2), N (2, 2), N (4, 2), P (5),    P (6),    P (7),    P (10),   P (6),    // 16-23
    P (5),    S (6),    S (7),    S (10),   S (6),    N (0, 3), N (9, 1), N (6, 1), // 24-31
    N (3, 2), P (5),    P (8),    N (0, 0), P (4),    N (5, 0), P (6),    N (7, 0), // 32-39
    N (8, 0), N (3, 3), N (4, 3), N (5, 3), N (0, 0), P (6),    P (7),    P (5),    // 40-47
    P (10),   S (6),    S (7),    S (5),    S (10),   N (0, 0), P (6),    N (8, 1), // 48-55
    P (7),    N (1, 0), N (4, 4), N (1, 3), P (7),    S (7),    P (4),    P (8),    // 56-63
    N (0, 3), N (1, 3), N (2, 3), N (8, 1), N (3, 2), N (0, 0), N (8, 0)            // 64-70
};

// Compile-time form of a ButtonVariant: its shades are resolved only in computeButtonVariants, so
// the colours follow whatever theme is current then.
struct ButtonVariantSpec
{
    std::array<Shade, 6> shades;
    std::array<float, 6> alphas;
    float cornerRadius;
    int insetX;
    int insetY;
    int height;
    int minWidth;
};

// Entry order gives the variant index of buttonVariants(); look 4 has a last alpha of 0, as
// ButtonVariant documents.
constexpr std::array<ButtonVariantSpec, 6> buttonVariantSpecs{{
    {{P (6), P (7), P (5), N (0, 0), N (0, 0), N (0, 0)}, {0.1f, 0.2f, 0.3f, 0.1f, 0.2f, 0.25f}, 8.0f, 16, 8, 32, 72},
    {{S (6), S (7), S (5), N (0, 0), N (0, 0), N (0, 0)}, {0.1f, 0.2f, 0.3f, 0.1f, 0.2f, 0.25f}, 8.0f, 16, 8, 32, 72},
    {{N (1, 3), N (1, 3), N (1, 3), N (8, 1), N (8, 1), P (9)},
     {0.4f, 0.6f, 0.6f, 0.4f, 0.6f, 0.6f},
     6.0f,
     16,
     8,
     32,
     72},
    {{N (4, 0), N (4, 0), N (4, 0), N (8, 1), N (8, 1), N (1, 0)},
     {0.4f, 0.6f, 0.6f, 0.4f, 0.6f, 0.6f},
     8.0f,
     16,
     8,
     32,
     72},
    {{P (6), P (6), P (6), N (0, 0), N (0, 0), N (0, 0)}, {0.2f, 0.3f, 0.4f, 0.6f, 0.8f, 0.0f}, 2.0f, 16, 8, 32, 72},
    {{N (4, 0), N (4, 0), N (4, 0), N (8, 1), N (8, 1), N (1, 0)},
     {0.0f, 0.0f, 0.3f, 0.1f, 0.2f, 0.25f},
     8.0f,
     0,
     0,
     32,
     72},
}};

constexpr std::array<Shade, 6> controlShades{P (6), N (8, 1), P (7), N (4, 4), N (1, 0), P (6)};
constexpr std::array<Shade, 7> surfaceShades{N (0, 3), N (9, 1), N (6, 1), N (3, 2), P (5), P (8), N (0, 0)};
constexpr std::array<Shade, 3> popupShades{N (8, 1), N (3, 0), N (3, 0)};

//==============================================================================
ColourPalette computeColours()
{
    return resolveShades (paletteShades);
}

OpacityTable computeOpacities()
{
    // These alphas do not depend on the settings, so every recompute yields the same table.
    return {0.4f, 0.6f,  0.8f, 0.4f, 0.6f, 0.8f, 0.4f, 0.6f, 0.6f, 0.4f, 0.6f, 0.6f, 0.1f,  0.2f, 0.3f,  0.1f,
            0.2f, 0.25f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.8f, 0.6f, 0.4f, 0.15f, 0.1f, 0.05f, 0.0f};
}

ButtonVariantTable computeButtonVariants()
{
    ButtonVariantTable result;
    for (size_t i = 0; i < result.size(); ++i)
    {
        const auto& spec = buttonVariantSpecs[i];
        result[i] = {resolveShades (spec.shades),
                     spec.alphas,
                     spec.cornerRadius,
                     spec.insetX,
                     spec.insetY,
                     spec.height,
                     spec.minWidth};
    }
    return result;
}

ControlColours computeControlColours()
{
    // The ints and the corner radius are fixed; only the six colours follow the theme.
    return {resolveShades (controlShades), {14, 24, 26, 6}, 8.0f};
}

SurfaceColours computeSurfaceColours()
{
    return resolveShades (surfaceShades);
}

RadiusTable computeRadii()
{
    return {0.0f, 2.0f, 4.0f, 6.0f, 8.0f, 8.0f, 10.0f, 12.0f};
}

SpacingTable computeSpacing()
{
    return {6, 16, 8, 0, 2, 3, 4, 8, 12};
}

StrokeWidthTable computeStrokeWidths()
{
    return {4.0f, 1.0f, 1.5f, 2.0f, 2.5f};
}

ControlSizes computeControlSizes()
{
    return {{14, 24, 26, 32, 72, 18}, {2.0f, 3.75f, 3.0f}};
}

PopupPalette computePopupPalette()
{
    return {resolveShades (popupShades), {0.6f, 0.8f, 6.0f}, {16, 6}, 1.0f};
}

// Brings a cached record up to date when the theme's version moved since its last recompute.
template <typename Record> const Record& refreshRecord (Record& record, int& stamp, Record (*compute)())
{
    // The header restricts use to the message thread, so a relaxed load is enough to compare the
    // counter.
    const auto version = themeSettings.version.load (std::memory_order_relaxed);
    if (version != stamp)
    {
        // The record is overwritten in place, so references handed out earlier now show the new
        // values.
        record = compute();
        stamp = version;
    }
    return record;
}

template <typename Record, Record (*compute)()> const Record& cachedRecord()
{
    // Each Record/compute pair gets its own statics, which gives one cache per getter. The stamp
    // starts at -1, so the first call also compares against the version.
    static Record record = compute();
    static int stamp = -1;
    return refreshRecord (record, stamp, compute);
}
} // namespace

//==============================================================================
namespace Theme
{
juce::Colour primaryShade (unsigned int step)
{
    // Steps above 10 reuse step 10. Example: step 12 at scale 1 gives saturation 0.474 and value
    // 0.99 at the primary hue.
    const auto i = juce::jmin (step, lastAccentStep);
    return makeRampColour (themeSettings.primaryHue, primarySaturations[i], themeSettings.primarySaturationScale,
                           accentValues[i]);
}

juce::Colour secondaryShade (unsigned int step)
{
    const auto i = juce::jmin (step, lastAccentStep);
    return makeRampColour (themeSettings.secondaryHue, secondarySaturations[i], themeSettings.secondarySaturationScale,
                           accentValues[i]);
}

juce::Colour neutralShade (unsigned int step, std::uint8_t role)
{
    const auto i = juce::jmin (step, lastNeutralStep);
    // Contrast changes only the value. Neutrals take the primary hue and the primary saturation
    // scale, so they carry a faint accent tint.
    const auto value = applyContrast (neutralValues[i], role, getContrastLevel (themeSettings));
    return makeRampColour (themeSettings.primaryHue, neutralSaturations[i], themeSettings.primarySaturationScale,
                           value);
}

const ColourPalette& colours()
{
    return cachedRecord<ColourPalette, computeColours>();
}

const OpacityTable& opacities()
{
    return cachedRecord<OpacityTable, computeOpacities>();
}

const ButtonVariantTable& buttonVariants()
{
    return cachedRecord<ButtonVariantTable, computeButtonVariants>();
}

const ControlColours& controlColours()
{
    return cachedRecord<ControlColours, computeControlColours>();
}

const SurfaceColours& surfaceColours()
{
    return cachedRecord<SurfaceColours, computeSurfaceColours>();
}

const RadiusTable& radii()
{
    return cachedRecord<RadiusTable, computeRadii>();
}

const SpacingTable& spacing()
{
    return cachedRecord<SpacingTable, computeSpacing>();
}

const StrokeWidthTable& strokeWidths()
{
    return cachedRecord<StrokeWidthTable, computeStrokeWidths>();
}

const ControlSizes& controlSizes()
{
    return cachedRecord<ControlSizes, computeControlSizes>();
}
} // namespace Theme

const PopupPalette& popupPalette()
{
    // Lives outside namespace Theme but is cached the same way.
    return cachedRecord<PopupPalette, computePopupPalette>();
}
} // namespace ui_core
