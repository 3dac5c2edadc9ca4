#include "platform/SafeXmlReader.h"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#if !JUCE_WINDOWS
#include "framework/files/RegularFile.h"
#endif

namespace platform
{
namespace
{
// Builds the element tree from expat's events. Open elements are kept on a stack of its own, so the depth of the
// document never reaches the call stack; the first refusal stops the parser.
class TreeBuilder
{
public:
    explicit TreeBuilder (XML_Parser p) : parser (p)
    {
        XML_SetUserData (parser, this);
        XML_SetElementHandler (parser, startElement, endElement);
        XML_SetCharacterDataHandler (parser, characterData);
        XML_SetStartDoctypeDeclHandler (parser, startDoctype);
    }

    // The document element once the whole text parsed without a refusal; nullptr otherwise.
    std::unique_ptr<juce::XmlElement> take (bool parsed)
    {
        if (!parsed || refused || root == nullptr || !open.empty())
            return nullptr;
        return std::move (root);
    }

private:
    static void startElement (void* data, const XML_Char* name, const XML_Char** attributes)
    {
        static_cast<TreeBuilder*> (data)->start (name, attributes);
    }

    static void endElement (void* data, const XML_Char*) { static_cast<TreeBuilder*> (data)->end(); }

    static void characterData (void* data, const XML_Char* text, int length)
    {
        auto& builder = *static_cast<TreeBuilder*> (data);
        if (!builder.open.empty())
            builder.text.append (text, static_cast<std::size_t> (length));
    }

    // Stopped where it starts: nothing it declares, inside or in another file, is ever read.
    static void startDoctype (void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        static_cast<TreeBuilder*> (data)->refuse();
    }

    void start (const XML_Char* name, const XML_Char** attributes)
    {
        if (refused)
            return;

        std::int64_t attributeCount = 0;
        while (attributes[2 * attributeCount] != nullptr)
            ++attributeCount;

        elements += 1;
        attributesSeen += attributeCount;
        if (elements > maxXmlElements || attributesSeen > maxXmlAttributes ||
            static_cast<int> (open.size()) >= maxXmlNestingDepth)
        {
            refuse();
            return;
        }

        flushText();
        auto element = std::make_unique<juce::XmlElement> (juce::String::fromUTF8 (name));

        // expat has already refused a name that comes twice, so no attribute replaces another.
        for (std::int64_t i = 0; i < attributeCount; ++i)
            element->setAttribute (juce::Identifier (juce::String::fromUTF8 (attributes[2 * i])),
                                   juce::String::fromUTF8 (attributes[2 * i + 1]));

        auto* raw = element.get();
        if (open.empty())
            root = std::move (element);
        else
            open.back()->addChildElement (element.release());
        open.push_back (raw);
    }

    void end()
    {
        if (refused)
            return;

        flushText();
        open.pop_back();
    }

    // A run of text becomes one text element, unless it is nothing but white space.
    void flushText()
    {
        if (!text.empty() && text.find_first_not_of (" \t\r\n") != std::string::npos)
            open.back()->addTextElement (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())));
        text.clear();
    }

    void refuse()
    {
        refused = true;
        XML_StopParser (parser, XML_FALSE);
    }

    XML_Parser parser;
    std::unique_ptr<juce::XmlElement> root;
    std::vector<juce::XmlElement*> open;
    std::string text;
    std::int64_t elements = 0;
    std::int64_t attributesSeen = 0;
    bool refused = false;
};

// Owns an expat parser.
struct ParserDeleter
{
    void operator() (XML_Parser parser) const noexcept { XML_ParserFree (parser); }
};

// UTF-16 of the given byte order as UTF-8; nothing for an odd length or a surrogate without its pair.
std::optional<std::string> utf16ToUtf8 (const unsigned char* bytes, std::size_t size, bool bigEndian)
{
    if (size % 2 != 0)
        return std::nullopt;

    const auto unitAt = [&] (std::size_t i) {
        return static_cast<std::uint32_t> (bigEndian ? (bytes[i] << 8) | bytes[i + 1] : (bytes[i + 1] << 8) | bytes[i]);
    };

    std::string text;
    text.reserve (size + size / 2);
    for (std::size_t i = 0; i < size; i += 2)
    {
        auto c = unitAt (i);
        if (c >= 0xdc00 && c < 0xe000)
            return std::nullopt;
        if (c >= 0xd800 && c < 0xdc00)
        {
            if (i + 2 >= size)
                return std::nullopt;
            const auto low = unitAt (i + 2);
            if (low < 0xdc00 || low >= 0xe000)
                return std::nullopt;
            c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
            i += 2;
        }
        char encoded[4];
        juce::CharPointer_UTF8 end (encoded);
        end.write (static_cast<juce::juce_wchar> (c));
        text.append (encoded, static_cast<std::size_t> (end.getAddress() - encoded));
    }
    return text;
}

std::unique_ptr<juce::XmlElement> parseUtf8 (const char* text, std::size_t size)
{
    // Always read as UTF-8, whatever the document declares: expat takes more characters into names in other
    // encodings, and what the program writes back is UTF-8. It still takes text that starts with a zero byte next
    // to a '<' for UTF-16; a zero byte, which XML forbids anywhere, is refused first.
    if (size == 0 || size > static_cast<std::size_t> (INT_MAX) || std::memchr (text, 0, size) != nullptr)
        return nullptr;

    const std::unique_ptr<XML_ParserStruct, ParserDeleter> parser (XML_ParserCreate ("UTF-8"));
    if (parser == nullptr)
        return nullptr;

    TreeBuilder builder (parser.get());
    // The whole text in one call: a token is scanned once, never again as more text arrives.
    const auto status = XML_Parse (parser.get(), text, static_cast<int> (size), XML_TRUE);
    return builder.take (status == XML_STATUS_OK);
}
} // namespace

std::unique_ptr<juce::XmlElement> parseXmlSafely (const void* data, std::size_t size)
{
    if (data == nullptr)
        return nullptr;

    // UTF-16 after its byte-order mark, as JUCE reads a file; anything else is UTF-8.
    const auto* bytes = static_cast<const unsigned char*> (data);
    if (size >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff)))
    {
        const auto text = xmlTextAsUtf8 (data, size);
        return text.has_value() ? parseUtf8 (text->data(), text->size()) : nullptr;
    }
    return parseUtf8 (static_cast<const char*> (data), size);
}

std::optional<std::string> xmlTextAsUtf8 (const void* data, std::size_t size)
{
    if (data == nullptr)
        return std::nullopt;

    const auto* bytes = static_cast<const unsigned char*> (data);
    if (size >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff)))
        return utf16ToUtf8 (bytes + 2, size - 2, bytes[0] == 0xfe);
    return std::string (static_cast<const char*> (data), size);
}

std::string withoutReferencesToForbiddenCharacters (std::string_view utf8)
{
    std::string kept;
    kept.reserve (utf8.size());

    // Copies up to and including the end marker, or the rest of the text when there is none.
    std::size_t i = 0;
    const auto copyThrough = [&] (std::size_t from, std::string_view endMarker)
    {
        const auto found = utf8.find (endMarker, from);
        const auto end = found == std::string_view::npos ? utf8.size() : found + endMarker.size();
        kept.append (utf8.substr (i, end - i));
        i = end;
    };

    while (i < utf8.size())
    {
        // Text up to the next markup or reference goes over as it is.
        const auto next = std::min (utf8.find_first_of ("<&", i), utf8.size());
        kept.append (utf8.substr (i, next - i));
        i = next;
        if (i == utf8.size())
            break;

        const auto rest = utf8.substr (i);
        if (rest.starts_with ("<!--"))
        {
            copyThrough (i + 4, "-->");
            continue;
        }
        if (rest.starts_with ("<![CDATA["))
        {
            copyThrough (i + 9, "]]>");
            continue;
        }
        if (rest.starts_with ("<?"))
        {
            copyThrough (i + 2, "?>");
            continue;
        }

        if (rest.starts_with ("&#"))
        {
            // "&#" digits ";" or "&#x" hex digits ";"; the number stops growing past U+10FFFF, which is no character.
            const bool hex = rest.size() > 2 && rest[2] == 'x';
            std::size_t end = hex ? 3 : 2;
            std::uint32_t number = 0;
            bool digits = false;
            for (; end < rest.size(); ++end)
            {
                const auto c = rest[end];
                int digit = -1;
                if (c >= '0' && c <= '9')
                    digit = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    digit = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')
                    digit = c - 'A' + 10;
                if (digit < 0)
                    break;
                digits = true;
                number =
                    std::min<std::uint32_t> (number * (hex ? 16u : 10u) + static_cast<std::uint32_t> (digit), 0x110000);
            }

            if (digits && end < rest.size() && rest[end] == ';' && number < 0x110000 &&
                !isXmlCharacter (static_cast<juce::juce_wchar> (number)))
            {
                i += end + 1;
                continue;
            }
        }

        kept.push_back (utf8[i]);
        ++i;
    }
    return kept;
}

std::optional<XmlChildSpans> findXmlChildSpans (std::string_view utf8, const char* attributeName)
{
    // Read in full first, so that only a document within every limit is taken apart.
    if (parseXmlSafely (utf8.data(), utf8.size()) == nullptr)
        return std::nullopt;

    struct Finder
    {
        XML_Parser parser;
        const char* attributeName;
        XmlChildSpans spans;
        int depth = 0;
        bool endTag = false;

        std::size_t position() const { return static_cast<std::size_t> (XML_GetCurrentByteIndex (parser)); }

        static void start (void* data, const XML_Char* name, const XML_Char** attributes)
        {
            auto& f = *static_cast<Finder*> (data);
            if (++f.depth != 2)
                return;

            XmlChildSpan span;
            span.begin = f.position();
            span.tag = name;
            for (int i = 0; attributes[i] != nullptr; i += 2)
                if (std::strcmp (attributes[i], f.attributeName) == 0)
                    span.attribute = attributes[i + 1];
            f.spans.children.push_back (std::move (span));
        }

        static void end (void* data, const XML_Char*)
        {
            auto& f = *static_cast<Finder*> (data);
            // An empty-element tag ends where it starts, with a count of 0: its end is its start tag's end.
            const auto count = static_cast<std::size_t> (XML_GetCurrentByteCount (f.parser));
            if (f.depth == 2)
                f.spans.children.back().end = f.position() + count;
            else if (f.depth == 1)
            {
                f.spans.endTagBegin = f.position();
                f.endTag = count > 0;
            }
            --f.depth;
        }
    };

    const std::unique_ptr<XML_ParserStruct, ParserDeleter> parser (XML_ParserCreate ("UTF-8"));
    if (parser == nullptr)
        return std::nullopt;

    Finder finder{parser.get(), attributeName, {}};
    XML_SetUserData (parser.get(), &finder);
    XML_SetElementHandler (parser.get(), Finder::start, Finder::end);
    if (XML_Parse (parser.get(), utf8.data(), static_cast<int> (utf8.size()), XML_TRUE) != XML_STATUS_OK ||
        !finder.endTag)
        return std::nullopt;
    return std::move (finder.spans);
}

std::unique_ptr<juce::XmlElement> parseXmlSafely (const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();
    return parseXmlSafely (bytes, std::strlen (bytes));
}

bool isXmlCharacter (juce::juce_wchar character) noexcept
{
    const auto c = static_cast<std::uint32_t> (character);
    return c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c <= 0xd7ff) || (c >= 0xe000 && c <= 0xfffd) ||
           (c >= 0x10000 && c <= 0x10ffff);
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
    const auto bytes = framework::readRegularFile (file.getFullPathName().toRawUTF8(), maxBytes);
    if (!bytes.has_value())
        return std::nullopt;
    return juce::MemoryBlock (bytes->data(), bytes->size());
#endif
}

std::unique_ptr<juce::XmlElement> parseXmlFileSafely (const juce::File& file, std::size_t maxBytes)
{
    const auto bytes = readRegularFile (file, maxBytes);
    if (!bytes.has_value())
        return nullptr;
    return parseXmlSafely (bytes->getData(), bytes->getSize());
}
} // namespace platform
