#include "FifoWatchdog.h"
#include "TempHome.h"

#include "platform/SafeXmlReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

namespace
{
constexpr int unbounded = std::numeric_limits<int>::max();

// The element nesting of a parsed document: the levels juce::XmlDocument went down to build it.
int treeDepth (const juce::XmlElement& element)
{
    int deepest = 0;
    for (const auto* child : element.getChildIterator())
        if (!child->isTextElement())
            deepest = juce::jmax (deepest, treeDepth (*child));
    return deepest + 1;
}

// The parser's depth for a text it parses; 0 when it gives no element.
int parsedDepth (const juce::String& text)
{
    const auto xml = juce::parseXML (text);
    return xml != nullptr ? treeDepth (*xml) : 0;
}

TEST (XmlNestingBound, IsExactForPlainDocumentsAndNeverBelowTheParser)
{
    const struct
    {
        const char* text;
        int bound;
    } cases[] = {
        // plain documents, read exactly
        {"<a/>", 1},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"k\" val=\"&lt;b&gt; &amp; &#233; "
         "&#x1F3B8;\"/>\n  <VALUE name=\"n\"><TEXT>&lt;i&gt;</TEXT></VALUE>\n</PROPERTIES>\n",
         3},
        {"<a><b><c/></b><b/></a>", 3},
        {"<a x='1' y = \"2\"><b/></a>", 2},
        {"<!-- <x><x> --><a><!-- <x><x> --><b/></a>", 2},
        {"<a><![CDATA[<x><x>]]><b/></a>", 2},
        {"<?pi <x><x> ?><a/>", 1},
        {"<a><b></a>", 2},
        // what a plain scan would take for closes or comments is text inside a value
        {"<r a=\"</r></r>\"><b><c/></b></r>", 3},
        {"<r a='\"</r>' b=\"'</r>\"><b><c/></b></r>", 3},
        {"<r a=\"<!--\"><b><c/></b><d a=\"-->\"/></r>", 3},
        {"<r a=\"<![CDATA[\"><b><c/></b><d a=\"]]>\"/></r>", 3},
        // outside the plain subset every later '<' counts
        {"<r a=\"&x\" b=\"y;\"><b><c/></b></r>", 3},       // an unknown entity runs to the next ';'
        {"<r a=\"&#x\"><b><c/></b>\"><d><e/></d></r>", 5}, // a broken reference swallows the quote
        {"<r>&<b><c/></b>;</r>", 3},                       // an entity name parsed as elements
        {"<r>&AMP;<b/></r>", 2},                           // entity names are read ignoring case
        {"<r>< b><c/></b></r>", 3},                        // white space before a name
        {"<r <!-- c --> a=\"1\"><b/></r>", 3},             // a comment inside a tag
        {"<r a=b><c/><d/></r>", 3},                        // a value without quotes
        {"<r>\xc3\xa9<\xc3\xa9><b/></\xc3\xa9></r>", 3},   // a name outside ASCII
        // the parser may never finish these: entities of a document type, text after an instruction
        {"<!DOCTYPE r [<!ENTITY e \"<a>&e;</a>\">]><r>&e;</r>", unbounded},
        {"<r><?pi?><b/></r>", unbounded},
        {"<r>&bad<?pi?>text</r>", unbounded},
    };

    for (const auto& c : cases)
    {
        const auto text = juce::String::fromUTF8 (c.text);
        EXPECT_EQ (platform::xmlNestingBound (text), c.bound) << c.text;
        if (c.bound != unbounded)
        {
            EXPECT_GE (c.bound, parsedDepth (text)) << c.text;
        }
    }
}

TEST (XmlNestingBound, TricksAroundDeepNestingAreNeverShallow)
{
    const auto deep = juce::String::repeatedString ("<a>", 100000);
    const auto closes = juce::String::repeatedString ("</a>", 100000);
    const struct
    {
        juce::String before, after;
    } cases[] = {
        {"", ""},
        {"<r a=\"" + closes + "\">", "</r>"},
        {"<r a='" + closes + "'>", "</r>"},
        {"<r a=\"<!--\">", "<b a=\"-->\"/>"},
        {"<r a=\"<![CDATA[\">", "]]>"},
        {"<r a=\"<?\">", "?>"},
        {"<r a=\"&x\" b=\"", ";\">"},
        {"<r>&", ";</r>"},
        {"<r>< ", ""},
        {"<r>" + juce::String::repeatedString ("<![CDATA[</a>]]>", 100000), ""},
        {"<r>" + juce::String::repeatedString ("<!--</a>-->", 100000), ""},
    };

    for (const auto& c : cases)
    {
        EXPECT_FALSE (platform::isXmlShallow (c.before + deep + c.after)) << c.before.substring (0, 20);
        EXPECT_EQ (platform::parseXmlSafely (c.before + deep + c.after), nullptr) << c.before.substring (0, 20);
    }

    // Just within the limit the text still parses.
    const auto limit = platform::maxXmlNestingDepth;
    EXPECT_NE (platform::parseXmlSafely (juce::String::repeatedString ("<a>", limit) +
                                         juce::String::repeatedString ("</a>", limit)),
               nullptr);
    EXPECT_EQ (platform::parseXmlSafely (juce::String::repeatedString ("<a>", limit + 1) +
                                         juce::String::repeatedString ("</a>", limit + 1)),
               nullptr);
}

TEST (XmlNestingBound, RandomTextsNeverNestDeeperThanTheBound)
{
    // Pieces that move the parser between its states; a fixed seed keeps the run repeatable.
    const char* const pieces[] = {"<a>",  "</a>", "<b/>", "<c x=\"", "\"",    "'",   "=",         " ",   ">",
                                  "<",    "/",    "a",    "<!--",    "-->",   "<?",  "?>",        "&",   ";",
                                  "&lt;", "&#",   "x",    "1",       "&amp;", "< a", "<![CDATA[", "]]>", "<d y='"};
    std::mt19937 random (22);
    std::uniform_int_distribution<int> length (1, 40);
    std::uniform_int_distribution<int> piece (0, static_cast<int> (std::size (pieces)) - 1);

    int parsed = 0;
    for (int i = 0; i < 40000; ++i)
    {
        // Every other text sits inside a root element, where most of the parser's states are reached.
        juce::String text (i % 2 == 0 ? "<r>" : "");
        for (int n = length (random); n > 0; --n)
            text << pieces[piece (random)];
        if (i % 2 == 0)
            text << "</r>";

        const auto bound = platform::xmlNestingBound (text);
        if (bound == unbounded)
            continue;

        const auto depth = parsedDepth (text);
        parsed += depth > 0 ? 1 : 0;
        ASSERT_GE (bound, depth) << text;
    }
    EXPECT_GT (parsed, 1000) << "too few texts parsed to show anything";
}

// n copies of the text made by piece (i) for i = 0 .. n - 1.
juce::String repeatedPieces (int n, const std::function<juce::String (int)>& piece)
{
    juce::String text;
    for (int i = 0; i < n; ++i)
        text << piece (i);
    return text;
}

TEST (XmlSafeToParse, TextsOnWhichTheParserWorksMoreThanLinearlyAreRefusedUpToTheirLimits)
{
    const auto entities = [] (int n) { return "<r a=\"" + juce::String::repeatedString ("&amp;", n) + "\"/>"; };
    const auto elements = [] (int n)
    { return "<r>" + repeatedPieces (n - 1, [] (int i) { return "<v k=\"" + juce::String (i) + "\"/>"; }) + "</r>"; };
    const auto attributes = [] (int n)
    { return "<r" + repeatedPieces (n, [] (int i) { return " a" + juce::String (i) + "=\"\""; }) + "/>"; };
    // The largest value whose rebuilding stays within the limit has about the square root of it in entities.
    const auto entitiesAtLimit = static_cast<int> (std::sqrt (static_cast<double> (platform::maxXmlRepeatedWork))) - 1;

    const struct
    {
        const char* what;
        juce::String text;
        bool safe;
    } cases[] = {
        {"bare ampersands", "<r>" + juce::String::repeatedString ("&", 1000) + "</r>", false},
        {"an unknown entity after the last ';'", "<r>a;b&c</r>", false},
        {"an unknown entity before a ';'", "<r>&c;b</r>", true},
        {"a character reference cut by the end", "<r>&#x41", false},
        {"entities in one value at the limit", entities (entitiesAtLimit), true},
        {"entities in one value past the limit", entities (entitiesAtLimit + 100), false},
        {"the same entities in text", "<r>" + juce::String::repeatedString ("&amp;", 20000) + "</r>", true},
        {"elements at the limit", elements (static_cast<int> (platform::maxXmlElements)), true},
        {"elements past the limit", elements (static_cast<int> (platform::maxXmlElements) + 1), false},
        {"attributes at the limit", attributes (static_cast<int> (platform::maxXmlAttributes)), true},
        {"attributes past the limit", attributes (static_cast<int> (platform::maxXmlAttributes) + 1), false},
        // Every open element searches the rest of the text for the '>' of an end tag that has none.
        {"an end tag cut by the end", "<r><a>text</a", true},
        {"an end tag without '>' under deep nesting",
         juce::String::repeatedString ("<a>", 60) + "</" +
             juce::String::repeatedString ("x", static_cast<int> (platform::maxXmlRepeatedWork / 60)),
         false},
        // Past an unknown entity every '=' may be an attribute and every '&' an entity of one value.
        {"attributes after an unknown entity", "<r>&u;" + juce::String::repeatedString ("=", 600) + "</r>", false},
        {"an end tag without '>' after an unknown entity",
         "<r>&u;" + juce::String::repeatedString ("<a>", 60) + "</" +
             juce::String::repeatedString ("x", static_cast<int> (platform::maxXmlRepeatedWork / 60)),
         false},
        {"entities after an unknown entity",
         "<r>&u;" + juce::String::repeatedString ("&amp;", entitiesAtLimit + 100) + "</r>", false},
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (platform::isXmlSafeToParse (c.text), c.safe) << c.what;
        if (!c.safe)
        {
            EXPECT_EQ (platform::parseXmlSafely (c.text), nullptr) << c.what;
        }
    }
}

class ReadRegularFileTest : public tz_test::TempHomeTest
{
};

TEST_F (ReadRegularFileTest, ReadsOnlyRegularFilesWithinTheLimit)
{
    const auto regular = root.getChildFile ("regular.xml");
    ASSERT_TRUE (regular.replaceWithText ("12345678"));
    const auto fifo = root.getChildFile ("fifo.xml");
    ASSERT_TRUE (tz_test::makeFifo (fifo));
    const auto linkToRegular = root.getChildFile ("link-regular.xml");
    ASSERT_TRUE (regular.createSymbolicLink (linkToRegular, true));
    const auto linkToFifo = root.getChildFile ("link-fifo.xml");
    ASSERT_TRUE (fifo.createSymbolicLink (linkToFifo, true));

    const struct
    {
        juce::File file;
        std::size_t limit;
        bool read;
    } cases[] = {
        {regular, 8, true},
        {regular, 7, false},
        {linkToRegular, 8, true},
        {fifo, 8, false},
        {linkToFifo, 8, false},
        {root, 8, false},
        {juce::File ("/dev/null"), 8, false},
        {root.getChildFile ("missing.xml"), 8, false},
        {juce::File(), 8, false},
    };

    for (const auto& c : cases)
    {
        std::optional<juce::MemoryBlock> bytes;
        EXPECT_TRUE (
            tz_test::finishesWithoutBlockingOn (fifo, [&] { bytes = platform::readRegularFile (c.file, c.limit); }))
            << c.file.getFullPathName();
        EXPECT_EQ (bytes.has_value(), c.read) << c.file.getFullPathName() << " limit " << c.limit;
        if (c.read && bytes.has_value())
        {
            EXPECT_EQ (*bytes, juce::MemoryBlock ("12345678", 8));
        }
    }
}
} // namespace
