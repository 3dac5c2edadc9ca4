#include "DesktopScreen.h"
#include "HostFixture.h"
#include "MessagePump.h"
#include "RenderSupport.h"

#include "engine/files/TransferFunctionPreset.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <unistd.h>

namespace
{
using namespace tz_test;

/** Points HOME at a fresh folder for one test, so the plug-in's settings files stay out of the user's own. */
class HostEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("tz-host-editor-" + juce::String (::getpid()));
        home.deleteRecursively();
        ASSERT_TRUE (home.createDirectory().wasOk());
        if (const auto* previous = std::getenv ("HOME"))
            previousHome = previous;
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

        // The X server outlives each test: start with the button up and the pointer in a corner no window uses.
        tz_test::setLeftButtonDown (false);
        tz_test::movePointerTo ({1900, 1060});
    }

    void TearDown() override
    {
        ::setenv ("HOME", previousHome.c_str(), 1);
        if (!previousPath.empty())
            ::setenv ("PATH", previousPath.c_str(), 1);
        home.deleteRecursively();
    }

    /** Puts a folder in front of PATH for the rest of the test. */
    void prependToPath (const juce::File& folder)
    {
        if (const auto* path = std::getenv ("PATH"))
            previousPath = path;
        const auto path = folder.getFullPathName().toStdString() + ":" + previousPath;
        ::setenv ("PATH", path.c_str(), 1);
    }

    juce::File home;
    std::string previousHome, previousPath;
};

// The audio thread of a host: X = a sine on the sidechain, Y = tanh (2X) on the main input, block after block.
class SineThroughDevice
{
public:
    explicit SineThroughDevice (juce::AudioPluginInstance& pluginToFeed) : plugin (pluginToFeed)
    {
        thread = std::thread ([this] { run(); });
    }

    ~SineThroughDevice()
    {
        stop = true;
        thread.join();
    }

    long long blocks() const { return blocksDone.load(); }

private:
    void run()
    {
        const auto channels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (channels, 512);
        juce::MidiBuffer midi;
        long long t = 0;
        auto next = std::chrono::steady_clock::now();

        while (!stop.load())
        {
            for (int i = 0; i < 512; ++i, ++t)
            {
                const auto x = 0.8 * std::sin (2.0 * juce::MathConstants<double>::pi * static_cast<double> (t) / 441.0);
                const auto y = std::tanh (2.0 * x);
                for (int c = 0; c < channels; ++c)
                    buffer.setSample (c, i, static_cast<float> (c < 2 ? y : x));
            }
            plugin.processBlock (buffer, midi);
            ++blocksDone;

            // Like a host's audio thread, one block per period (here four times faster than real time), so the
            // ring rests between blocks and a reader gets whole copies, as it does in a host.
            next += std::chrono::microseconds (2900);
            std::this_thread::sleep_until (next);
        }
    }

    juce::AudioPluginInstance& plugin;
    std::atomic<bool> stop{false};
    std::atomic<long long> blocksDone{0};
    std::thread thread;
};

// The plug-in's own editor as a host shows it: its view embedded in a window of the host's on the desktop.
class EditorWindow
{
public:
    explicit EditorWindow (juce::AudioPluginInstance& plugin) : editor (plugin.createEditorIfNeeded())
    {
        if (editor == nullptr)
            return;
        editor->setTopLeftPosition (40, 30);
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    ~EditorWindow()
    {
        if (editor == nullptr)
            return;
        editor->removeFromDesktop();
        editor.reset();
    }

    /** True once the window is on screen at the plug-in editor's starting size. */
    bool isShownAtStartSize() const
    {
        return editor != nullptr && editor->isShowing() && editor->getWidth() == 700 && editor->getHeight() == 550;
    }

    /** What the screen shows inside the window. */
    juce::Image grab() const { return grabScreenArea (editor->getScreenBounds()); }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

// The layout of the plug-in's editor, as far as the probes need it: a 68 pixel control bar at the bottom, the plot
// above it over the full width. The plot's frame is inset 8 pixels at the sides, and the area the curve is drawn
// in lies another 6 pixels (the frame's corner radius) inside the frame.
constexpr int barHeight = 68;

juce::Point<int> plotPixel (juce::Rectangle<int> editorBounds, double x, double y)
{
    const auto area = juce::Rectangle<double> (8.0, 0.0, editorBounds.getWidth() - 16.0,
                                               editorBounds.getHeight() - static_cast<double> (barHeight))
                          .reduced (6.0);
    return {juce::roundToInt (area.getX() + (x + 1.0) * 0.5 * area.getWidth()),
            juce::roundToInt (area.getY() + (1.0 - (y + 1.0) * 0.5) * area.getHeight())};
}

// The centre of a button of the bar: play (0), freeze (1), save (2), 43 pixels square, the first 24 pixels after
// the 68 pixel logo and each 47 pixels on from the last, centred in the bar's 50 pixel readout row.
juce::Point<int> barButtonCentre (juce::Rectangle<int> editorBounds, int index)
{
    const auto top = editorBounds.getHeight() - barHeight;
    return {68 + 24 + 47 * index + 43 / 2, top + (50 - 43) / 2 + 43 / 2};
}

// The brightest pixel (largest channel, 0..1) within a few pixels of a point: a trace drawn a pixel off still counts.
float brightestNear (const juce::Image& image, juce::Point<int> centre, int radius)
{
    auto best = 0.0f;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
        {
            const auto p = centre + juce::Point<int> (dx, dy);
            if (image.getBounds().contains (p))
                best = juce::jmax (best, image.getPixelAt (p.x, p.y).getBrightness());
        }
    return best;
}

// A button drawn bright (enabled, in the accent colour) rather than dimmed.
bool isBright (const juce::Image& shot, juce::Rectangle<int> editorBounds, int button)
{
    return brightestNear (shot, barButtonCentre (editorBounds, button), 8) > 0.6f;
}

// Live: play is dimmed and freeze lit; frozen: the other way round.
bool showsLive (const juce::Image& shot, juce::Rectangle<int> bounds)
{
    return shot.isValid() && !isBright (shot, bounds, 0) && isBright (shot, bounds, 1);
}

bool showsFrozen (const juce::Image& shot, juce::Rectangle<int> bounds)
{
    return shot.isValid() && isBright (shot, bounds, 0) && !isBright (shot, bounds, 1);
}

// The fitted curve spans the whole x range; the live one ends where the sine peaks (0.8).
bool showsFittedCurve (const juce::Image& shot, juce::Rectangle<int> bounds)
{
    const auto column = plotPixel (bounds, 0.95, 0.0).x;
    auto brightest = 0.0f;
    for (int y = 0; y < bounds.getHeight() - barHeight; ++y)
        brightest = juce::jmax (brightest, shot.getPixelAt (column, y).getBrightness());
    return brightest > 0.5f;
}

TEST_F (HostEditor, TheLivePlotInTheHostWindowFollowsTheDeviceCurve)
{
    juce::String error;
    auto plugin = createBuiltPlugin (44100.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;
    plugin->prepareToPlay (44100.0, 512);

    {
        SineThroughDevice audio (*plugin);
        EditorWindow window (*plugin);
        ASSERT_NE (window.editor, nullptr);
        ASSERT_TRUE (pumpUntil ([&] { return window.isShownAtStartSize(); }));
        const auto bounds = window.editor->getLocalBounds();

        // The sine reaches 0.8, so the live curve spans x in [-0.8, 0.8]; probes stay clear of its ends.
        const double onCurve[] = {-0.7, -0.45, -0.25, -0.1, 0.0, 0.1, 0.25, 0.45, 0.7};
        // Far from y = tanh (2x), between graticule lines and away from the glow: the empty corners of the plot.
        const juce::Point<double> offCurve[] = {{-0.75, 0.75}, {-0.45, 0.55}, {0.75, -0.75}, {0.45, -0.55}};

        const auto darkest = [&] (const juce::Image& image)
        {
            auto level = 0.0f;
            for (auto p : offCurve)
                level = juce::jmax (level, brightestNear (image, plotPixel (bounds, p.x, p.y), 2));
            return level;
        };
        const auto curveShown = [&] (const juce::Image& image)
        {
            const auto background = darkest (image);
            for (auto x : onCurve)
                if (brightestNear (image, plotPixel (bounds, x, std::tanh (2.0 * x)), 3) < background + 0.3f)
                    return false;
            return true;
        };

        // Wait for the timer to feed the plot and the plot to draw, reading the screen between pumps.
        juce::Image shot;
        const auto drawn = pumpUntil (
            [&]
            {
                shot = window.grab();
                return shot.isValid() && curveShown (shot);
            },
            10000);
        ASSERT_TRUE (shot.isValid()) << "the screen could not be read";
        saveRender (shot, "host_editor_live");

        const auto background = darkest (shot);
        EXPECT_LT (background, 0.35f) << "the plot's empty corners are not dark";
        for (auto x : onCurve)
        {
            const auto y = std::tanh (2.0 * x);
            EXPECT_GT (brightestNear (shot, plotPixel (bounds, x, y), 3), background + 0.3f)
                << "no trace at x = " << x << ", y = " << y;
        }
        EXPECT_TRUE (drawn);
        EXPECT_GT (audio.blocks(), 0);
    }

    plugin->releaseResources();
}

// A user pressing Freeze starts a fit on the captured audio; the editor is then closed and opened again and again
// while the fit runs and the audio goes on. The long capture makes each fit last.
TEST_F (HostEditor, FiftyOpenCloseCyclesWhileAudioRunsAndAFitIsInProgress)
{
    juce::String error;
    auto plugin = createBuiltPlugin (44100.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;
    auto* captureLength = findParameter (*plugin, "Capture Length");
    ASSERT_NE (captureLength, nullptr);
    captureLength->setValueNotifyingHost (1.0f);
    ASSERT_EQ (captureLength->getCurrentValueAsText(), "128k");
    plugin->prepareToPlay (44100.0, 512);

    {
        SineThroughDevice audio (*plugin);
        // A full capture, so that Freeze fits at once instead of waiting for it.
        ASSERT_TRUE (pumpUntil ([&] { return audio.blocks() * 512 > 2 * 131072; }, 20000));

        juce::Random random (7);
        int closedWhileFitting = 0;
        for (int cycle = 0; cycle < 50; ++cycle)
        {
            EditorWindow window (*plugin);
            ASSERT_NE (window.editor, nullptr) << "cycle " << cycle;
            ASSERT_TRUE (pumpUntil ([&] { return window.isShownAtStartSize(); })) << "cycle " << cycle;
            const auto bounds = window.editor->getLocalBounds();
            ASSERT_TRUE (pumpUntil ([&] { return showsLive (window.grab(), bounds); })) << "cycle " << cycle;

            // A user's click: the pointer comes to rest over the button, then the button goes down and up. A window
            // that has just been mapped may not take the first click yet; like a user, the test clicks again.
            const auto clickFreeze = [&]
            {
                if (!movePointerTo (window.editor->getScreenPosition() + barButtonCentre (bounds, 1)))
                    return false;
                pumpFor (60);
                setLeftButtonDown (true);
                pumpFor (60);
                setLeftButtonDown (false);
                return pumpUntil ([&] { return showsFrozen (window.grab(), bounds); }, 1500);
            };
            auto frozenByClick = false;
            for (int attempt = 0; attempt < 5 && !frozenByClick; ++attempt)
                frozenByClick = clickFreeze();
            ASSERT_TRUE (frozenByClick) << "cycle " << cycle << ": clicks on Freeze did not freeze the view";

            // Closed at once or a moment later, mostly before the fit has handed its curve over.
            pumpFor (random.nextInt (60));
            if (!showsFittedCurve (window.grab(), bounds))
                ++closedWhileFitting;
        }

        // A fit of the long capture takes a few hundred milliseconds here (41 of 50 closes met one running); a fifth
        // is the least that still makes this a test of closing during a fit on a faster machine.
        EXPECT_GE (closedWhileFitting, 10);

        EXPECT_GT (audio.blocks(), 0);
    }

    plugin->releaseResources();
}

TEST_F (HostEditor, TheRealEditorOpensInAWindowWhileAudioRunsAndCloses)
{
    juce::String error;
    auto plugin = createBuiltPlugin (44100.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;
    ASSERT_TRUE (plugin->hasEditor());
    plugin->prepareToPlay (44100.0, 512);

    {
        SineThroughDevice audio (*plugin);

        for (int cycle = 0; cycle < 3; ++cycle)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);
            editor->addToDesktop (0);
            editor->setVisible (true);

            // The plug-in's own editor starts at 700 x 550 (the stand-in window was 700 x 560).
            EXPECT_TRUE (pumpUntil ([&] { return editor->getWidth() == 700 && editor->getHeight() == 550; }))
                << editor->getWidth() << " x " << editor->getHeight();
            pumpFor (300);

            editor->removeFromDesktop();
            editor.reset();
            pumpFor (50);
        }

        EXPECT_GT (audio.blocks(), 0);
    }

    plugin->releaseResources();
}

TEST_F (HostEditor, TheEditorOpensOverHostileSettingsFilesAndLeavesThemAsTheyAre)
{
    // Text hidden behind an overlong zero (the parser used before looped for ever on it), an entity read as elements
    // (it read past a buffer) and a document type whose entities nest ten levels deep.
    const auto folder = home.getChildFile (".config/Quillmere");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    std::string laughs = "<!ENTITY l0 \"laugh\">";
    for (int level = 1; level <= 9; ++level)
    {
        laughs += "<!ENTITY l" + std::to_string (level) + " \"";
        for (int i = 0; i < 10; ++i)
            laughs += "&l" + std::to_string (level - 1) + ";";
        laughs += "\">";
    }
    const std::pair<const char*, std::string> files[] = {
        {"theme-settings.xml",
         "<PROPERTIES><VALUE name=\"primaryHue\" val=\"0.5\"></VALUE\xc0\x80><b><?x?>t</b></PROPERTIES>"},
        {"plugin-preferences.xml", "<PROPERTIES>&<a>&#x1;</PROPERTIES>"},
        {"artist-settings.xml", "<!DOCTYPE PROPERTIES [" + laughs +
                                    "]><PROPERTIES><VALUE name=\"artistName\" "
                                    "val=\"&l9;\"/></PROPERTIES>"},
    };
    for (const auto& [name, bytes] : files)
        ASSERT_TRUE (folder.getChildFile (name).replaceWithData (bytes.data(), bytes.size()));

    juce::String error;
    auto plugin = createBuiltPlugin (44100.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;
    plugin->prepareToPlay (44100.0, 512);
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (0);
        editor->setVisible (true);

        // The default size: the preferences read as empty.
        EXPECT_TRUE (pumpUntil ([&] { return editor->getWidth() == 700 && editor->getHeight() == 550; }))
            << editor->getWidth() << " x " << editor->getHeight();
        pumpFor (200);
        editor->removeFromDesktop();
    }
    plugin->releaseResources();
    pumpFor (50);

    for (const auto& [name, bytes] : files)
    {
        juce::MemoryBlock now;
        ASSERT_TRUE (folder.getChildFile (name).loadFileAsData (now));
        EXPECT_EQ (now, juce::MemoryBlock (bytes.data(), bytes.size())) << name << " was rewritten";
    }
}

//==============================================================================
// Pixels of the grab that the trace lights up inside a part of it given in fractions of its size.
int countLitPixels (const juce::Image& image, juce::Rectangle<float> part)
{
    const auto area = part.transformedBy (juce::AffineTransform::scale (static_cast<float> (image.getWidth()),
                                                                        static_cast<float> (image.getHeight())))
                          .toNearestInt();
    int lit = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            lit += juce::jmax (c.getRed(), c.getGreen(), c.getBlue()) >= 110 ? 1 : 0;
        }
    return lit;
}

// The two corners the fitted curve of an odd device reaches at x = -1 and x = +1, and the live points (|x| <= 0.8)
// never do.
int countLitAtTheEnds (const juce::Image& plot)
{
    return countLitPixels (plot, {0.93f, 0.0f, 0.07f, 0.25f}) + countLitPixels (plot, {0.0f, 0.75f, 0.07f, 0.25f});
}

void saveGrab (const juce::Image& image, const juce::String& name)
{
    auto folder = juce::File (TZ_RENDER_DIR);
    folder.createDirectory();
    auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
    juce::PNGImageFormat().writeImageToStream (image, out);
}

TEST_F (HostEditor, FreezeInTheEditorShowsTheFittedCurveAndSaveWritesItThroughTheSystemDialog)
{
    ASSERT_TRUE (tz_test::movePointerTo ({0, 0})) << "no X display with XTest";

    // A returning user: the artist name is stored.
    const auto artistSettings = home.getChildFile (".config/Quillmere/artist-settings.xml");
    ASSERT_TRUE (artistSettings.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (artistSettings.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                                 "  <VALUE name=\"artistName\" val=\"Ada Lovelace\"/>\n"
                                                 "</PROPERTIES>\n"));

    // The system's save dialog on Linux is the program "zenity": this one notes how it was asked and answers at
    // once with a name typed without extension.
    const auto bin = home.getChildFile ("bin");
    const auto picked = home.getChildFile ("picked");
    ASSERT_TRUE (bin.createDirectory().wasOk());
    ASSERT_TRUE (picked.createDirectory().wasOk());
    const auto argsFile = home.getChildFile ("zenity-args");
    const auto cwdFile = home.getChildFile ("zenity-cwd");
    const auto zenity = bin.getChildFile ("zenity");
    ASSERT_TRUE (zenity.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + argsFile.getFullPathName() +
                                             "'\npwd > '" + cwdFile.getFullPathName() + "'\necho '" +
                                             picked.getChildFile ("hosted curve").getFullPathName() + "'\n",
                                         false, false, "\n"));
    ASSERT_TRUE (zenity.setExecutePermission (true));
    prependToPath (bin);

    juce::String error;
    auto plugin = createBuiltPlugin (44100.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;
    plugin->prepareToPlay (44100.0, 512);

    {
        SineThroughDevice audio (*plugin);
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        // Away from the corner where the in-process tests put their windows: the screen and pointer are shared.
        editor->setTopLeftPosition (1180, 480);
        editor->addToDesktop (0);
        editor->setVisible (true);
        ASSERT_TRUE (pumpUntil ([&] { return editor->getWidth() == 700 && editor->getHeight() == 550; }));
        pumpFor (1500);

        const auto origin = editor->getScreenPosition();
        const auto plotArea = juce::Rectangle<int> (origin.x, origin.y, 700, 482);
        const auto live = tz_test::grabScreenArea (plotArea);
        saveGrab (tz_test::grabScreenArea (editor->getScreenBounds()), "host_editor_live");
        const auto litLive = countLitAtTheEnds (live);

        // Freeze (43 x 43 at x 139, 3 below the bar's top at 482): the fitted curve replaces the live points.
        // A window that has just been mapped may miss the first click; like a user, the test clicks again (a click on
        // Freeze while frozen does nothing, the button is off then).
        int litFrozen = 0;
        auto fitShown = false;
        for (int attempt = 0; attempt < 4 && !fitShown; ++attempt)
        {
            tz_test::clickAt (origin + juce::Point<int> (160, 506));
            fitShown = pumpUntil (
                [&]
                {
                    litFrozen = countLitAtTheEnds (tz_test::grabScreenArea (plotArea));
                    return litFrozen > litLive + 40;
                },
                15000);
        }
        saveGrab (tz_test::grabScreenArea (editor->getScreenBounds()), "host_editor_frozen");
        ASSERT_TRUE (fitShown) << "lit at the ends: live " << litLive << ", frozen " << litFrozen;

        // Save (at x 186): the system dialog opens in the user's folder, its answer gets the extension.
        pumpFor (300);
        tz_test::clickAt (origin + juce::Point<int> (207, 506));
        const auto written = picked.getChildFile ("hosted curve.tfunc");
        EXPECT_TRUE (pumpUntil ([&] { return written.existsAsFile(); }, 20000));

        const auto args = juce::StringArray::fromLines (argsFile.loadFileAsString().trim());
        EXPECT_TRUE (args.contains ("--file-selection")) << args.joinIntoString (" ");
        EXPECT_TRUE (args.contains ("--save"));
        EXPECT_TRUE (args.contains ("--title=Save Transfer Function"));
        EXPECT_TRUE (args.contains ("--file-filter=*.tfunc"));
        EXPECT_EQ (cwdFile.loadFileAsString().trim(),
                   home.getChildFile (".config/Quillmere/Transfer Functions").getFullPathName());

        editor->removeFromDesktop();
        editor.reset();
        pumpFor (50);

        juce::MemoryBlock bytes;
        ASSERT_TRUE (written.loadFileAsData (bytes));
        const auto decoded = decodeTransferFunctionFile (bytes.getData(), bytes.getSize());
        ASSERT_TRUE (decoded.ok) << decoded.error;
        const auto tree = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
        EXPECT_EQ (tree.getChildWithName ("metadata").getProperty ("artist").toString(), "Ada Lovelace");

        // The fitted curve of the device with both axes peak-normalised (the sine's peak 0.8 becomes x = 1):
        // tanh (1.6 x) / tanh (1.6).
        const auto& t = decoded.table;
        const auto at = [&t] (double x) { return t[static_cast<size_t> (std::lround ((x + 1.0) * 0.5 * 16383.0))]; };
        for (double x = -0.9; x <= 0.9; x += 0.1)
            EXPECT_NEAR (at (x), std::tanh (1.6 * x) / std::tanh (1.6), 0.03) << x;
        for (double x = -0.98; x < 0.98; x += 0.02)
            EXPECT_LT (at (x), at (x + 0.02)) << x;
    }

    plugin->releaseResources();
}
} // namespace
