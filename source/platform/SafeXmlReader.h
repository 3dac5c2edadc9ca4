#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace platform
{
/** Deepest element nesting that isXmlSafeToParse accepts; the program's own XML files nest two or three levels. */
inline constexpr int maxXmlNestingDepth = 64;

/** Most elements that isXmlSafeToParse accepts: the readers look every key up among those before it, so their work
    grows with the square of this count. The program's own files hold a few dozen. */
inline constexpr std::int64_t maxXmlElements = 256;

/** Most attributes that isXmlSafeToParse accepts: each one's name is looked up among the names before it. */
inline constexpr std::int64_t maxXmlAttributes = 512;

/** Most work that isXmlSafeToParse accepts for what juce::XmlDocument does over and over with the same text: it
    appends each entity of an attribute value to the value built so far (the sum over values of (entities + 1)
    times the value's length), and each open element searches the rest of the text for the '>' of an end tag that
    has none (the open elements times the rest of the text). */
inline constexpr std::int64_t maxXmlRepeatedWork = std::int64_t{1} << 20;

/** Largest settings file that is read or written at all; the program's own settings files stay below 2 KB. */
inline constexpr std::size_t maxSettingsFileSize = 64 * 1024;

/** A nesting depth that juce::XmlDocument never exceeds while parsing the text (its parser recurses once per
    level). Exact for plain documents; from the first construct outside that plain subset on (an unknown entity, a
    tag the parser would read differently) every further '<' that is not "</" counts as one more level. INT_MAX for
    text the parser might never finish: a document type declaration, whose entities may expand without bound, and a
    processing instruction inside an element, after which juce::XmlDocument can loop for ever. */
int xmlNestingBound (const juce::String& text);

/** True when xmlNestingBound of the text is at most maxXmlNestingDepth. */
bool isXmlShallow (const juce::String& text);

/** True when juce::XmlDocument may parse the text, and the program read what it builds, with work linear in the
    text's length and a stack of at most maxXmlNestingDepth levels: the text is shallow, holds at most
    maxXmlElements elements and maxXmlAttributes attributes, the parser repeats at most maxXmlRepeatedWork of its
    work, and no '&' follows its last ';' (the parser would search the rest of the text for that entity's ';' once
    per '&'). Counted exactly for plain documents, and from the first construct outside that subset on as if every
    '<' opened an element, every '=' an attribute and the rest were one attribute value. */
bool isXmlSafeToParse (const juce::String& text);

/** juce::parseXML of the text when isXmlSafeToParse accepts it; nullptr otherwise, or when it is not XML. */
std::unique_ptr<juce::XmlElement> parseXmlSafely (const juce::String& text);

/** The bytes of a regular file, at most maxBytes of them. Nothing when the file is missing, unreadable, larger, or
    not a regular file at the end of its links (a FIFO, socket, device or folder): it is opened without blocking
    and checked through the open descriptor, so what is read is what was checked. */
std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, std::size_t maxBytes);

/** The document element of an XML file read through readRegularFile (decoded as juce::XmlDocument decodes a file)
    and parsed only when isXmlSafeToParse accepts it; nullptr otherwise. */
std::unique_ptr<juce::XmlElement> parseXmlFileSafely (const juce::File& file, std::size_t maxBytes);
} // namespace platform
