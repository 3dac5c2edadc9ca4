/*
 * Tests the theme settings record and how it is stored. The setters clamp each value and advance
 * an atomic version counter. The contrast level comes from the stored mode and the system
 * high-contrast switch. Load and save keep the record in a PROPERTIES XML file under HOME. The
 * file tests point HOME at a per-test temporary folder and feed in malformed, oversized,
 * non-finite and otherwise unusual files. They check that loading falls back to per-key defaults
 * and never rewrites the file.
 */
#include "ui_core/theme/ThemeSettings.h"
#include "platform/SafeXmlReader.h"

#include "HostileXmlCases.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>

namespace
{
using ui_core::ContrastLevel;
using ui_core::ThemeSettings;

// One row holds five inputs to setThemeSettings and the five values expected after clamping. The
// rows show that hues and glow intensity are clamped to 0..1, and the two saturation scales to
// 0..2.
struct SetterCase
{
    const char* what;
    float primaryHue, secondaryHue, primaryScale, secondaryScale, intensity;
    float expectPrimaryHue, expectSecondaryHue, expectPrimaryScale, expectSecondaryScale, expectIntensity;
};

TEST (ThemeSettingsSetter, LimitsEveryFloatAndBumpsTheVersionOnEveryCall)
{
    const SetterCase cases[] = {
        {"in range", 0.3f, 0.7f, 1.5f, 0.5f, 0.2f, 0.3f, 0.7f, 1.5f, 0.5f, 0.2f},
        {"above range", 1.5f, 2.0f, 3.0f, 2.5f, 1.5f, 1.0f, 1.0f, 2.0f, 2.0f, 1.0f},
        {"below range", -0.5f, -1.0f, -0.2f, -3.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {"bounds", 0.0f, 1.0f, 2.0f, 0.0f, 1.0f, 0.0f, 1.0f, 2.0f, 0.0f, 1.0f},
    };

    for (const auto& c : cases)
    {
        // Each case uses a new record, so it starts at version 0 and one setter call must leave
        // the version at exactly 1.
        ThemeSettings s;
        // These two fields are assigned directly, without their setters, so the version stays 0.
        // The checks below then prove that setThemeSettings leaves both fields alone.
        s.contrastMode = 2;
        s.systemHighContrast = true;
        // Both booleans are passed as false, and the expects confirm they are stored as given.
        ui_core::setThemeSettings (s, c.primaryHue, c.secondaryHue, c.primaryScale, c.secondaryScale, false,
                                   c.intensity, false);
        EXPECT_EQ (s.primaryHue, c.expectPrimaryHue) << c.what;
        EXPECT_EQ (s.secondaryHue, c.expectSecondaryHue) << c.what;
        EXPECT_EQ (s.primarySaturationScale, c.expectPrimaryScale) << c.what;
        EXPECT_EQ (s.secondarySaturationScale, c.expectSecondaryScale) << c.what;
        EXPECT_EQ (s.glowIntensity, c.expectIntensity) << c.what;
        EXPECT_FALSE (s.glowEnabled) << c.what;
        EXPECT_FALSE (s.inputLevelOverlayEnabled) << c.what;
        EXPECT_EQ (s.contrastMode, 2) << c.what;
        EXPECT_TRUE (s.systemHighContrast) << c.what;
        EXPECT_EQ (s.version.load(), 1) << c.what;

        // The same values again still count as a change.
        ui_core::setThemeSettings (s, s.primaryHue, s.secondaryHue, s.primarySaturationScale,
                                   s.secondarySaturationScale, s.glowEnabled, s.glowIntensity,
                                   s.inputLevelOverlayEnabled);
        EXPECT_EQ (s.version.load(), 2) << c.what;
    }
}

TEST (ThemeSettingsSetter, ContrastModeIsLimitedAndSystemSwitchBumpsOnlyOnChange)
{
    ThemeSettings s;
    // 7 is clamped to 3 and -2 to 0. Each setContrastMode call bumps the version, so two calls
    // leave it at 2.
    ui_core::setContrastMode (s, 7);
    EXPECT_EQ (s.contrastMode, 3);
    ui_core::setContrastMode (s, -2);
    EXPECT_EQ (s.contrastMode, 0);
    EXPECT_EQ (s.version.load(), 2);

    // setSystemHighContrast returns whether the value changed, and only a change bumps the
    // version. Setting false on the fresh record leaves 2, true moves it to 3, and true again
    // stays at 3.
    EXPECT_FALSE (ui_core::setSystemHighContrast (s, false));
    EXPECT_EQ (s.version.load(), 2);
    EXPECT_TRUE (ui_core::setSystemHighContrast (s, true));
    EXPECT_TRUE (s.systemHighContrast);
    EXPECT_EQ (s.version.load(), 3);
    EXPECT_FALSE (ui_core::setSystemHighContrast (s, true));
    EXPECT_EQ (s.version.load(), 3);
}

TEST (ThemeSettingsSetter, ContrastLevelFollowsModeOrSystemSwitch)
{
    struct Case
    {
        int mode;
        bool system;
        ContrastLevel expected;
    };
    // Mode 0 follows the system switch, giving standard, or high when the switch is on. Modes 1 to
    // 3 choose standard, medium and high outright, so mode 1 stays standard even with the switch
    // on.
    const Case cases[] = {
        {0, false, ContrastLevel::standard}, {0, true, ContrastLevel::high},  {1, true, ContrastLevel::standard},
        {2, false, ContrastLevel::medium},   {3, false, ContrastLevel::high}, {3, true, ContrastLevel::high},
    };
    for (const auto& c : cases)
    {
        ThemeSettings s;
        ui_core::setContrastMode (s, c.mode);
        ui_core::setSystemHighContrast (s, c.system);
        EXPECT_EQ (ui_core::getContrastLevel (s), c.expected) << c.mode << " " << c.system;
    }
}

//==============================================================================
// Points HOME at a fresh folder so that the theme file lands in <tmp>/.config/Quillmere.
class ThemeFileTest : public ::testing::Test
{
protected:
    // Keeps any existing HOME so TearDown can restore it. An unset HOME is remembered as an empty
    // string and is unset again afterwards.
    void SetUp() override
    {
        if (const auto* previous = std::getenv ("HOME"))
            savedHome = previous;

        // The root is TZ_TEST_TMP when that is set, otherwise the system temp folder. Each test
        // gets a folder named after it and emptied first, so files left by an earlier run cannot
        // be loaded.
        const auto* base = std::getenv ("TZ_TEST_TMP");
        auto root = base != nullptr ? std::filesystem::path (base) : std::filesystem::temp_directory_path();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        home = root / (std::string ("theme-home-") + info->name());
        std::filesystem::remove_all (home);
        std::filesystem::create_directories (home);
        // The final 1 makes setenv overwrite the current value, so later loads and saves resolve
        // their path under this folder.
        setenv ("HOME", home.c_str(), 1);
    }

    void TearDown() override
    {
        if (savedHome.empty())
            unsetenv ("HOME");
        else
            setenv ("HOME", savedHome.c_str(), 1);
        std::filesystem::remove_all (home);
    }

    // This is the path under the fake home where load and save are expected to put the file; the
    // tests read and write it directly.
    juce::File themeFile() const
    {
        return juce::File (juce::String (home.string())).getChildFile (".config/Quillmere/theme-settings.xml");
    }

    // Replaces the whole file with an XML declaration and a PROPERTIES root around the given VALUE
    // elements, so each case starts from exactly this text.
    void writeThemeFile (const juce::String& values) const
    {
        ASSERT_TRUE (themeFile().getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (themeFile().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n" +
                                                  values + "</PROPERTIES>\n"));
    }

    // The name and val texts are inserted without escaping, so a case can place any characters in
    // an attribute.
    static juce::String value (const char* name, const char* text)
    {
        return juce::String ("<VALUE name=\"") + name + "\" val=\"" + text + "\"/>\n";
    }

    std::filesystem::path home;
    std::string savedHome;
};

TEST_F (ThemeFileTest, MissingFileLoadsTheDefaults)
{
    // Non-default values are set first, so the test can see loading reset every field even when
    // there is no file.
    ThemeSettings s;
    ui_core::setThemeSettings (s, 0.5f, 0.5f, 0.5f, 0.5f, false, 0.5f, false);
    ui_core::setContrastMode (s, 2);
    ui_core::loadThemeSettings (s);

    const ThemeSettings defaults;
    EXPECT_EQ (s.primaryHue, defaults.primaryHue);
    EXPECT_EQ (s.secondaryHue, defaults.secondaryHue);
    EXPECT_EQ (s.primarySaturationScale, 1.0f);
    EXPECT_EQ (s.secondarySaturationScale, 1.0f);
    EXPECT_TRUE (s.glowEnabled);
    EXPECT_EQ (s.glowIntensity, defaults.glowIntensity);
    EXPECT_TRUE (s.inputLevelOverlayEnabled);
    EXPECT_EQ (s.contrastMode, 0);
    // A load with no file must not create one.
    EXPECT_FALSE (themeFile().exists());
}

TEST_F (ThemeFileTest, SaveThenLoadRestoresEveryStoredValueButNeverTheVersionOrSystemSwitch)
{
    ThemeSettings saved;
    ui_core::setThemeSettings (saved, 0.123f, 0.987f, 1.7f, 0.3f, false, 0.25f, false);
    ui_core::setContrastMode (saved, 2);
    ui_core::setSystemHighContrast (saved, true);
    // Saving must not count as a change: the version, the contrast mode and the system switch are
    // all left as they were.
    const auto versionBefore = saved.version.load();
    ui_core::saveThemeSettings (saved);
    EXPECT_EQ (saved.version.load(), versionBefore);
    EXPECT_EQ (saved.contrastMode, 2);
    EXPECT_TRUE (saved.systemHighContrast);

    ASSERT_TRUE (themeFile().existsAsFile());
    const auto xml = platform::parseXmlFileSafely (themeFile(), platform::maxSettingsFileSize);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PROPERTIES");
    // Eight VALUE children, one per stored field: two hues, two scales, glowEnabled,
    // glowIntensity, inputLevelOverlayEnabled and contrastMode. The boolean false is written as
    // "0".
    EXPECT_EQ (xml->getNumChildElements(), 8);
    EXPECT_EQ (xml->getChildByAttribute ("name", "glowEnabled")->getStringAttribute ("val"), "0");
    EXPECT_EQ (xml->getChildByAttribute ("name", "contrastMode")->getStringAttribute ("val"), "2");
    // The system switch and the version are never written.
    EXPECT_EQ (xml->getChildByAttribute ("name", "systemHighContrast"), nullptr);
    EXPECT_EQ (xml->getChildByAttribute ("name", "version"), nullptr);

    ThemeSettings loaded;
    ui_core::loadThemeSettings (loaded);
    EXPECT_EQ (loaded.primaryHue, 0.123f);
    EXPECT_EQ (loaded.secondaryHue, 0.987f);
    EXPECT_EQ (loaded.primarySaturationScale, 1.7f);
    EXPECT_EQ (loaded.secondarySaturationScale, 0.3f);
    EXPECT_FALSE (loaded.glowEnabled);
    EXPECT_EQ (loaded.glowIntensity, 0.25f);
    EXPECT_FALSE (loaded.inputLevelOverlayEnabled);
    EXPECT_EQ (loaded.contrastMode, 2);
    // The system switch is not stored, so the loaded record keeps its initial false.
    EXPECT_FALSE (loaded.systemHighContrast);
}

TEST_F (ThemeFileTest, LegacySaturationScaleIsTheDefaultOfBothScalesAndSurvivesSaves)
{
    // Only the older single key is stored, next to a key the settings code does not use.
    writeThemeFile (value ("saturationScale", "1.4") + value ("someOtherKey", "kept"));

    ThemeSettings s;
    ui_core::loadThemeSettings (s);
    // When neither per-accent key is stored, the legacy saturationScale value becomes the default
    // of both scales.
    EXPECT_EQ (s.primarySaturationScale, 1.4f);
    EXPECT_EQ (s.secondarySaturationScale, 1.4f);

    // Saving keeps keys it does not write, both the legacy one and the unknown one, and adds both
    // per-accent keys.
    ui_core::saveThemeSettings (s);
    const auto xml = platform::parseXmlFileSafely (themeFile(), platform::maxSettingsFileSize);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildByAttribute ("name", "saturationScale")->getStringAttribute ("val"), "1.4");
    EXPECT_EQ (xml->getChildByAttribute ("name", "someOtherKey")->getStringAttribute ("val"), "kept");
    EXPECT_FLOAT_EQ (
        static_cast<float> (xml->getChildByAttribute ("name", "primarySaturationScale")->getDoubleAttribute ("val")),
        1.4f);
    EXPECT_FLOAT_EQ (
        static_cast<float> (xml->getChildByAttribute ("name", "secondarySaturationScale")->getDoubleAttribute ("val")),
        1.4f);

    // A stored new key wins over the legacy one.
    writeThemeFile (value ("saturationScale", "1.4") + value ("secondarySaturationScale", "0.5"));
    // Each scale takes its own key when stored and the legacy value otherwise: primary gets 1.4
    // from the legacy key, secondary gets its stored 0.5.
    ui_core::loadThemeSettings (s);
    EXPECT_EQ (s.primarySaturationScale, 1.4f);
    EXPECT_EQ (s.secondarySaturationScale, 0.5f);
}

TEST_F (ThemeFileTest, StoredValuesAreLimitedOnLoad)
{
    struct Case
    {
        const char* contrastMode;
        int expected;
    };
    // A stored contrastMode is clamped like the setter's argument: 7 becomes 3 and -2 becomes 0.
    const Case cases[] = {{"7", 3}, {"-2", 0}, {"3", 3}, {"1", 1}};

    for (const auto& c : cases)
    {
        // Every other value is also out of range. Hue 1.5 becomes 1.0, scale 3 becomes 2.0 and
        // intensity -1 becomes 0.0. "true" is not an integer, so glowEnabled reads false, while
        // "2" is a non-zero integer, so the overlay reads true.
        writeThemeFile (value ("contrastMode", c.contrastMode) + value ("primaryHue", "1.5") +
                        value ("primarySaturationScale", "3") + value ("glowIntensity", "-1") +
                        value ("glowEnabled", "true") + value ("inputLevelOverlayEnabled", "2"));
        ThemeSettings s;
        ui_core::loadThemeSettings (s);
        EXPECT_EQ (s.contrastMode, c.expected) << c.contrastMode;
        EXPECT_EQ (s.primaryHue, 1.0f);
        EXPECT_EQ (s.primarySaturationScale, 2.0f);
        EXPECT_EQ (s.glowIntensity, 0.0f);
        EXPECT_FALSE (s.glowEnabled) << "only a non-zero integer reads as true";
        EXPECT_TRUE (s.inputLevelOverlayEnabled);
    }
}

TEST_F (ThemeFileTest, NonFiniteStoredNumbersFallBackToTheKeyDefault)
{
    // "1e999" overflows a float to infinity, so it counts as non-finite just like the spelled-out
    // forms.
    for (const auto* bad : {"nan", "NaN", "inf", "-inf", "1e999"})
    {
        // A non-finite value falls back to its key's default instead of being clamped. For the
        // primary scale that default is the legacy key's 1.4. The secondary scale's finite 0.5 is
        // used as stored.
        writeThemeFile (value ("primaryHue", bad) + value ("secondaryHue", bad) + value ("saturationScale", "1.4") +
                        value ("primarySaturationScale", bad) + value ("secondarySaturationScale", "0.5") +
                        value ("glowIntensity", bad));
        ThemeSettings s;
        ui_core::loadThemeSettings (s);
        const ThemeSettings defaults;
        EXPECT_EQ (s.primaryHue, defaults.primaryHue) << bad;
        EXPECT_EQ (s.secondaryHue, defaults.secondaryHue) << bad;
        EXPECT_EQ (s.primarySaturationScale, 1.4f) << bad;
        EXPECT_EQ (s.secondarySaturationScale, 0.5f) << bad;
        EXPECT_EQ (s.glowIntensity, defaults.glowIntensity) << bad;
    }

    // A broken legacy key falls back to 1.0 for both scales.
    writeThemeFile (value ("saturationScale", "nan"));
    ThemeSettings s;
    ui_core::loadThemeSettings (s);
    EXPECT_EQ (s.primarySaturationScale, 1.0f);
    EXPECT_EQ (s.secondarySaturationScale, 1.0f);
}

// Numbers of any length or exponent: the leading number of the text (0 when there is none), the key's default when
// that is not finite; whole numbers beyond the int range read as the nearest int. JUCE's readers overflowed an int on
// these (UndefinedBehaviorSanitizer stops there) and read wrong values in Release: 0 for the first, 1e17 for the
// hundreds of zeros, a wrapped number for the whole ones.
TEST_F (ThemeFileTest, NumbersOfAnyLengthReadAsTheirLeadingNumberOrTheDefault)
{
    const ThemeSettings defaults;
    // A 1 followed by 1100 zeros: far beyond float range, so it reads as non-finite and gives the
    // default.
    const auto longOne = "1" + std::string (1100, '0');
    // "1e-2147483649" underflows to 0, which is finite, so the expected value is 0.0, not the
    // default. The long number with e-1100 is exactly 1, so the hue is 1.0. "4294967296" would
    // wrap to 0 in an int but is read as the nearest int, so it counts as true. "4294967298"
    // likewise becomes the largest int, which is then clamped to contrast 3.
    const struct
    {
        const char* key;
        std::string text;
        float expected;
    } cases[] = {
        {"glowIntensity", "1e2147483648", defaults.glowIntensity},
        {"glowIntensity", "-1e2147483648", defaults.glowIntensity},
        {"glowIntensity", longOne, defaults.glowIntensity},
        {"glowIntensity", "1e-2147483649", 0.0f},
        {"glowIntensity", "0.5", 0.5f},
        {"glowIntensity", " 0.25xyz", 0.25f},
        {"glowIntensity", "+2.5e-1", 0.25f},
        {"glowIntensity", "abc", 0.0f},
        {"primaryHue", "1e2147483648", defaults.primaryHue},
        {"primaryHue", longOne + "e-1100", 1.0f},
        {"glowEnabled", "-2147483648", 1.0f},
        {"glowEnabled", "4294967296", 1.0f},
        {"glowEnabled", "0", 0.0f},
        {"contrastMode", "-2147483648", 0.0f},
        {"contrastMode", "4294967298", 3.0f},
        {"contrastMode", "2", 2.0f},
    };

    for (const auto& c : cases)
    {
        writeThemeFile (value (c.key, c.text.c_str()));
        ThemeSettings s;
        ui_core::loadThemeSettings (s);
        // Maps the key to its field, booleans as 1.0 or 0.0 and contrastMode as a float, so one
        // expected column serves every row.
        const auto loaded = std::string (c.key) == "glowIntensity" ? s.glowIntensity
                            : std::string (c.key) == "primaryHue"  ? s.primaryHue
                            : std::string (c.key) == "glowEnabled" ? (s.glowEnabled ? 1.0f : 0.0f)
                                                                   : static_cast<float> (s.contrastMode);
        EXPECT_EQ (loaded, c.expected) << c.key << " = " << c.text.substr (0, 40);
    }
}

TEST_F (ThemeFileTest, GarbageFileLoadsTheDefaults)
{
    const auto stored = value ("primaryHue", "0.5") + value ("glowEnabled", "0");
    // Each XML case stores primaryHue 0.5 and glowEnabled 0 before the bad content, so a partial
    // read would show up in the checks.
    const juce::String files[] = {
        "not a settings file <<<",
        // 100,000 nested elements inside the root, and a file of more than 1 MiB
        "<PROPERTIES>" + stored + juce::String::repeatedString ("<a>", 100000),
        "<PROPERTIES>" + stored + value ("padding", juce::String::repeatedString ("x", 1100000).toRawUTF8()) +
            "</PROPERTIES>",
    };

    for (const auto& text : files)
    {
        ASSERT_TRUE (themeFile().getParentDirectory().createDirectory().wasOk());
        // asUnicode and the header bytes are off and line endings are left alone, so the file
        // holds the text unchanged and the later comparison is exact.
        ASSERT_TRUE (themeFile().replaceWithText (text, false, false, nullptr));
        ThemeSettings s;
        // Non-default values go in first, so a skipped reset on a failed load would show as 0.5 or
        // a false glow.
        ui_core::setThemeSettings (s, 0.5f, 0.5f, 0.5f, 0.5f, false, 0.5f, false);
        ui_core::loadThemeSettings (s);
        EXPECT_EQ (s.primaryHue, ThemeSettings().primaryHue) << text.substring (0, 40);
        EXPECT_TRUE (s.glowEnabled) << text.substring (0, 40);
        EXPECT_EQ (themeFile().loadFileAsString(), text) << "loading rewrote the file";
    }
}

TEST_F (ThemeFileTest, TextHiddenBehindACharacterThatDecodesToZeroLoadsTheDefaults)
{
    // The overlong bytes C0 80 decode to 0 in the middle of an end tag; what follows it once kept the parser used
    // before looping for ever, and the editor never opened.
    const std::string bytes = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n<VALUE name=\"primaryHue\" "
                              "val=\"0.5\"></VALUE\xc0\x80><b><?x?>t</b></PROPERTIES>\n";
    ASSERT_TRUE (themeFile().getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (themeFile().replaceWithData (bytes.data(), bytes.size()));

    ThemeSettings s;
    ui_core::loadThemeSettings (s);
    // Even the value stored before the broken end tag must not be used: the whole file yields the
    // defaults.
    EXPECT_EQ (s.primaryHue, ThemeSettings().primaryHue);
}

TEST_F (ThemeFileTest, HostileFilesLoadTheDefaultsAndWellFormedOnesTheirValues)
{
    // A file outside the settings folder whose content would set primaryHue to 0.25. A loader that
    // followed the path in the cases would produce a value that is neither 0.5 nor the default.
    const auto secret = juce::File (juce::String (home.string())).getChildFile ("secret.txt");
    ASSERT_TRUE (secret.replaceWithText ("<VALUE name=\"primaryHue\" val=\"0.25\"/>"));
    const auto cases = tz_test::hostileXmlCases ("PROPERTIES", value ("primaryHue", "0.5").toStdString(),
                                                 secret.getFullPathName().toStdString());

    for (const auto& c : cases)
    {
        ASSERT_TRUE (themeFile().getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (themeFile().replaceWithData (c.bytes.data(), c.bytes.size()));
        ThemeSettings s;
        ui_core::loadThemeSettings (s);
        // Each case states whether its entries should be read; those must give the stored 0.5, all
        // others the default hue.
        EXPECT_EQ (s.primaryHue, c.readsEntries ? 0.5f : ThemeSettings().primaryHue) << c.what;
    }
}

TEST_F (ThemeFileTest, SaveWithoutAHomeFolderIsIgnored)
{
    // With HOME unset, saving must not fail hard or leave a file that a later load could pick up,
    // and load must return the defaults.
    unsetenv ("HOME");
    ThemeSettings s;
    ui_core::saveThemeSettings (s);
    ui_core::loadThemeSettings (s);
    EXPECT_EQ (s.contrastMode, 0);
    EXPECT_EQ (s.primaryHue, ThemeSettings().primaryHue);
}
} // namespace
