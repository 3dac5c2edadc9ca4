/*
 * Renders the artist-name dialog in two modes and the logo menu with one entry hovered, and saves
 * each image at scales 1 and 2. The dialog tests run under TempHomeTest. They open the dialog over
 * an OverlayHost backdrop shown in a desktop window, then pump messages before rendering so the
 * overlay can settle.
 */
#include "MessagePump.h"
#include "RenderSupport.h"

#include "TempHome.h"
#include "../ui_core/text/UiTextTestSupport.h"

#include "editor/overlays/ArtistNameDialogOverlay.h"
#include "editor/overlays/MenuPanel.h"
#include "engine/files/ArtistSettingsStore.h"
#include "ui_core/text/OverlayHost.h"
#include "ui_core/theme/Theme.h"

namespace
{
constexpr float renderScales[] = {1.0f, 2.0f};

/** A stand-in for the editor: the plot's dark background under the overlays. */
class DialogBackdrop : public juce::Component, public ui_core::OverlayHost
{
public:
    DialogBackdrop (int width, int height) { setSize (width, height); }

    void paint (juce::Graphics& g) override { g.fillAll (ui_core::Theme::colours()[13]); }
};

// Each render is saved under the name plus "_1x" or "_2x", with the scale cast to int.
void renderAtBothScales (juce::Component& component, const juce::String& name)
{
    for (const auto scale : renderScales)
        tz_test::saveRender (tz_test::renderComponent (component, scale),
                             name + "_" + juce::String (static_cast<int> (scale)) + "x");
}

class DialogRenders : public tz_test::TempHomeTest
{
};
} // namespace

TEST_F (DialogRenders, ArtistNameDialogFromTheMenu)
{
    // Stores an artist name first, so the menu variant opens with a name already set, while the
    // saving variant below does not set one.
    setArtistName ("Quillmere Artist");
    DialogBackdrop backdrop (460, 260);
    tz_test::ScopedDesktopWindow window (backdrop);
    // The returned overlay is held in a local until the test ends, so the dialog stays open
    // through both renders; false here pairs with the menu variant and true with the saving one.
    auto overlay = openArtistNameDialog (backdrop, false, {});
    tz_test::pumpFor (20);
    renderAtBothScales (backdrop, "dialog_artist_name_menu");
}

TEST_F (DialogRenders, ArtistNameDialogForSaving)
{
    DialogBackdrop backdrop (460, 260);
    tz_test::ScopedDesktopWindow window (backdrop);
    auto overlay = openArtistNameDialog (backdrop, true, {});
    tz_test::pumpFor (20);
    renderAtBothScales (backdrop, "dialog_artist_name_saving");
}

TEST_F (DialogRenders, LogoMenuWithTheSecondEntryHovered)
{
    DialogBackdrop backdrop (210, 152);
    MenuPanel menu;
    backdrop.addAndMakeVisible (menu);
    menu.setTopLeftPosition (20, 20);

    // If no child has that ID, the menu renders with no hovered entry instead of failing.
    if (auto* button = dynamic_cast<juce::Button*> (menu.findChildWithID ("logoMenuTheme")))
        button->setState (juce::Button::buttonOver);

    renderAtBothScales (backdrop, "dialog_logo_menu");
}
