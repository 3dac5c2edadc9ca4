#include "EditorTestSupport.h"
#include "RenderSupport.h"
#include "TempHome.h"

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

    if (scene == Scene::liveNoise)
        tz_test::feedNoiseThroughTanh (*processor, 131072);
    else
        tz_test::feedSineThroughTanh (*processor, 0, 131072);

    if (scene == Scene::timeView)
        tz_test::setPlainParameter (*processor, "visualizationMode", 1.0f);

    PluginProcessorEditor editor (*processor);
    editor.timerCallback();

    if (scene == Scene::frozenCurve)
    {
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
        const auto plot = Access::visualizer (editor).getBounds().toFloat() * scale;
        const auto y = juce::roundToInt (plot.getCentreY());
        for (int x = juce::roundToInt (plot.getX()); x < juce::roundToInt (plot.getRight()); ++x)
            colours.insert (image.getPixelAt (x, y).getARGB());
        EXPECT_GT (colours.size(), 8u) << name;
    }
}
} // namespace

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
