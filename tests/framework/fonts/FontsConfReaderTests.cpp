/*
 * Tests the fontconfig configuration reader. parseFontsConf takes XML text and returns the dir
 * elements directly under the document element, each marked by whether its prefix is xdg. It
 * returns nothing when the text is not well-formed or relies on DTD-declared content.
 * readFontsConf takes a path and reads only a regular file, and results are compared as text built
 * by describe.
 */
#include "framework/fonts/FontsConfReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
using namespace std::string_literals;
using Dirs = std::vector<framework::FontsConfDirectory>;

// Renders a result as text for comparison and failure output. No result becomes "nothing", and a
// list becomes each path followed by ";", with [xdg] before prefixed ones, so an empty list ("")
// stays distinct from no result.
std::string describe (const std::optional<Dirs>& dirs)
{
    if (!dirs.has_value())
        return "nothing";
    std::string text;
    for (const auto& dir : *dirs)
        text += (dir.xdgPrefix ? "[xdg]" : "") + dir.path + ";";
    return text;
}

// A stock configuration with four dir elements, one of them xdg-prefixed; its match, include and
// cachedir elements add no directory.
const auto fontconfigsOwn = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<!-- /etc/fonts/fonts.conf file to configure system font access -->
<fontconfig>
	<description>Default configuration file</description>
	<dir>/usr/share/fonts</dir>
	<dir>/usr/local/share/fonts</dir>
	<dir prefix="xdg">fonts</dir>
	<!-- the following element will be removed in the future -->
	<dir>~/.fonts</dir>
	<match target="pattern"><test qual="any" name="family"><string>mono</string></test></match>
	<include ignore_missing="yes">conf.d</include>
	<cachedir>/var/cache/fontconfig</cachedir>
</fontconfig>
)"s;

TEST (FontsConfReader, TheDirectoriesUnderTheDocumentElementAreRead)
{
    // A 200000-character path and 100000 levels of nested elements: the reader must keep the path
    // whole and still find the dir after the nesting.
    const auto deep = std::string (200000, 'x');
    std::string nested;
    for (int i = 0; i < 100000; ++i)
        nested += "<a>";
    for (int i = 0; i < 100000; ++i)
        nested += "</a>";

    // Whitespace around a path is trimmed but kept inside it, and empty dir elements are dropped.
    // Comments, entities, CDATA and nested element text join into one path. Only the lowercase
    // prefix xdg counts, and a dir inside match is not read.
    const struct
    {
        std::string text;
        std::optional<Dirs> dirs;
    } cases[] = {
        {fontconfigsOwn,
         Dirs{{"/usr/share/fonts", false}, {"/usr/local/share/fonts", false}, {"fonts", true}, {"~/.fonts", false}}},
        {"<fontconfig><dir> \n\t/a b </dir><dir/><dir> </dir><DIR>/c</DIR></fontconfig>",
         Dirs{{"/a b", false}, {"/c", false}}},
        {"<fontconfig><dir>/a<!-- c -->&amp;<x>b</x><![CDATA[<c>]]>&#233;</dir></fontconfig>",
         Dirs{{"/a&b<c>\xc3\xa9", false}}},
        {"<fontconfig><dir prefix=\"xdg\">f</dir><dir prefix=\"cwd\">g</dir><dir prefix=\"XDG\">h</dir></fontconfig>",
         Dirs{{"f", true}, {"g", false}, {"h", false}}},
        {"<fontconfig><match><dir>/not/here</dir></match></fontconfig>", Dirs{}},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><fontconfig><dir>/caf\xe9</dir></fontconfig>",
         Dirs{{"/caf\xc3\xa9", false}}},
        // hostile or malformed
        {"", std::nullopt},
        {"<fontconfig><dir>/a</dir>", std::nullopt},
        {"<fontconfig><dir>/a</dir></fontconfig><dir>/b</dir>", std::nullopt},
        {"<fontconfig><dir>/caf\xe9</dir></fontconfig>", std::nullopt},
        {"<fontconfig><dir>/a\0b</dir></fontconfig>"s, std::nullopt},
        {"<fontconfig><dir>&undeclared;</dir></fontconfig>", std::nullopt},
        {"<!DOCTYPE fontconfig [<!ENTITY a \"/x\">]><fontconfig><dir>&a;</dir></fontconfig>", std::nullopt},
        {"<!DOCTYPE fontconfig [<!ATTLIST dir prefix CDATA \"xdg\">]><fontconfig><dir>/a</dir></fontconfig>",
         std::nullopt},
        {"<!DOCTYPE fontconfig SYSTEM \"file:///etc/passwd\"><fontconfig><dir>/a</dir></fontconfig>",
         Dirs{{"/a", false}}},
        {"<fontconfig>" + nested + "<dir>/a</dir></fontconfig>", Dirs{{"/a", false}}},
        {"<fontconfig><dir>" + deep + "</dir></fontconfig>", Dirs{{deep, false}}},
    };

    for (const auto& c : cases)
        EXPECT_EQ (describe (framework::parseFontsConf (c.text)), describe (c.dirs)) << c.text.substr (0, 60);
}

TEST (FontsConfReader, OnlyARegularFileIsRead)
{
    const std::string folder = std::getenv ("TZ_TEST_TMP");
    const auto file = folder + "/fonts.conf";
    const auto fifo = folder + "/fonts-fifo.conf";
    auto* out = std::fopen (file.c_str(), "w");
    ASSERT_NE (out, nullptr);
    std::fputs (fontconfigsOwn.c_str(), out);
    std::fclose (out);
    // Removes a fifo left from an earlier run, which would otherwise make mkfifo fail.
    std::remove (fifo.c_str());
    ASSERT_EQ (::mkfifo (fifo.c_str(), 0600), 0);

    // The four dir elements of fontconfigsOwn, read back from a regular file.
    EXPECT_EQ (framework::readFontsConf (file.c_str()).value_or (Dirs{}).size(), 4u);
    EXPECT_EQ (framework::readFontsConf (fifo.c_str()), std::nullopt); // returns at once, with no writer
    EXPECT_EQ (framework::readFontsConf (folder.c_str()), std::nullopt);
    EXPECT_EQ (framework::readFontsConf ((folder + "/missing.conf").c_str()), std::nullopt);

    std::remove (file.c_str());
    std::remove (fifo.c_str());
}
} // namespace
