/*
 * Renders a reference sheet of the theme (palette, shade ramps and text styles) for contrast modes
 * 1 to 3 at 1x and 2x, and saves each image. It also checks that sampled palette swatches hold
 * their exact palette colour. The layout comes from the constants through `paletteRows`, `rampTop`
 * and `textTop`. `ThemeSheet` sizes itself from the same chain. `paletteSwatch` is used both to
 * draw swatches and to find the pixels to check, so drawing and checking agree.
 */
#include "RenderSupport.h"

#include "ui_core/theme/FontHelpers.h"
#include "ui_core/theme/Theme.h"

namespace
{
using namespace ui_core;

constexpr int sheetWidth = 760;
constexpr int margin = 16;
constexpr int swatchWidth = 38;
constexpr int swatchHeight = 26;
constexpr int paletteColumns = 18;
constexpr int paletteTop = 40;
constexpr int rampRowHeight = 30;
constexpr int rampLabelWidth = 48;

int paletteRows()
{
    // Ceiling division: a palette of 75 colours in 18 columns gives (75 + 17) / 18 = 5 rows.
    return (static_cast<int> (Theme::colours().size()) + paletteColumns - 1) / paletteColumns;
}

int rampTop()
{
    // Each palette row is a swatch plus 16 px for its index caption, and 28 px more makes room for
    // the "Ramps" title drawn 22 px above. With 5 rows: 40 + 5 * 42 + 28 = 278.
    return paletteTop + paletteRows() * (swatchHeight + 16) + 28;
}

int textTop()
{
    // Seven ramp rows (primary, secondary, and neutral for roles 0 to 4), then 28 px for the "Text
    // styles" title above the samples.
    return rampTop() + 7 * rampRowHeight + 28;
}

// Where palette entry i is drawn, in logical pixels.
juce::Rectangle<int> paletteSwatch (int index)
{
    // Columns are 2 px apart and rows leave 16 px for the caption. Index 25 is column 7, row 1: x
    // = 16 + 7 * 40 = 296, y = 40 + 42 = 82.
    return {margin + (index % paletteColumns) * (swatchWidth + 2),
            paletteTop + (index / paletteColumns) * (swatchHeight + 16), swatchWidth, swatchHeight};
}

// One sheet with the palette, the three ramps (neutral with each role) and the text styles of the theme.
class ThemeSheet : public juce::Component
{
public:
    explicit ThemeSheet (juce::String titleText) : title (std::move (titleText))
    {
        // The height is `textTop` plus 372 px for the text samples and font lines drawn below it.
        setSize (sheetWidth, textTop() + 372);
    }

    void paint (juce::Graphics& g) override
    {
        const auto& surfaces = Theme::surfaceColours();
        const auto& palette = Theme::colours();
        const auto textColour = palette[8];
        const auto captionFont = makeFont (interRegular, 10.0f);

        // The background is drawn first, so the frames, swatches and text painted after it all
        // show.
        g.fillAll (surfaces[0]);
        g.setColour (textColour);
        g.setFont (Theme::makeTextStyle (Theme::headingToken).font);
        g.drawText (title, margin, 8, getWidth() - 2 * margin, 24, juce::Justification::centredLeft);

        g.setFont (captionFont);
        // Each swatch is framed, filled, then captioned with its index in a 14 px band inside the
        // 16 px gap below it.
        for (int i = 0; i < static_cast<int> (palette.size()); ++i)
        {
            const auto r = paletteSwatch (i);
            drawSwatchFrame (g, r);
            g.setColour (palette[static_cast<size_t> (i)]);
            g.fillRect (r);
            g.setColour (textColour);
            g.drawText (juce::String (i), r.getX(), r.getBottom(), r.getWidth(), 14, juce::Justification::centred);
        }

        drawSectionTitle (g, "Ramps", rampTop() - 22);
        // Rows 0 and 1 are the primary and secondary ramps with 11 steps each; the neutral ramps
        // follow with 10 steps.
        drawRamp (g, "P", 0, 11, [] (unsigned int s) { return Theme::primaryShade (s); });
        drawRamp (g, "S", 1, 11, [] (unsigned int s) { return Theme::secondaryShade (s); });
        // Roles 0 to 4 fill rows 2 to 6, which matches the seven rows `textTop` reserves.
        for (std::uint8_t role = 0; role <= 4; ++role)
            drawRamp (g, "N/" + juce::String (role), 2 + role, 10,
                      [role] (unsigned int s) { return Theme::neutralShade (s, role); });

        drawSectionTitle (g, "Text styles", textTop() - 22);
        struct Sample
        {
            const char* name;
            const TextToken& token;
        };
        const Sample samples[] = {{"heading", Theme::headingToken}, {"button", Theme::buttonToken},
                                  {"input", Theme::inputToken},     {"body", Theme::bodyToken},
                                  {"label", Theme::labelToken},     {"mono", Theme::monoToken}};
        // Each style row is as tall as its own rounded line height, with 6 px between rows, so
        // larger styles push later rows down.
        auto y = textTop();
        for (const auto& sample : samples)
        {
            const auto style = Theme::makeTextStyle (sample.token);
            const auto lineHeight = juce::roundToInt (style.lineHeight);
            g.setColour (palette[11]);
            g.setFont (captionFont);
            g.drawText (sample.name, margin, y, 60, lineHeight, juce::Justification::centredLeft);
            // The half-transparent outline marks the line-height box, so the sample text can be
            // seen against the height the style claims.
            g.setColour (palette[12].withAlpha (0.5f));
            g.drawRect (margin + 64, y, getWidth() - 2 * margin - 64, lineHeight);
            g.setColour (textColour);
            g.setFont (style.font);
            g.drawText ("The quick brown fox jumps over the lazy dog 0123456789", margin + 70, y,
                        getWidth() - 2 * margin - 76, lineHeight, juce::Justification::centredLeft);
            y += lineHeight + 6;
        }

        const char* const interNames[] = {"Inter Regular", "Inter Medium", "Inter SemiBold", "Inter Bold"};
        // The same integer picks the printed name and the weight passed to `makeFont`.
        for (int weight = 0; weight < 4; ++weight)
        {
            g.setFont (makeFont (weight, 14.0f));
            g.drawText (juce::String (interNames[weight]) + " 14  -12.5 dB  440 Hz", margin + 70, y, 400, 20,
                        juce::Justification::centredLeft);
            y += 22;
        }
        g.setFont (withTracking (makeFont (interMedium, 11.0f), 0.1f));
        g.drawText ("INTER MEDIUM 11 TRACKED LABEL", margin + 70, y, 400, 18, juce::Justification::centredLeft);
        y += 22;
        g.setFont (makeMonoFont (15.0f));
        g.drawText ("Space Mono 15  1.000  -0.250", margin + 70, y, 400, 20, juce::Justification::centredLeft);
        y += 22;
        g.setFont (makeFontFromTypeface (getSpaceMonoBoldTypeface(), 15.0f));
        g.drawText ("Space Mono Bold 15  0123456789", margin + 70, y, 400, 20, juce::Justification::centredLeft);
        y += 22;
        g.setFont (makeDefaultFont (14.0f));
        g.drawText ("Default typeface 14 (unthemed widgets)", margin + 70, y, 400, 20,
                    juce::Justification::centredLeft);
    }

private:
    // A fixed mid-grey frame just outside a swatch, so that colours equal to the background stay visible.
    static void drawSwatchFrame (juce::Graphics& g, juce::Rectangle<int> swatch)
    {
        g.setColour (juce::Colour (0xff808080));
        g.drawRect (swatch.expanded (1), 1);
    }

    void drawSectionTitle (juce::Graphics& g, const juce::String& text, int y) const
    {
        g.setColour (Theme::colours()[11]);
        g.setFont (Theme::makeTextStyle (Theme::labelToken).font);
        g.drawText (text.toUpperCase(), margin, y, 200, 18, juce::Justification::centredLeft);
    }

    template <typename ShadeFunction>
    void drawRamp (juce::Graphics& g, const juce::String& label, int row, unsigned int steps, ShadeFunction shade) const
    {
        // Step k starts at 16 + 48 + k * 46 and is 44 px wide, leaving 2 px gaps. The last primary
        // step (10) starts at 524 and ends at 568, inside the 760 px sheet.
        const auto y = rampTop() + row * rampRowHeight;
        g.setColour (Theme::colours()[8]);
        g.setFont (makeFont (interSemiBold, 12.0f));
        g.drawText (label, margin, y, rampLabelWidth - 6, swatchHeight, juce::Justification::centredRight);
        for (unsigned int step = 0; step < steps; ++step)
        {
            const juce::Rectangle<int> r (margin + rampLabelWidth + static_cast<int> (step) * (swatchWidth + 8), y,
                                          swatchWidth + 6, swatchHeight);
            drawSwatchFrame (g, r);
            g.setColour (shade (step));
            g.fillRect (r);
        }
    }

    juce::String title;
};

void setContrast (int contrastMode)
{
    // Each mode starts from default settings with system high contrast off, so `contrastMode`
    // alone sets the contrast of the sheet.
    const ThemeSettings defaults;
    setThemeSettings (themeSettings, defaults.primaryHue, defaults.secondaryHue, 1.0f, 1.0f, true,
                      defaults.glowIntensity, true);
    setSystemHighContrast (themeSettings, false);
    setContrastMode (themeSettings, contrastMode);
}

void expectSwatch (const juce::Image& image, float scale, int index)
{
    // Samples the swatch centre, away from its frame and edge smoothing. Index 0 at (16, 40, 38,
    // 26) has centre (35, 53), which is read at (70, 106) at 2x. The full ARGB must match exactly.
    const auto centre = paletteSwatch (index).toFloat().getCentre() * scale;
    const auto pixel = image.getPixelAt (juce::roundToInt (centre.x), juce::roundToInt (centre.y));
    EXPECT_EQ (pixel.getARGB(), Theme::colours()[static_cast<size_t> (index)].getARGB()) << index << " @" << scale;
}

TEST (ThemeRender, PaletteRampsAndTextStyles)
{
    struct Sheet
    {
        int contrastMode;
        const char* name;
        const char* title;
    };
    // Each sheet is saved under its name plus the scale, such as "theme_high_x2".
    const Sheet sheets[] = {{1, "theme_standard", "Theme - Standard contrast"},
                            {2, "theme_medium", "Theme - Medium contrast"},
                            {3, "theme_high", "Theme - High contrast"}};

    for (const auto& sheet : sheets)
    {
        setContrast (sheet.contrastMode);
        ThemeSheet component (sheet.title);
        for (const auto scale : {1.0f, 2.0f})
        {
            const auto image = tz_test::renderComponent (component, scale);
            // The width check confirms the render honoured the scale. The sampled indices below
            // need a palette of at least 71 colours.
            ASSERT_EQ (image.getWidth(), juce::roundToInt (sheetWidth * scale));
            for (const auto index : {0, 7, 25, 41, 70})
                expectSwatch (image, scale, index);
            tz_test::saveRender (image, juce::String (sheet.name) + "_x" + juce::String (juce::roundToInt (scale)));
        }
    }
    // Leaves the shared theme settings in mode 0 with system high contrast off for later tests.
    setContrast (0);
}
} // namespace
