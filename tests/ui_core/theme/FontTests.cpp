/*
 * Checks that the theme's font lookups return the expected embedded faces. Theme::getTypeface maps
 * a family and weight code to a face name and style. The Inter and Space Mono getters hand out
 * shared typeface objects, and the font factories keep the face they were built on.
 * Theme::makeTextStyle turns each named text token into a font height, a line height, tracking and
 * a case flag. Identity is checked by comparing raw typeface pointers, so a lookup that built a
 * new but equal typeface would fail these tests.
 */
#include "ui_core/theme/FontHelpers.h"
#include "ui_core/theme/Theme.h"

#include <gtest/gtest.h>

namespace
{
using namespace ui_core;

// Asserts rather than expects a non-null face, so the name and style reads are skipped when the
// lookup failed; `what` labels the case in the failure output.
void expectFace (const juce::Typeface::Ptr& typeface, const char* name, const char* style, const std::string& what)
{
    ASSERT_NE (typeface, nullptr) << what;
    EXPECT_EQ (typeface->getName(), name) << what;
    EXPECT_EQ (typeface->getStyle(), style) << what;
}

TEST (Fonts, TypefaceOfEveryFamilyAndWeight)
{
    struct Case
    {
        int family;
        int weight;
        const char* name;
        const char* style;
    };
    // Within family 0 only weight 0 gives Bold, weights 1 to 3 give Regular, and weight 4 gives
    // Inter Regular. Family 1 with weight 9, and families 2 and 7, also expect Inter Regular.
    const Case cases[] = {
        {0, 0, "Space Mono", "Bold"},    {0, 1, "Space Mono", "Regular"}, {0, 2, "Space Mono", "Regular"},
        {0, 3, "Space Mono", "Regular"}, {0, 4, "Inter", "Regular"},      {1, 0, "Nunito", "Bold"},
        {1, 1, "Nunito", "Medium"},      {1, 2, "Nunito", "Regular"},     {1, 3, "Nunito", "SemiBold"},
        {1, 9, "Inter", "Regular"},      {2, 0, "Inter", "Regular"},      {7, 0, "Inter", "Regular"},
    };

    for (const auto& c : cases)
    {
        // The ints are cast straight to the enums, so codes with no matching enumerator reach
        // getTypeface unchanged.
        const auto typeface =
            Theme::getTypeface (static_cast<FontFamily> (c.family), static_cast<FontWeight> (c.weight));
        expectFace (typeface, c.name, c.style, std::to_string (c.family) + "/" + std::to_string (c.weight));
    }
}

TEST (Fonts, InterWeightsAndSharedTypefaces)
{
    const char* const styles[] = {"Regular", "Medium", "SemiBold", "Bold"};
    for (int weight = 0; weight < 4; ++weight)
        expectFace (getInterTypeface (weight), "Inter", styles[weight], std::to_string (weight));

    // The out-of-range Inter codes -1 and 4 must return the very object the Regular getter
    // returns. Repeated calls must return the same pointer.
    EXPECT_EQ (getInterTypeface (-1).get(), getInterRegularTypeface().get());
    EXPECT_EQ (getInterTypeface (4).get(), getInterRegularTypeface().get());
    EXPECT_EQ (getInterRegularTypeface().get(), getInterRegularTypeface().get());
    EXPECT_EQ (Theme::getTypeface (FontFamily::nunito, FontWeight::bold).get(),
               Theme::getTypeface (FontFamily::nunito, FontWeight::bold).get());
    EXPECT_EQ (Theme::getTypeface (FontFamily::spaceMono, FontWeight::regular).get(),
               getSpaceMonoRegularTypeface().get());
    expectFace (getSpaceMonoBoldTypeface(), "Space Mono", "Bold", "mono bold");
}

TEST (Fonts, FactoriesKeepTheEmbeddedTypeface)
{
    // Inter code 3 is Bold, while FontWeight 3 of a token is SemiBold.
    const auto bold = makeFont (3, 11.0f);
    EXPECT_EQ (bold.getTypefacePtr().get(), getInterTypeface (interBold).get());
    EXPECT_FLOAT_EQ (bold.getHeight(), 11.0f);

    // withTracking keeps the face and stores the tracking value as the font's extra kerning
    // factor.
    const auto kerned = withTracking (makeFont (interMedium, 11.0f), 0.1f);
    EXPECT_EQ (kerned.getTypefacePtr().get(), getInterTypeface (interMedium).get());
    EXPECT_FLOAT_EQ (kerned.getExtraKerningFactor(), 0.1f);

    const auto mono = makeMonoFont (15.0f);
    EXPECT_EQ (mono.getTypefacePtr().get(), getSpaceMonoRegularTypeface().get());
    EXPECT_FLOAT_EQ (mono.getHeight(), 15.0f);
    EXPECT_GT (getStringWidth (mono, "0000"), 0.0f);
    // Exact equality holds only if each zero has the same advance and widths add with no kerning
    // between them.
    EXPECT_FLOAT_EQ (getStringWidth (mono, "0000"), 2.0f * getStringWidth (mono, "00"));

    // The fallback font is checked only for its height and for not being bold.
    const auto fallback = makeDefaultFont (14.0f);
    EXPECT_FLOAT_EQ (fallback.getHeight(), 14.0f);
    EXPECT_FALSE (fallback.isBold());
}

TEST (Fonts, TextStylesOfTheNamedTokens)
{
    struct Case
    {
        const char* what;
        const TextToken& token;
        float height;
        float lineHeight;
        juce::Typeface::Ptr typeface;
    };
    // Heading, button and body use a line height 1.5 times the font height (17.12 × 1.5 = 25.68;
    // 12.84 × 1.5 = 19.26). Label shares body's 19.26 at a larger height, so line height does not
    // follow from height alone. The 1e-4 tolerance allows for float rounding in the derived sizes.
    const Case cases[] = {
        {"heading", Theme::headingToken, 17.12f, 25.68f, Theme::getTypeface (FontFamily::nunito, FontWeight::semiBold)},
        {"button", Theme::buttonToken, 17.12f, 25.68f, Theme::getTypeface (FontFamily::nunito, FontWeight::semiBold)},
        {"input", Theme::inputToken, 16.05f, 23.54f, Theme::getTypeface (FontFamily::nunito, FontWeight::regular)},
        {"body", Theme::bodyToken, 12.84f, 19.26f, Theme::getTypeface (FontFamily::nunito, FontWeight::regular)},
        {"label", Theme::labelToken, 13.91f, 19.26f, Theme::getTypeface (FontFamily::nunito, FontWeight::medium)},
        {"mono", Theme::monoToken, 13.0f, 18.0f, getSpaceMonoRegularTypeface()},
    };

    for (const auto& c : cases)
    {
        const auto style = Theme::makeTextStyle (c.token);
        EXPECT_NEAR (style.font.getHeight(), c.height, 1.0e-4f) << c.what;
        EXPECT_NEAR (style.lineHeight, c.lineHeight, 1.0e-4f) << c.what;
        EXPECT_EQ (style.font.getTypefacePtr().get(), c.typeface.get()) << c.what;
        // The token's tracking must appear twice: as the font's kerning factor and in the style's
        // own tracking field.
        EXPECT_EQ (style.font.getExtraKerningFactor(), c.token.tracking) << c.what;
        EXPECT_EQ (style.tracking, c.token.tracking) << c.what;
        EXPECT_EQ (style.uppercase, c.token.uppercase) << c.what;
    }
}
} // namespace
