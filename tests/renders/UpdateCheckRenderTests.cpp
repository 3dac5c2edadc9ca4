#include "RenderSupport.h"

#include "editor/update/UpdateCheckOverlay.h"
#include "update/LongChangeListReply.h"
#include "ui_core/theme/Theme.h"

namespace
{
/** A patch of editor behind the card's holder, so the card is seen as it sits over the plot. */
class EditorPatch : public juce::Component
{
public:
    EditorPatch()
    {
        addAndMakeVisible (overlay);
        setSize (480, 420);
    }

    void resized() override { overlay.setBounds (getLocalBounds()); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (ui_core::Theme::colours()[13]);
        g.setColour (ui_core::Theme::colours()[7].withAlpha (0.5f));
        for (int x = 0; x < getWidth(); x += 40)
            g.drawVerticalLine (x, 0.0f, static_cast<float> (getHeight()));
    }

    UpdateCheckOverlay overlay;
};

void renderCard (const juce::String& name, const std::function<void (UpdateCheckDialog&)>& fill, bool recentre)
{
    EditorPatch patch;
    auto& card = patch.overlay.getDialog();
    card.setTitle ("Update Check");
    card.setMessage ("Checking for updates...");
    patch.overlay.resized();

    if (fill)
        fill (card);
    if (recentre)
        patch.overlay.resized();

    EXPECT_GT (card.getHeight(), 0) << name;
    EXPECT_TRUE (patch.getLocalBounds().contains (card.getBounds())) << name;
    for (const auto scale : {1.0f, 2.0f})
        tz_test::saveRender (tz_test::renderComponent (patch, scale),
                             "update_" + name + "_" + juce::String (static_cast<int> (scale)) + "x");
}
} // namespace

TEST (UpdateCheckRenders, CardStates)
{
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
        "no_connection", [] (UpdateCheckDialog& card) { card.showOutcome (decideUpdateCheckOutcome (0, {}, "1.1.6")); },
        false);
}
