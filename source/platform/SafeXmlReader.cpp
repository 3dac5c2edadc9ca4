#include "platform/SafeXmlReader.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

#if !JUCE_WINDOWS
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform
{
namespace
{
using Text = juce::String::CharPointerType;

constexpr int unbounded = std::numeric_limits<int>::max();

// What the scan finds in a text: its nesting bound and upper bounds of what the parser builds from it.
struct XmlScan
{
    int depth = 0;
    std::int64_t elements = 0;
    std::int64_t attributes = 0;
    // Work the parser repeats over the same text. For each attribute value, (entities + 1) x its length: every
    // entity and the text between two entities is appended to the value built so far, each append costing the
    // length of the whole value again. For an end tag with no '>' after it, the open elements x the rest of the
    // text: each of them searches the rest for that '>' before it gives up.
    std::int64_t repeatedWork = 0;
};

std::int64_t attributeWorkOf (std::int64_t entities, std::int64_t length) noexcept
{
    // Both are below 2^31 (the text's length), so the product fits.
    return (entities + 1) * length;
}

// The characters juce::XmlDocument reads as part of a name, limited to ASCII: a name that goes on with any other
// letter leaves the plain subset.
bool isNameCharacter (juce::juce_wchar c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == ':' || c == '.';
}

// White space that the parser skips in every locale.
bool isPlainSpace (juce::juce_wchar c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool startsWith (Text p, const char* prefix) noexcept
{
    for (; *prefix != 0; ++prefix, ++p)
        if (*p != static_cast<juce::juce_wchar> (static_cast<unsigned char> (*prefix)))
            return false;
    return true;
}

// Moves past the marker that ends a construct whose opening is openingLength characters long, searching from just
// after the opening as the parser does; false when the text ends first.
bool skipPast (Text& p, int openingLength, const char* endMarker) noexcept
{
    p += openingLength;
    const auto index = p.indexOf (juce::CharPointer_ASCII (endMarker));
    if (index < 0)
        return false;
    p += index + static_cast<int> (std::strlen (endMarker));
    return true;
}

// Moves past an entity that the parser turns into exactly one character: a predefined one in lower case, or a
// character reference of 1 to 12 decimal or 1 to 8 hexadecimal digits. False for anything else, p unmoved.
bool skipPlainEntity (Text& p) noexcept
{
    for (const auto* name : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"})
    {
        if (startsWith (p, name))
        {
            p += static_cast<int> (std::strlen (name));
            return true;
        }
    }

    if (!startsWith (p, "&#"))
        return false;

    auto q = p + 2;
    const auto hex = *q == 'x' || *q == 'X';
    if (hex)
        ++q;

    int digits = 0;
    for (; hex ? juce::CharacterFunctions::getHexDigitValue (*q) >= 0 : (*q >= '0' && *q <= '9'); ++q)
        ++digits;

    if (*q != ';' || digits < 1 || digits > (hex ? 8 : 12))
        return false;

    p = q + 1;
    return true;
}

enum class TagEnd
{
    selfClosed,
    opened,
    textEnded,
    unknown
};

// Reads the attributes of a start tag as the parser does, up to and past the tag's end, counting them and the
// work of their values. unknown leaves p where the tag stops being plain (a name, a value without quotes, a
// comment inside the tag, an unknown entity).
TagEnd skipAttributes (Text& p, XmlScan& scan) noexcept
{
    for (;;)
    {
        while (isPlainSpace (*p))
            ++p;

        const auto c = *p;
        if (c == 0)
            return TagEnd::textEnded;
        if (c == '/' && p[1] == '>')
        {
            p += 2;
            return TagEnd::selfClosed;
        }
        if (c == '>')
        {
            ++p;
            return TagEnd::opened;
        }
        if (!isNameCharacter (c))
            return TagEnd::unknown;

        while (isNameCharacter (*p))
            ++p;
        while (isPlainSpace (*p))
            ++p;
        if (*p != '=')
            return TagEnd::unknown;
        ++p;
        while (isPlainSpace (*p))
            ++p;

        const auto quote = *p;
        if (quote != '"' && quote != '\'')
            return TagEnd::unknown;

        ++scan.attributes;
        std::int64_t entities = 0;
        std::int64_t length = 0;

        for (++p; *p != quote; ++length)
        {
            if (*p == 0)
                return TagEnd::textEnded;
            if (*p != '&')
                ++p;
            else if (skipPlainEntity (p))
                ++entities;
            else
                return TagEnd::unknown;
        }
        ++p;
        scan.repeatedWork += attributeWorkOf (entities, length);
    }
}
// Scans the text as juce::XmlDocument reads it (see xmlNestingBound).
XmlScan scanXml (const juce::String& text)
{
    XmlScan scan;

    // Entities of a document type may expand into one another without end.
    if (text.contains ("<!DOCTYPE"))
    {
        scan.depth = unbounded;
        return scan;
    }

    int depth = 0;

    // From p on the text is no longer read exactly: any '<' may open an element there, even inside what looks like
    // a value or a comment, and none is taken to close one; any '=' may start an attribute, and all of the rest
    // may be one attribute value holding every '&' as an entity. A processing instruction there might sit inside
    // an element (see below).
    const auto countFrom = [&depth, &scan] (Text p)
    {
        const auto start = p;
        std::int64_t ampersands = 0;
        // The first end tag since the last '>', if any.
        std::optional<Text> endTagWithoutClose;
        for (; !p.isEmpty(); ++p)
        {
            const auto c = *p;
            if (c == '=')
                ++scan.attributes;
            if (c == '&')
                ++ampersands;
            if (c == '>')
                endTagWithoutClose.reset();
            if (c == '<' && p[1] == '/' && !endTagWithoutClose.has_value())
                endTagWithoutClose = p;
            if (c != '<' || p[1] == '/')
                continue;
            if (p[1] == '?')
            {
                scan.depth = unbounded;
                return scan;
            }
            ++scan.elements;
            scan.depth = juce::jmax (scan.depth, ++depth);
        }
        scan.repeatedWork += attributeWorkOf (ampersands, static_cast<std::int64_t> (p - start));
        if (endTagWithoutClose.has_value())
            scan.repeatedWork += scan.depth * static_cast<std::int64_t> (p - *endTagWithoutClose);
        return scan;
    };

    auto p = text.getCharPointer();

    for (;;)
    {
        const auto c = *p;

        if (c == 0)
            return scan;

        if (c == '&')
        {
            if (!skipPlainEntity (p))
                return countFrom (p);
            continue;
        }

        if (c != '<')
        {
            ++p;
            continue;
        }

        // Where one of these runs to the end of the text the parser stops, and so does the scan.
        if (startsWith (p, "<!--"))
        {
            if (!skipPast (p, 4, "-->"))
                return scan;
            continue;
        }

        if (startsWith (p, "<?"))
        {
            // Inside an element, a processing instruction followed by text sends juce::XmlDocument round in
            // circles for ever; before the document element it is skipped.
            if (depth > 0)
            {
                scan.depth = unbounded;
                return scan;
            }
            if (!skipPast (p, 2, "?>"))
                return scan;
            continue;
        }

        if (startsWith (p, "<![CDATA["))
        {
            if (!skipPast (p, 9, "]]>"))
                return scan;
            continue;
        }

        if (p[1] == '/')
        {
            const auto endTag = p;
            if (!skipPast (p, 2, ">"))
            {
                scan.repeatedWork += depth * static_cast<std::int64_t> (std::strlen (endTag.getAddress()));
                return scan;
            }
            depth = juce::jmax (0, depth - 1);
            continue;
        }

        // A start tag: the parser also accepts white space or a comment before the name; that is left to the count.
        const auto tagStart = p;
        ++p;
        if (!isNameCharacter (*p))
            return countFrom (tagStart);
        while (isNameCharacter (*p))
            ++p;
        ++scan.elements;
        scan.depth = juce::jmax (scan.depth, ++depth);

        switch (skipAttributes (p, scan))
        {
            case TagEnd::selfClosed:
                --depth;
                break;
            case TagEnd::opened:
                break;
            case TagEnd::textEnded:
                return scan;
            case TagEnd::unknown:
                return countFrom (p);
        }
    }
}

// An entity the parser does not know is searched for its ';' to the end of the text; where there is none, the
// search is repeated for every '&' that follows, and the text costs the square of its length.
bool hasAmpersandAfterLastSemicolon (const juce::String& text)
{
    auto p = text.getCharPointer();
    bool ampersandSinceSemicolon = false;
    for (auto c = p.getAndAdvance(); c != 0; c = p.getAndAdvance())
    {
        if (c == ';')
            ampersandSinceSemicolon = false;
        else if (c == '&')
            ampersandSinceSemicolon = true;
    }
    return ampersandSinceSemicolon;
}
} // namespace

int xmlNestingBound (const juce::String& text)
{
    return scanXml (text).depth;
}

bool isXmlSafeToParse (const juce::String& text)
{
    const auto scan = scanXml (text);
    return scan.depth <= maxXmlNestingDepth && scan.elements <= maxXmlElements && scan.attributes <= maxXmlAttributes &&
           scan.repeatedWork <= maxXmlRepeatedWork && !hasAmpersandAfterLastSemicolon (text);
}

bool isXmlShallow (const juce::String& text)
{
    return xmlNestingBound (text) <= maxXmlNestingDepth;
}

std::unique_ptr<juce::XmlElement> parseXmlSafely (const juce::String& text)
{
    if (!isXmlSafeToParse (text))
        return nullptr;
    return juce::parseXML (text);
}

std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, std::size_t maxBytes)
{
    if (file == juce::File())
        return std::nullopt;

#if JUCE_WINDOWS
    // No file-system FIFOs here: a regular file is anything that exists and is not a folder.
    if (!file.existsAsFile() || file.getSize() < 0 || static_cast<std::size_t> (file.getSize()) > maxBytes)
        return std::nullopt;

    juce::MemoryBlock bytes;
    if (!file.loadFileAsData (bytes) || bytes.getSize() > maxBytes)
        return std::nullopt;
    return bytes;
#else
    // Opening without blocking: a FIFO opens at once instead of waiting for a writer, and is then refused below.
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;

    std::optional<juce::MemoryBlock> result;
    struct stat info = {};

    if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_size >= 0 &&
        static_cast<std::size_t> (info.st_size) <= maxBytes)
    {
        // Read to the end, so that a file that grew beyond the limit since the check is refused as well.
        juce::MemoryOutputStream bytes;
        char chunk[8192];
        bool failed = false;

        for (;;)
        {
            const auto got = ::read (fd, chunk, sizeof (chunk));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
            {
                failed = got < 0;
                break;
            }

            bytes.write (chunk, static_cast<std::size_t> (got));
            if (bytes.getDataSize() > maxBytes)
            {
                failed = true;
                break;
            }
        }

        if (!failed)
            result = bytes.getMemoryBlock();
    }

    ::close (fd);
    return result;
#endif
}

std::unique_ptr<juce::XmlElement> parseXmlFileSafely (const juce::File& file, std::size_t maxBytes)
{
    const auto bytes = readRegularFile (file, maxBytes);
    if (!bytes.has_value())
        return nullptr;

    // Decoded as juce::XmlDocument decodes a file: UTF-16 after its byte-order mark, else UTF-8 without one.
    return parseXmlSafely (juce::String::createStringFromData (bytes->getData(), static_cast<int> (bytes->getSize())));
}
} // namespace platform
