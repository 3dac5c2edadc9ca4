/*
 * Loads the embedded font files into typefaces and maps weight codes and text tokens onto them.
 * Each typeface is created the first time its getter runs and is then held in a function-local
 * static for the rest of the process. Theme::getTypeface chooses among Space Mono, Nunito and
 * Inter by family and weight. makeTextStyle turns a TextToken into a finished style: it looks up
 * the typeface, scales Nunito sizes, builds the font through FontHelpers and applies the token's
 * tracking.
 */
#include "ui_core/theme/Theme.h"
#include "ui_core/theme/FontHelpers.h"

#include <BinaryData.h>

namespace ui_core
{
namespace
{
// Nothing here checks the result; makeFontFromTypeface substitutes the default font for a null
// pointer.
juce::Typeface::Ptr createEmbeddedTypeface (const char* data, int size)
{
    return juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size));
}

// Nunito tokens are drawn 7% larger than their nominal size and line height.
constexpr float nunitoScale = 1.07f;
} // namespace

juce::Typeface::Ptr getInterRegularTypeface()
{
    // The static is initialised once, on the first call, and the language makes that
    // initialisation thread-safe; every later call returns the same typeface.
    static const auto typeface =
        createEmbeddedTypeface (BinaryData::InterRegular_ttf, BinaryData::InterRegular_ttfSize);
    return typeface;
}

juce::Typeface::Ptr getSpaceMonoRegularTypeface()
{
    static const auto typeface =
        createEmbeddedTypeface (BinaryData::SpaceMonoRegular_ttf, BinaryData::SpaceMonoRegular_ttfSize);
    return typeface;
}

juce::Typeface::Ptr getSpaceMonoBoldTypeface()
{
    static const auto typeface =
        createEmbeddedTypeface (BinaryData::SpaceMonoBold_ttf, BinaryData::SpaceMonoBold_ttfSize);
    return typeface;
}

juce::Typeface::Ptr getInterTypeface (int weight)
{
    switch (weight)
    {
        // Each case keeps its own static, so a weight's font data is loaded only when that weight
        // is first requested.
        case interMedium:
        {
            static const auto typeface =
                createEmbeddedTypeface (BinaryData::InterMedium_ttf, BinaryData::InterMedium_ttfSize);
            return typeface;
        }
        case interSemiBold:
        {
            static const auto typeface =
                createEmbeddedTypeface (BinaryData::InterSemiBold_ttf, BinaryData::InterSemiBold_ttfSize);
            return typeface;
        }
        case interBold:
        {
            static const auto typeface =
                createEmbeddedTypeface (BinaryData::InterBold_ttf, BinaryData::InterBold_ttfSize);
            return typeface;
        }
        default:
            // Regular and any unknown weight code share the single Regular typeface.
            return getInterRegularTypeface();
    }
}

juce::Font makeFont (int weight, float height)
{
    return makeFontFromTypeface (getInterTypeface (weight), height);
}

juce::Font makeMonoFont (float height)
{
    return makeFontFromTypeface (getSpaceMonoRegularTypeface(), height);
}

namespace Theme
{
juce::Typeface::Ptr getTypeface (FontFamily family, FontWeight weight)
{
    if (family == FontFamily::spaceMono)
    {
        // Space Mono has only Regular and Bold faces, so Medium and SemiBold use Regular.
        switch (weight)
        {
            case FontWeight::bold:
                return getSpaceMonoBoldTypeface();
            case FontWeight::medium:
            case FontWeight::regular:
            case FontWeight::semiBold:
                return getSpaceMonoRegularTypeface();
        }
    }
    else if (family == FontFamily::nunito)
    {
        switch (weight)
        {
            case FontWeight::bold:
            {
                static const auto typeface =
                    createEmbeddedTypeface (BinaryData::NunitoBold_ttf, BinaryData::NunitoBold_ttfSize);
                return typeface;
            }
            case FontWeight::medium:
            {
                static const auto typeface =
                    createEmbeddedTypeface (BinaryData::NunitoMedium_ttf, BinaryData::NunitoMedium_ttfSize);
                return typeface;
            }
            case FontWeight::regular:
            {
                static const auto typeface =
                    createEmbeddedTypeface (BinaryData::NunitoRegular_ttf, BinaryData::NunitoRegular_ttfSize);
                return typeface;
            }
            case FontWeight::semiBold:
            {
                static const auto typeface =
                    createEmbeddedTypeface (BinaryData::NunitoSemiBold_ttf, BinaryData::NunitoSemiBold_ttfSize);
                return typeface;
            }
        }
    }

    // Reached for any other family, and for a weight value outside the four enumerators, because
    // neither switch has a default.
    return getInterRegularTypeface();
}

TextStyle makeTextStyle (const TextToken& token)
{
    // Example: headingToken (Nunito, size 16, line height 24) gives a 17.12 px font and a 25.68
    // line height, while Space Mono tokens keep their sizes. Tracking is left unscaled because a
    // kerning factor is already a fraction of the font height.
    const auto scale = token.family == FontFamily::nunito ? nunitoScale : 1.0f;
    const auto font = makeFontFromTypeface (getTypeface (token.family, token.weight), scale * token.size);
    return {withTracking (font, token.tracking), scale * token.lineHeight, token.tracking, token.uppercase};
}
} // namespace Theme
} // namespace ui_core
