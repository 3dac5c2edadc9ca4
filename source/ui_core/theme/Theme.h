#pragma once

#include "ui_core/theme/ThemeSettings.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>

namespace ui_core
{
//==============================================================================
/** Type family of a text token: 0 Space Mono, 1 Nunito; any other value selects Inter Regular. */
enum class FontFamily : std::uint8_t
{
    spaceMono = 0,
    nunito = 1
};

/** Weight code of text tokens and `Theme::getTypeface`. Not the same order as `InterWeight`. */
enum class FontWeight : std::uint8_t
{
    bold = 0,
    medium = 1,
    regular = 2,
    semiBold = 3
};

/** Weight code of `makeFont` and `getInterTypeface`; any other value selects Regular. */
enum InterWeight : int
{
    interRegular = 0,
    interMedium = 1,
    interSemiBold = 2,
    interBold = 3
};

/** A named text style: family, weight, height and line metrics in logical pixels. */
struct TextToken
{
    FontFamily family;
    FontWeight weight;
    float size;
    float lineHeight;
    /** Extra kerning factor applied to the font. */
    float tracking;
    /** Not 0: widgets that honour it draw the text in upper case. */
    int uppercase;
};

/** A text token turned into a font plus line metrics by `Theme::makeTextStyle`. */
struct TextStyle
{
    juce::Font font;
    float lineHeight = 0.0f;
    float tracking = 0.0f;
    int uppercase = 0;
};

//==============================================================================
/** Colours, alphas, corner radius and metrics of one button look. */
struct ButtonVariant
{
    std::array<juce::Colour, 6> colours;
    /** Variant 4 has only five alphas; its last entry is 0. */
    std::array<float, 6> alphas;
    float cornerRadius;
    int insetX;
    int insetY;
    int height;
    int minWidth;
};

/** Colours, ints and corner radius shared by the control widgets. */
struct ControlColours
{
    std::array<juce::Colour, 6> colours;
    std::array<int, 4> ints;
    float cornerRadius;
};

/** Integer and float sizes of the controls. */
struct ControlSizes
{
    std::array<int, 6> ints;
    std::array<float, 3> floats;
};

/** Colours and metrics of the inline combo box's popup. */
struct PopupPalette
{
    std::array<juce::Colour, 3> colours;
    /** Hover background alpha, hover border alpha and corner radius. */
    std::array<float, 3> floats;
    std::array<int, 2> ints;
    float borderThickness;
};

/** The 71-colour palette of `Theme::colours`. */
using ColourPalette = std::array<juce::Colour, 71>;
/** The 32 alphas of `Theme::opacities`. */
using OpacityTable = std::array<float, 32>;
/** The six looks of `Theme::buttonVariants`. */
using ButtonVariantTable = std::array<ButtonVariant, 6>;
/** The seven colours of `Theme::surfaceColours`. */
using SurfaceColours = std::array<juce::Colour, 7>;
/** The eight corner radii of `Theme::radii`. */
using RadiusTable = std::array<float, 8>;
/** The nine gaps and insets of `Theme::spacing`. */
using SpacingTable = std::array<int, 9>;
/** The five line widths of `Theme::strokeWidths`. */
using StrokeWidthTable = std::array<float, 5>;

//==============================================================================
/** The design tokens: colour ramps and records derived from `themeSettings`, fonts and text styles.

    Ramp colours are computed on every call. Each record getter keeps one record that it recomputes when the
    theme's version changed since its last call; the returned reference stays valid for the life of the module,
    but its contents change on a later recompute, so callers copy what they need at once. Message thread only.
*/
namespace Theme
{
/** Primary (accent) ramp colour of a step 0..10 (larger steps give 10). */
juce::Colour primaryShade (unsigned int step);

/** Secondary ramp colour of a step 0..10 (larger steps give 10). */
juce::Colour secondaryShade (unsigned int step);

/** Neutral ramp colour of a step 0..9 (larger steps give 9); roles 1..4 follow the contrast level. */
juce::Colour neutralShade (unsigned int step, std::uint8_t role);

/** The 71-colour palette. */
const ColourPalette& colours();

/** The theme-independent alpha table. */
const OpacityTable& opacities();

/** The six button looks. */
const ButtonVariantTable& buttonVariants();

/** Colours and metrics of the controls. */
const ControlColours& controlColours();

/** Colours of surfaces and outlines. */
const SurfaceColours& surfaceColours();

/** Corner radii. */
const RadiusTable& radii();

/** Gaps and insets. */
const SpacingTable& spacing();

/** Line widths. */
const StrokeWidthTable& strokeWidths();

/** Control sizes. */
const ControlSizes& controlSizes();

/** The embedded typeface of a family and weight (see `FontFamily` and `FontWeight`); Inter Regular otherwise. */
juce::Typeface::Ptr getTypeface (FontFamily family, FontWeight weight);

/** A token's font (Nunito sizes scaled by 1.07) and line metrics. */
TextStyle makeTextStyle (const TextToken& token);

/** Dialog and panel titles. */
inline constexpr TextToken headingToken{FontFamily::nunito, FontWeight::semiBold, 16.0f, 24.0f, 0.0f, 0};
/** Text buttons. */
inline constexpr TextToken buttonToken{FontFamily::nunito, FontWeight::semiBold, 16.0f, 24.0f, 0.0f, 0};
/** Text fields, combo boxes and dialog text entry. */
inline constexpr TextToken inputToken{FontFamily::nunito, FontWeight::regular, 15.0f, 22.0f, 0.0f, 0};
/** Dialog and overlay body text. */
inline constexpr TextToken bodyToken{FontFamily::nunito, FontWeight::regular, 12.0f, 18.0f, 0.0f, 0};
/** Labels of the display-settings panel. */
inline constexpr TextToken labelToken{FontFamily::nunito, FontWeight::medium, 13.0f, 18.0f, 0.05f, 0};
/** Inline numeric entry of the knob. */
inline constexpr TextToken monoToken{FontFamily::spaceMono, FontWeight::regular, 13.0f, 18.0f, 0.0f, 0};
} // namespace Theme

/** Colours and metrics of the inline combo box's popup. */
const PopupPalette& popupPalette();

//==============================================================================
/** The embedded Inter Regular typeface, created once per process. */
juce::Typeface::Ptr getInterRegularTypeface();

/** The embedded Space Mono Regular typeface, created once per process. */
juce::Typeface::Ptr getSpaceMonoRegularTypeface();

/** The embedded Space Mono Bold typeface, created once per process. */
juce::Typeface::Ptr getSpaceMonoBoldTypeface();

/** The embedded Inter typeface of an `InterWeight` (Medium, SemiBold, Bold for 1..3, else Regular). */
juce::Typeface::Ptr getInterTypeface (int weight);

/** A new Inter font of an `InterWeight` at the given height in logical pixels. */
juce::Font makeFont (int weight, float height);

/** A new Space Mono Regular font at the given height. */
juce::Font makeMonoFont (float height);
} // namespace ui_core
