#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>
#include <optional>

namespace platform
{
/** Deepest element nesting that isXmlShallow accepts; the program's own XML files nest two or three levels. */
inline constexpr int maxXmlNestingDepth = 64;

/** Largest settings file that is read at all; the program's own settings files stay below 2 KB. */
inline constexpr std::size_t maxSettingsFileSize = 1024 * 1024;

/** A nesting depth that juce::XmlDocument never exceeds while parsing the text (its parser recurses once per
    level). Exact for plain documents; from the first construct outside that plain subset on (an unknown entity, a
    tag the parser would read differently) every further '<' that is not "</" counts as one more level. INT_MAX for
    text the parser might never finish: a document type declaration, whose entities may expand without bound, and a
    processing instruction inside an element, after which juce::XmlDocument can loop for ever. */
int xmlNestingBound (const juce::String& text);

/** True when xmlNestingBound of the text is at most maxXmlNestingDepth, so that juce::XmlDocument may parse it. */
bool isXmlShallow (const juce::String& text);

/** juce::parseXML of the text when isXmlShallow accepts it; nullptr otherwise, or when it is not XML. */
std::unique_ptr<juce::XmlElement> parseShallowXml (const juce::String& text);

/** The bytes of a regular file, at most maxBytes of them. Nothing when the file is missing, unreadable, larger, or
    not a regular file at the end of its links (a FIFO, socket, device or folder): it is opened without blocking
    and checked through the open descriptor, so what is read is what was checked. */
std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, std::size_t maxBytes);

/** The document element of an XML file read through readRegularFile (decoded as juce::XmlDocument decodes a file)
    and parsed only when isXmlShallow accepts it; nullptr otherwise. */
std::unique_ptr<juce::XmlElement> parseXmlFileSafely (const juce::File& file, std::size_t maxBytes);
} // namespace platform
