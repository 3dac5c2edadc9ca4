/*
 * Opens the full editor on a test processor fed with signal and renders it in several scenes.
 * These are a live sine, live noise, a time view and a frozen curve at three contrast levels; a
 * frozen fit with the artist dialog in both modes; and the logo and plot menus. Each render is
 * saved at scales 1 and 2 and checked with a pixel rule. Plot scenes need more than eight colours
 * along the plot's middle row, and dialog scenes need most sampled pixels under the card to
 * change. TearDown resets the global contrast mode after each test.
 */
#include "EditorTestSupport.h"
#include "plugin/ParameterIds.h"
#include "MessagePump.h"
#include "RenderSupport.h"
#include "TempHome.h"

#include "engine/files/ArtistSettingsStore.h"
#include "ui_core/theme/ThemeSettings.h"

#include <set>

namespace
{
using Access = PluginProcessorEditorTestAccess;

enum class Scene
{
    liveSine,
    liveNoise,
    timeView,
    frozenCurve
};

class EditorRenders : public tz_test::TempHomeTest
{
protected:
    void TearDown() override
    {
        ui_core::setContrastMode (ui_core::themeSettings, 0);
        tz_test::TempHomeTest::TearDown();
    }
};

// Opens an editor on a fed processor, brings it into the scene and renders it at scales 1 and 2.
void renderScene (Scene scene, const juce::String& name)
{
    auto processor = tz_test::makeEditorTestProcessor();

    // Only the noise scene uses noise; every other scene gets the same sine.
    if (scene == Scene::liveNoise)
        tz_test::feedNoiseThroughTanh (*processor, 131072);
    else
        tz_test::feedSineThroughTanh (*processor, 0, 131072);

    // The time view scene sets the visualization mode parameter to 1 before the editor is built.
    if (scene == Scene::timeView)
        tz_test::setPlainParameter (*processor, param_ids::visualizationMode, 1.0f);

    PluginProcessorEditor editor (*processor);
    editor.timerCallback();

    if (scene == Scene::frozenCurve)
    {
        // Freezes without a fit, writes a fixed device curve into the processor's transfer
        // function and pushes it to the plot, so this scene shows known bins rather than an
        // estimate.
        Access::freezeWithoutFit (editor);
        processor->writeSmoothedBinsToTransferFunction (tz_test::deviceCurveBins());
        editor.pushTransferFunctionToVisualizer();
    }

    for (const auto scale : {1.0f, 2.0f})
    {
        const auto image = tz_test::renderComponent (editor, scale);
        tz_test::saveRender (image, name + (scale == 1.0f ? "_1x" : "_2x"));

        // Something is drawn across the middle of the plot, not just its background.
        std::set<juce::uint32> colours;
        // The plot's bounds are scaled into image pixels and the row at their centre is scanned;
        // more than eight distinct ARGB values are required along it.
        const auto plot = Access::visualizer (editor).getBounds().toFloat() * scale;
        const auto y = juce::roundToInt (plot.getCentreY());
        for (int x = juce::roundToInt (plot.getX()); x < juce::roundToInt (plot.getRight()); ++x)
            colours.insert (image.getPixelAt (x, y).getARGB());
        EXPECT_GT (colours.size(), 8u) << name;
    }
}
} // namespace

// Builds 3 levels times 4 scenes, 12 editors in all, each rendered at two scales.
TEST_F (EditorRenders, LiveSineLiveNoiseTimeViewAndFrozenCurveAtThreeContrastLevels)
{
    const std::pair<int, const char*> levels[] = {{1, "standard"}, {2, "medium"}, {3, "high"}};
    const std::pair<Scene, const char*> scenes[] = {{Scene::liveSine, "live_sine"},
                                                    {Scene::liveNoise, "live_noise"},
                                                    {Scene::timeView, "time_view"},
                                                    {Scene::frozenCurve, "frozen_curve"}};

    for (const auto& [mode, level] : levels)
    {
        // The editor reads the theme file when it opens.
        ui_core::setContrastMode (ui_core::themeSettings, mode);
        ui_core::saveThemeSettings (ui_core::themeSettings);

        for (const auto& [scene, sceneName] : scenes)
            renderScene (scene, juce::String ("editor_") + sceneName + "_" + level);
    }
}

TEST_F (EditorRenders, FrozenFitAndTheArtistDialogInBothModesOverTheEditor)
{
    setArtistName ("Ada Lovelace");
    auto processor = tz_test::makeEditorTestProcessor();
    tz_test::feedSineThroughTanh (*processor, 0, 131072);
    PluginProcessorEditor editor (*processor);
    editor.timerCallback();

    // Frozen through the button's own path, with the estimator's real fit on the plot.
    Access::freeze (editor);
    // Pumps messages until the fit is ready, with a limit of 60000, pumps briefly again, and
    // requires 16384 plot points before any render.
    ASSERT_TRUE (tz_test::pumpUntil ([&] { return Access::isFitReady (editor); }, 60000));
    tz_test::pumpFor (20);
    ASSERT_EQ (Access::visualizer (editor).getXYPoints().size(), 16384u);

    const std::pair<int, const char*> scenes[] = {
        {0, "editor_frozen_fit"}, {1, "editor_artist_dialog_for_saving"}, {2, "editor_artist_dialog_from_menu"}};
    // Scene 0 renders first and fills one slot per scale, so scenes 1 and 2 compare against it; 0
    // must stay first in scenes.
    juce::Image withoutCard[2];

    for (const auto& [scene, name] : scenes)
    {
        if (scene > 0)
            editor.showArtistNameDialog (scene == 1);

        for (const auto scale : {1.0f, 2.0f})
        {
            const auto image = tz_test::renderComponent (editor, scale);
            tz_test::saveRender (image, juce::String (name) + (scale == 1.0f ? "_1x" : "_2x"));
            if (scene == 0)
                withoutCard[scale == 1.0f ? 0 : 1] = image;

            // Over the card most pixels differ from the editor without it; without a card the plot is drawn.
            if (scene > 0)
            {
                auto& dialog = Access::artistNameOverlay (editor)->getDialog();
                // The dialog's bounds are mapped into editor coordinates and scaled, and every
                // fourth pixel in each direction is sampled. For example, a 320 by 160 card at 1x
                // gives 80 by 40 = 3200 samples, and more than 1600 must differ.
                const auto card =
                    (editor.getLocalArea (&dialog, dialog.getLocalBounds()).toFloat() * scale).toNearestInt();
                const auto& before = withoutCard[scale == 1.0f ? 0 : 1];
                int changed = 0;
                for (int y = card.getY(); y < card.getBottom(); y += 4)
                    for (int x = card.getX(); x < card.getRight(); x += 4)
                        changed += image.getPixelAt (x, y) != before.getPixelAt (x, y) ? 1 : 0;
                EXPECT_GT (changed, (card.getWidth() / 4) * (card.getHeight() / 4) / 2) << name;
            }
            else
            {
                std::set<juce::uint32> colours;
                const auto plot = Access::visualizer (editor).getBounds().toFloat() * scale;
                const auto y = juce::roundToInt (plot.getCentreY());
                for (int x = juce::roundToInt (plot.getX()); x < juce::roundToInt (plot.getRight()); ++x)
                    colours.insert (image.getPixelAt (x, y).getARGB());
                EXPECT_GT (colours.size(), 8u) << name;
            }
        }
    }

    // The dialog is dismissed and messages pumped so the overlay closes before the editor is
    // destroyed.
    editor.dismissArtistNameDialog();
    tz_test::pumpFor (20);
}

// The logo menu is rendered as part of the editor, while the plot menu is found as its own desktop
// window.
TEST_F (EditorRenders, OpenLogoMenuAndPlotMenu)
{
    auto processor = tz_test::makeEditorTestProcessor();
    tz_test::feedSineThroughTanh (*processor, 0, 131072);
    PluginProcessorEditor editor (*processor);
    editor.timerCallback();

    editor.showLogoMenu();
    ASSERT_NE (Access::logoMenu (editor), nullptr);
    for (const auto scale : {1.0f, 2.0f})
        tz_test::saveRender (tz_test::renderComponent (editor, scale),
                             juce::String ("editor_logo_menu") + (scale == 1.0f ? "_1x" : "_2x"));

    // The plot menu is a window of its own: shown next to the editor on the desktop, rendered by itself.
    editor.setTopLeftPosition (0, 0);
    // Putting the editor on the desktop gives it a screen position, and the mouse is placed at
    // (300, 200) inside it before the context menu opens.
    editor.addToDesktop (0);
    editor.setVisible (true);
    juce::Desktop::setMousePosition (editor.localPointToGlobal (juce::Point<int> (300, 200)));
    editor.showVisualizerContextMenu();

    juce::Component* menuWindow = nullptr;
    // The menu window is any visible desktop component other than the editor that uses the
    // editor's popup look and feel; if several match, the last one found is kept.
    ASSERT_TRUE (tz_test::pumpUntil (
        [&]
        {
            auto& desktop = juce::Desktop::getInstance();
            for (int i = 0; i < desktop.getNumComponents(); ++i)
                if (auto* c = desktop.getComponent (i); c != nullptr && c != &editor && c->isVisible() &&
                                                        &c->getLookAndFeel() == &Access::popupLook (editor))
                    menuWindow = c;
            return menuWindow != nullptr;
        }));

    for (const auto scale : {1.0f, 2.0f})
        tz_test::saveRender (tz_test::renderComponent (*menuWindow, scale),
                             juce::String ("editor_plot_menu") + (scale == 1.0f ? "_1x" : "_2x"));

    // Menus are closed and messages pumped before the editor leaves the desktop.
    juce::PopupMenu::dismissAllActiveMenus();
    tz_test::pumpFor (50);
    editor.removeFromDesktop();
}
