/*
 * Tests the restricted XML reader. `parseXmlSafely`, given text or a byte span, returns a
 * `juce::XmlElement` tree or null. It refuses document types and repeated attributes, and it caps
 * the element count, attribute count and nesting depth. `isXmlCharacter` gives exactly the
 * characters the reader takes back. `readRegularFile` and `parseXmlFileSafely` read only regular
 * files within a byte limit. Trees are compared as one-line text, and file reads run inside
 * `finishesWithoutBlockingOn`, so a read that would hang on a FIFO fails instead of stalling the
 * suite.
 */
#include "FifoWatchdog.h"
#include "TempHome.h"

#include "platform/SafeXmlReader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
// Compact output without a header lets a parsed tree be compared as a string with the expected
// text in the tables. JUCE's writer escapes text again, which is why `&lt;` and `&amp;amp;` appear
// there.
juce::String singleLine (const juce::XmlElement& element)
{
    return element.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

// The expected trees show the reader's output as JUCE writes it. For example, `&#x1F3B8;` comes
// back as the decimal `&#127928;` (0x1F3B8 = 127928). The CDATA text `&amp;` is literal text, so
// it is written back as `&amp;amp;`.
TEST (SafeXmlReader, BuildsTheTreeThatTheCallersRead)
{
    const struct
    {
        const char* text;
        const char* tree;
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<PROPERTIES>\r\n  <VALUE name=\"k\" val=\"0.5\"/>\r\n"
         "  <VALUE name=\"x\"><TEXT val=\"&lt;a&gt;\"/></VALUE>\r\n</PROPERTIES>\r\n",
         "<PROPERTIES><VALUE name=\"k\" val=\"0.5\"/><VALUE name=\"x\"><TEXT val=\"&lt;a&gt;\"/></VALUE></PROPERTIES>"},
        // Entities, references and CDATA sections resolved into one run of text; comments and processing
        // instructions skipped; runs of only white space dropped, the others kept whole.
        {"<a x='1' y=\"&lt;&#233;&#x1F3B8;&#9;&#13;&#10;\"><b/> text &amp; more<![CDATA[<c>&amp;]]><!-- c --><?pi?> "
         "tail\n<b>  </b>\n</a>",
         "<a x=\"1\" y=\"&lt;&#233;&#127928;&#9;&#13;&#10;\"><b/> text &amp; more&lt;c&gt;&amp;amp; tail\n<b/></a>"},
        // Line ends in text read as line feeds, as in every XML parser; in attributes as spaces.
        {"<a v=\"1\r\n2\">1\r\n2\r3</a>", "<a v=\"1 2\">1\n2\n3</a>"},
        // Names with a prefix are names like any other.
        {"<x:a xmlns:x=\"urn:x\" x:b=\"1\"/>", "<x:a xmlns:x=\"urn:x\" x:b=\"1\"/>"},
    };

    for (const auto& c : cases)
    {
        // The table texts are UTF-8 byte strings, so they are decoded as UTF-8 rather than taken
        // as ASCII.
        const auto xml = platform::parseXmlSafely (juce::String::fromUTF8 (c.text));
        ASSERT_NE (xml, nullptr) << c.text;
        EXPECT_EQ (singleLine (*xml), juce::String (c.tree)) << c.text;
    }
}

// n copies of the text made by piece (i) for i = 0 .. n - 1.
std::string repeatedPieces (int n, const std::function<std::string (int)>& piece)
{
    // Pieces are appended in order of i; when n is zero or less, the loop never runs and the text
    // is empty.
    std::string text;
    for (int i = 0; i < n; ++i)
        text += piece (i);
    return text;
}

TEST (SafeXmlReader, RefusesDocumentTypesAndDocumentsPastItsLimits)
{
    // elements(n) yields n elements in all: the root `r` plus n − 1 children. So
    // elements(`maxXmlElements`) sits exactly at the cap and elements(`maxXmlElements` + 1) one
    // past it.
    const auto elements = [] (int n)
    { return "<r>" + repeatedPieces (n - 1, [] (int i) { return "<v k=\"" + std::to_string (i) + "\"/>"; }) + "</r>"; };
    // attributes(n) puts n distinct attributes, a0 to a(n−1), on a single element.
    const auto attributes = [] (int n)
    { return "<r" + repeatedPieces (n, [] (int i) { return " a" + std::to_string (i) + "=\"\""; }) + "/>"; };
    // nested(n) opens n `a` elements and then closes all of them, giving a depth of n.
    const auto nested = [] (int n)
    { return repeatedPieces (n, [] (int) { return "<a>"; }) + repeatedPieces (n, [] (int) { return "</a>"; }); };

    const struct
    {
        const char* what;
        std::string text;
        bool read;
    } cases[] = {
        {"elements at the limit", elements (static_cast<int> (platform::maxXmlElements)), true},
        {"elements past the limit", elements (static_cast<int> (platform::maxXmlElements) + 1), false},
        {"attributes at the limit", attributes (static_cast<int> (platform::maxXmlAttributes)), true},
        {"attributes past the limit", attributes (static_cast<int> (platform::maxXmlAttributes) + 1), false},
        {"attributes past the limit over several elements",
         "<r>" + repeatedPieces (3, [] (int) { return "<v a=\"\" b=\"\" c=\"\"/>"; }) + attributes (504) + "</r>",
         false},
        {"nesting at the limit", nested (platform::maxXmlNestingDepth), true},
        {"nesting past the limit", nested (platform::maxXmlNestingDepth + 1), false},
        {"an empty document type", "<!DOCTYPE r><r/>", false},
        {"a document type with nothing but a comment", "<!DOCTYPE r [<!-- -->]><r/>", false},
        {"an attribute that comes twice", "<r a=\"1\" a=\"2\"/>", false},
        {"a well-formed document outside the settings format", "<html><body>hi</body></html>", true},
        {"no document", "", false},
        {"only white space", " \n", false},
        {"text that is no XML", "Tom & Jerry", false},
    };

    for (const auto& c : cases)
        EXPECT_EQ (platform::parseXmlSafely (c.text.data(), c.text.size()) != nullptr, c.read) << c.what;
}

// The characters a value may hold are exactly those whose text, as JUCE writes it, the reader takes back: at each
// edge of the ranges XML allows, in text and in an attribute.
TEST (SafeXmlReader, TakesBackAsJuceWritesItExactlyTheCharactersXmlAllows)
{
    // The values lie on each side of a boundary: the allowed tab, LF and CR among the C0 controls,
    // space, DEL and the C1 range, the surrogate block, U+FFFE/U+FFFF, the first supplementary
    // code point, and the top of the last plane.
    const juce::juce_wchar edges[] = {0x1,     0x8,     0x9,     0xa,      0xb,     0xc,    0xd,    0xe,
                                      0x1f,    0x20,    0x7f,    0x80,     0x85,    0x9f,   0xd7ff, 0xd800,
                                      0xdbff,  0xdc00,  0xdfff,  0xe000,   0xfffd,  0xfffe, 0xffff, 0x10000,
                                      0x1f3b8, 0xffffe, 0xfffff, 0x10fffd, 0x10fffe};
    for (const auto c : edges)
    {
        juce::XmlElement element ("v");
        element.setAttribute ("val", "a" + juce::String::charToString (c) + "b");
        element.addTextElement ("a" + juce::String::charToString (c) + "b");
        // The character goes through JUCE's own writer, so the test covers what JUCE writes for
        // it, including a character reference where JUCE uses one.
        const auto written = element.toString();
        // The parse must succeed exactly when `isXmlCharacter` accepts the character. For example,
        // a tab reads back, while U+0001, which JUCE writes as a reference XML forbids, is
        // refused.
        EXPECT_EQ (platform::parseXmlSafely (written) != nullptr, platform::isXmlCharacter (c))
            << "U+" << juce::String::toHexString (static_cast<int> (c)).toUpperCase();
    }
}

// The fixture provides `root`, a temporary folder for the files each test makes.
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

    // The limit is inclusive: the eight-byte file reads with a limit of 8 and is refused with a
    // limit of 7. A link to a regular file is followed, but a link to a FIFO, a folder, a
    // character device, a missing path and an empty File are all refused.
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
        // Every read runs under the watchdog for the FIFO, so a read that opens the FIFO and waits
        // for a writer fails here rather than hanging.
        EXPECT_TRUE (
            tz_test::finishesWithoutBlockingOn (fifo, [&] { bytes = platform::readRegularFile (c.file, c.limit); }))
            << c.file.getFullPathName();
        EXPECT_EQ (bytes.has_value(), c.read) << c.file.getFullPathName() << " limit " << c.limit;
        // Checking `has_value` as well keeps a row that wrongly came back empty from dereferencing
        // an empty optional.
        if (c.read && bytes.has_value())
        {
            EXPECT_EQ (*bytes, juce::MemoryBlock ("12345678", 8));
        }
    }
}

TEST_F (ReadRegularFileTest, ReadsUtf8AndUtf16FilesAfterTheirByteOrderMarks)
{
    const auto file = root.getChildFile ("settings.xml");
    const juce::String text (
        juce::String::fromUTF8 ("<PROPERTIES><VALUE name=\"n\" val=\"Bj\xc3\xb6rk\"/></PROPERTIES>"));

    for (const auto asUtf16 : {false, true})
    {
        // The third argument asks JUCE for byte-order-mark bytes, so both the UTF-8 and the UTF-16
        // file start with a mark that the reader must skip.
        ASSERT_TRUE (file.replaceWithText (text, asUtf16, true, nullptr));
        const auto xml = platform::parseXmlFileSafely (file, platform::maxSettingsFileSize);
        ASSERT_NE (xml, nullptr) << (asUtf16 ? "UTF-16" : "UTF-8");
        // Only the root was asserted non-null, so a missing `VALUE` child would dereference a null
        // pointer here.
        EXPECT_EQ (xml->getChildByName ("VALUE")->getStringAttribute ("val"), juce::String::fromUTF8 ("Bj\xc3\xb6rk"));
    }
}
} // namespace
