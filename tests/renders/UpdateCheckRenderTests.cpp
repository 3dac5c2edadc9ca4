/*
 * Renders the update-check card over a patch of grid-lined backdrop in several states at 1x and
 * 2x, saving each image and checking the card stays inside the patch. `openCard` lays out the card
 * in its checking state, lets a filler apply a reply, message or title, and can lay out again so
 * the card fits its new content. Another test fills the card with unbroken words far wider than
 * itself. It then scans the card's right margin in the rendered image for any pixel that differs
 * from the card's fill.
 */
#include "RenderSupport.h"

#include "editor/update/UpdateCheckOverlay.h"
#include "update/LongChangeListReply.h"
#include "ui_core/theme/Theme.h"

#include <cmath>
#include <cstdlib>

namespace
{
/** A patch of editor behind the card's holder, so the card is seen as it sits over the plot. */
class EditorPatch : public juce::Component
{
public:
    EditorPatch()
    {
        // The overlay covers the whole patch (see `resized`), so the card is placed within the 480
        // x 420 area.
        addAndMakeVisible (overlay);
        setSize (480, 420);
    }

    void resized() override { overlay.setBounds (getLocalBounds()); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (ui_core::Theme::colours()[13]);
        g.setColour (ui_core::Theme::colours()[7].withAlpha (0.5f));
        // Grid lines every 40 px make the card's edges and any overflow visible against the
        // backdrop.
        for (int x = 0; x < getWidth(); x += 40)
            g.drawVerticalLine (x, 0.0f, static_cast<float> (getHeight()));
    }

    UpdateCheckOverlay overlay;
};

/** Opens the card in its checking state over the patch, then fills it as a reply would. */
void openCard (EditorPatch& patch, const std::function<void (UpdateCheckDialog&)>& fill, bool recentre)
{
    auto& card = patch.overlay.getDialog();
    card.setTitle ("Update Check");
    card.setMessage ("Checking for updates...");
    // The first layout places the card as it stands while checking, before any filler changes its
    // content.
    patch.overlay.resized();

    if (fill)
        fill (card);
    // Without this second layout the card keeps its checking-state bounds even though its content
    // has changed.
    if (recentre)
        patch.overlay.resized();
}

void renderCard (const juce::String& name, const std::function<void (UpdateCheckDialog&)>& fill, bool recentre)
{
    EditorPatch patch;
    auto& card = patch.overlay.getDialog();
    openCard (patch, fill, recentre);

    // A zero height or bounds leaving the patch fail with the case name. Images are saved as, for
    // example, "update_long_word_2x".
    EXPECT_GT (card.getHeight(), 0) << name;
    EXPECT_TRUE (patch.getLocalBounds().contains (card.getBounds())) << name;
    for (const auto scale : {1.0f, 2.0f})
        tz_test::saveRender (tz_test::renderComponent (patch, scale),
                             "update_" + name + "_" + juce::String (static_cast<int> (scale)) + "x");
}

/** A word with no break in it, `length` characters long. */
juce::String longWord (int length)
{
    // The repeated piece is 17 characters long. For length 300, 300 / 17 + 1 = 18 copies give 306
    // characters, cut to 300.
    return juce::String::repeatedString ("PhosphorGlowTrace", length / 17 + 1).substring (0, length);
}

/** A reply with a newer version whose change lines hold words far wider than the card: one alone, one after
    other words, one between others. */
juce::String longWordReply()
{
    // The three long words are 300, 120 and 60 characters: one line on its own, one at the end of
    // a line and one in the middle of a line.
    return R"({"version":"1.2.0","downloadWindows":"https://dl.quillmere.example/tz-1.2.0.exe","changes":[")" +
           longWord (300) + R"(","Faster fits on )" + longWord (120) + R"(","The )" + longWord (60) +
           R"( no longer stalls","Sharper phosphor glow at 200 % scale"]})";
}
} // namespace

TEST (UpdateCheckRenders, LongWordsStayInsideTheCard)
{
    const struct
    {
        const char* what;
        std::function<void (UpdateCheckDialog&)> fill;
    } cases[] = {
        {"change lines",
         [] (UpdateCheckDialog& card) { card.showOutcome (decideUpdateCheckOutcome (200, longWordReply(), "1.1.6")); }},
        {"message", [] (UpdateCheckDialog& card) { card.setMessage ("Latest: " + longWord (300)); }},
        {"title", [] (UpdateCheckDialog& card) { card.setTitle (longWord (300)); }},
    };

    // The card's right margin (24 px, less its outline and a pixel for the last glyph's edge) shows nothing but
    // the card's fill, between the rounded corners.
    constexpr int margin = 24;
    const auto fill = ui_core::Theme::colours()[1];
    // Rows within the rounded corners are left out of the scanned strip, since the corners show
    // the backdrop instead of the fill.
    const auto corner = static_cast<int> (std::ceil (ui_core::Theme::radii()[7]));

    for (const auto& c : cases)
    {
        EditorPatch patch;
        openCard (patch, c.fill, true);
        const auto card = patch.overlay.getDialog().getBounds();
        // The strip spans x from right − 23 to right − 2. For a card whose right edge is 400, that
        // is columns 377 to 397.
        const auto strip = juce::Rectangle<int>::leftTopRightBottom (card.getRight() - margin + 1, card.getY() + corner,
                                                                     card.getRight() - 2, card.getBottom() - corner);
        ASSERT_TRUE (patch.getLocalBounds().contains (card)) << c.what;

        for (const auto scale : {1.0f, 2.0f})
        {
            const auto image = tz_test::renderComponent (patch, scale);
            // Scaled, then rounded outward, so the strip covers at least the same area at 2x.
            const auto area = (strip.toFloat() * scale).getSmallestIntegerContainer();
            int stray = 0;
            juce::Point<int> first;

            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                {
                    const auto pixel = image.getPixelAt (x, y);
                    // Sums the differences of the red, green and blue channels and ignores alpha.
                    // A total above 6 counts as a stray pixel, which leaves room for slight
                    // rounding in the fill.
                    const auto off = std::abs (pixel.getRed() - fill.getRed()) +
                                     std::abs (pixel.getGreen() - fill.getGreen()) +
                                     std::abs (pixel.getBlue() - fill.getBlue());
                    // Every stray pixel is counted, but only the first one's position is kept for
                    // the failure message.
                    if (off > 6 && stray++ == 0)
                        first = {x, y};
                }

            EXPECT_EQ (stray, 0) << c.what << " at " << scale << "x: first at " << first.toString() << " in the margin "
                                 << area.toString();
        }
    }
}

TEST (UpdateCheckRenders, CardStates)
{
    // The checking state needs no filler, and the first layout already fits it.
    renderCard ("checking", {}, false);

    renderCard (
        "up_to_date",
        [] (UpdateCheckDialog& card)
        { card.showOutcome (decideUpdateCheckOutcome (200, R"({"version":"1.1.6"})", "1.1.6")); },
        true);

    renderCard (
        "update_available",
        [] (UpdateCheckDialog& card)
        {
            card.showOutcome (decideUpdateCheckOutcome (
                200,
                R"({"version":"1.2.0","downloadWindows":"https://dl.quillmere.example/tz-1.2.0.exe",)"
                R"("changes":["Faster fits on long captures","Sharper phosphor glow at 200 % scale",)"
                R"("The ODR estimator no longer stalls on silent sidechains when the capture holds)"
                R"( nothing but zeros"]})",
                "1.1.6"));
        },
        true);

    renderCard (
        "long_list",
        [] (UpdateCheckDialog& card)
        {
            card.showOutcome (decideUpdateCheckOutcome (
                200, tz_test::longChangeListReply ("https://dl.quillmere.example/tz-1.2.0.exe"), "1.1.6"));
        },
        true);

    renderCard (
        "long_word",
        [] (UpdateCheckDialog& card) { card.showOutcome (decideUpdateCheckOutcome (200, longWordReply(), "1.1.6")); },
        true);

    renderCard (
        "no_connection", [] (UpdateCheckDialog& card) { card.showOutcome (decideUpdateCheckOutcome (0, {}, "1.1.6")); },
        false);
}
