#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform
{
/** Deepest element nesting that the reader accepts; the program's own XML files nest two or three levels. */
inline constexpr int maxXmlNestingDepth = 64;

/** Most elements that the reader accepts: the callers look every key up among those before it, so their work
    grows with the square of this count. The program's own files hold a few dozen. */
inline constexpr std::int64_t maxXmlElements = 256;

/** Most attributes that the reader accepts in a whole document. */
inline constexpr std::int64_t maxXmlAttributes = 512;

/** Largest settings file that is read or written at all; the program's own settings files stay below 2 KB. */
inline constexpr std::size_t maxSettingsFileSize = 64 * 1024;

/** The document element of XML text read with expat, a parser made for hostile input, built as the juce::XmlElement
    tree that juce::XmlDocument would build from the same document: text runs (entities and CDATA sections
    resolved) become one text element each, runs of nothing but white space are dropped, comments and processing
    instructions are skipped. The text is UTF-16 after its byte-order mark and UTF-8 otherwise, whatever its XML
    declaration says, as JUCE reads a file.

    nullptr for anything but a well-formed XML 1.0 document (malformed or overlong UTF-8, a NUL, a character XML
    forbids, an undeclared entity, text after the document element), for a document with a document type
    declaration (refused where it starts, so that no entity is ever declared and no other file is opened), and for
    one past maxXmlNestingDepth, maxXmlElements or maxXmlAttributes. The work is linear in the size of the text; the
    tree is built without recursion. */
std::unique_ptr<juce::XmlElement> parseXmlSafely (const void* data, std::size_t size);

/** parseXmlSafely of the text's UTF-8 bytes. */
std::unique_ptr<juce::XmlElement> parseXmlSafely (const juce::String& text);

/** The text of XML bytes as parseXmlSafely reads it: UTF-16 after its byte-order mark decoded to UTF-8, anything else
    as it is; nothing when the UTF-16 does not decode. */
std::optional<std::string> xmlTextAsUtf8 (const void* data, std::size_t size);

/** The text without its character references to characters that XML forbids ("&#27;", "&#xFFFE;": every number up
    to U+10FFFF that isXmlCharacter refuses), which JUCE's XML writer wrote for control characters, U+FFFE and U+FFFF.
    Comments, CDATA sections and processing instructions are left as they are. Linear in the size of the text. */
std::string withoutReferencesToForbiddenCharacters (std::string_view utf8);

/** Where an element directly inside the document element lies in the text: its bytes from its start tag's '<' to
    the end of its end tag, its tag name and the value of the attribute asked for. */
struct XmlChildSpan
{
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string tag;
    std::string attribute;
};

/** The elements directly inside the document element of a UTF-8 text, and where the document element's end tag
    starts. */
struct XmlChildSpans
{
    std::vector<XmlChildSpan> children;
    std::size_t endTagBegin = 0;
};

/** The elements directly inside the document element of a UTF-8 text that parseXmlSafely reads, with the value of
    the named attribute of each; nothing for a text that it refuses or whose document element has no end tag. */
std::optional<XmlChildSpans> findXmlChildSpans (std::string_view utf8, const char* attributeName);

/** True for a character that an XML 1.0 document may hold: tab, line feed, carriage return and U+0020 to U+10FFFF,
    except the surrogates, U+FFFE and U+FFFF. parseXmlSafely refuses text with any other, so a settings file cannot
    hold one (written as a character reference, it makes the save fail). */
bool isXmlCharacter (juce::juce_wchar character) noexcept;

/** The bytes of a regular file, at most maxBytes of them. Nothing when the file is missing, unreadable, larger, or
    not a regular file at the end of its links (a FIFO, socket, device or folder): it is opened without blocking
    and checked through the open descriptor, so what is read is what was checked. */
std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, std::size_t maxBytes);

/** parseXmlSafely of a file read through readRegularFile; nullptr when either refuses it. */
std::unique_ptr<juce::XmlElement> parseXmlFileSafely (const juce::File& file, std::size_t maxBytes);
} // namespace platform
