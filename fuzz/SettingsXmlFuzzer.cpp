#include "platform/SafeXmlReader.h"
#include "platform/SettingsFile.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace
{
// Elements and nesting of a tree, counted without recursion.
void countElements (const juce::XmlElement& root, std::int64_t& elements, int& deepest)
{
    std::vector<std::pair<const juce::XmlElement*, int>> pending{{&root, 1}};
    while (!pending.empty())
    {
        const auto [element, depth] = pending.back();
        pending.pop_back();
        ++elements;
        deepest = juce::jmax (deepest, depth);
        for (const auto* child : element->getChildIterator())
            if (!child->isTextElement())
                pending.emplace_back (child, depth + 1);
    }
}

// The tree as the program writes it, with every line end (between elements, and the carriage returns that JUCE's
// writer keeps in text) as a line feed, the form in which an XML parser reads them back.
juce::String writtenWithLineFeeds (const juce::XmlElement& element)
{
    return element.toString().replace ("\r\n", "\n").replace ("\r", "\n");
}

// Values through a settings file's save and a read of what it wrote: any that a save accepts must read back exactly.
void checkValuesReadBack (const juce::StringPairArray& values)
{
    const auto text = platform::SettingsFile::writeText (values);
    if (text.isEmpty())
        return;

    const auto* bytes = text.toRawUTF8();
    juce::StringPairArray reread (false);
    reread.addMap (platform::SettingsFile::readText (bytes, std::strlen (bytes)));
    if (reread != values)
        __builtin_trap();
}

// The file's own text with one key changed and one removed: a text that the editor gives must read back as the
// values with those changes.
void checkEditedInPlace (const platform::SettingsFile::Reading& reading, juce::StringPairArray values)
{
    const auto removed = values.getAllKeys()[0];
    const platform::SettingsChanges changes{{"changed", juce::String ("<a>&amp;</a>")}, {removed, std::nullopt}};
    const auto text = platform::SettingsFile::writeTextInPlace (reading, changes);
    if (text.isEmpty())
        return;

    values.remove (juce::StringRef (removed));
    values.set ("changed", "<a>&amp;</a>");
    const auto* bytes = text.toRawUTF8();
    juce::StringPairArray reread (false);
    reread.addMap (platform::SettingsFile::readText (bytes, std::strlen (bytes)));
    if (reread != values)
        __builtin_trap();
}
} // namespace

// Settings-file bytes through the reader: it must never crash, read past its input or hang (the sanitizers and
// libFuzzer's time-out see those); what it accepts stays within its bounds; what the program would write back of it
// (JUCE's writer) reads back to the same tree, up to the line ends that every XML parser turns into line feeds; the
// values that a settings file reads from the bytes, and the bytes themselves taken as a value, read back exactly
// after a save that accepts them; and the bytes edited in place with a change read back as their values with it.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > platform::maxSettingsFileSize)
        return 0;

    const auto* text = reinterpret_cast<const char*> (data);
    if (std::memchr (text, 0, size) == nullptr && juce::CharPointer_UTF8::isValidString (text, static_cast<int> (size)))
    {
        juce::StringPairArray value (false);
        value.set ("value", juce::String::fromUTF8 (text, static_cast<int> (size)));
        checkValuesReadBack (value);
    }

    if (const auto read = platform::SettingsFile::readBytes (data, size); !read.values.empty())
    {
        juce::StringPairArray values (false);
        values.addMap (read.values);
        checkValuesReadBack (values);
        checkEditedInPlace (read, values);
    }

    const auto xml = platform::parseXmlSafely (data, size);
    if (xml == nullptr)
        return 0;

    std::int64_t elements = 0;
    int deepest = 0;
    countElements (*xml, elements, deepest);
    if (elements > platform::maxXmlElements || deepest > platform::maxXmlNestingDepth)
        __builtin_trap();

    const auto reread = platform::parseXmlSafely (xml->toString());
    if (reread == nullptr || writtenWithLineFeeds (*reread) != writtenWithLineFeeds (*xml))
        __builtin_trap();
    return 0;
}
