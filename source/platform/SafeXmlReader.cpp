#include "platform/SafeXmlReader.h"

#include <expat.h>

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
        const auto text = utf16ToUtf8 (bytes + 2, size - 2, bytes[0] == 0xfe);
        return text.has_value() ? parseUtf8 (text->data(), text->size()) : nullptr;
    }
    return parseUtf8 (static_cast<const char*> (data), size);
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
