#include "platform/SettingsFile.h"

#include "platform/AtomicFileWriter.h"
#include "platform/SafeXmlReader.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace platform
{
namespace
{
const char* const fileTag = "PROPERTIES";
const char* const valueTag = "VALUE";
const char* const nameAttribute = "name";
const char* const valueAttribute = "val";

// How long a file opened for the given use waits for its lock on the calling thread.
int lockTimeoutFor (SettingsFile::Use use)
{
    if (use != SettingsFile::Use::change)
        return 0;

    return juce::MessageManager::existsAndIsCurrentThread() ? SettingsFile::messageThreadLockTimeoutMs
                                                            : SettingsFile::lockTimeoutMs;
}

// Orders strings by their UTF-8 bytes, which for valid UTF-8 is the order of their characters.
struct Utf8Less
{
    bool operator() (const juce::String& a, const juce::String& b) const noexcept
    {
        return std::strcmp (a.toRawUTF8(), b.toRawUTF8()) < 0;
    }
};
} // namespace

SettingsFile::SettingsFile (const juce::File& f, Use u)
    : juce::PropertySet (false), file (f), use (u),
      processLock (u == Use::change ? f : juce::File(), lockTimeoutFor (u))
{
    if (file == juce::File())
        return;

    load();
}

SettingsFile::~SettingsFile()
{
    saveIfNeeded();
}

void SettingsFile::load()
{
    if (const auto bytes = readRegularFile (file, maxSettingsFileSize))
        getAllProperties().addMap (readText (bytes->getData(), bytes->getSize()));
}

std::map<juce::String, juce::String> SettingsFile::readText (const void* data, std::size_t size)
{
    const auto document = parseXmlSafely (data, size);
    if (document == nullptr || !document->hasTagName (fileTag))
        return {};

    // Gathered in a map first: setting each key in turn would compare it with every key before it. A key that
    // comes twice takes its last value, as it would by setting it in turn. Keys are compared character by
    // character, so their length is bounded as well; here by their bytes, which sorts UTF-8 as the characters.
    std::map<juce::String, juce::String, Utf8Less> gathered;
    std::int64_t keyCharacters = 0;

    for (auto* element : document->getChildWithTagNameIterator (valueTag))
    {
        const auto name = element->getStringAttribute (nameAttribute);
        if (name.isEmpty())
            continue;

        keyCharacters += name.length();
        if (keyCharacters > maxSettingsKeyCharacters)
            return {};

        const auto* child = element->getFirstChildElement();
        gathered[name] = child != nullptr ? textOfElement (*child) : element->getStringAttribute (valueAttribute);
    }

    // Already in order: each key goes in at the end without a comparison of its own.
    std::map<juce::String, juce::String> values;
    for (auto& [key, value] : gathered)
        values.emplace_hint (values.end(), key, value);
    return values;
}

bool SettingsFile::saveIfNeeded()
{
    const juce::ScopedLock sl (getLock());
    return !needsWriting || save();
}

bool SettingsFile::save()
{
    const juce::ScopedLock sl (getLock());

    if (use != Use::change || file == juce::File() || file.isDirectory() ||
        !SettingsFileLock::createSettingsFolder (file))
        return false;

    const auto text = writeText (getAllProperties());
    if (text.isEmpty())
        return false;

    // Written through a writer that checks every byte: a file cut short by a full disk would lose every key.
    if (writeFileAtomically (file, text.toRawUTF8(), text.getNumBytesAsUTF8()).failed())
        return false;

    needsWriting = false;
    return true;
}

juce::String SettingsFile::writeText (const juce::StringPairArray& values)
{
    juce::XmlElement document (fileTag);

    for (int i = 0; i < values.size(); ++i)
    {
        auto* element = document.createNewChildElement (valueTag);
        element->setAttribute (nameAttribute, values.getAllKeys()[i]);

        // A value that reads as XML is kept as an element, as JUCE keeps it, but only when that element reads back
        // as the very same text; any other (one with a byte-order mark the parser skips, say, or "<a></a>", which
        // reads back as "<a/>") stays text, which reads back unchanged.
        const auto& value = values.getAllValues()[i];
        if (auto child = parseXmlSafely (value); child != nullptr && textOfElement (*child) == value)
            element->addChildElement (child.release());
        else
            element->setAttribute (valueAttribute, value);
    }

    // What could not be read back would lose every value at the next read; the file keeps its old values instead.
    // Besides the limits, that is a value with a character XML forbids (a control character, say): the writer
    // keeps it as a character reference that no XML parser accepts.
    std::int64_t keyCharacters = 0;
    for (const auto& key : values.getAllKeys())
        keyCharacters += key.length();

    auto text = document.toString();
    if (keyCharacters > maxSettingsKeyCharacters || text.getNumBytesAsUTF8() > maxSettingsFileSize ||
        parseXmlSafely (text) == nullptr)
        return {};

    return text;
}

juce::String SettingsFile::textOfElement (const juce::XmlElement& root)
{
    // JUCE writes each node that has no nodes of its own, so its escaping is kept; the nesting is written here,
    // without recursion.
    const auto format = juce::XmlElement::TextFormat().singleLine().withoutHeader();
    const auto escapedText = [&format] (const juce::String& text)
    { return std::unique_ptr<juce::XmlElement> (juce::XmlElement::createTextElement (text))->toString (format); };

    if (root.isTextElement())
        return escapedText (root.getText());

    juce::String text;
    std::vector<std::pair<const juce::XmlElement*, const juce::XmlElement*>> open;

    // Writes the start tag (or the whole element when it has no nodes) and leaves an element with nodes open.
    const auto start = [&] (const juce::XmlElement& element)
    {
        juce::XmlElement bare (element.getTagName());
        for (int i = 0; i < element.getNumAttributes(); ++i)
            bare.setAttribute (juce::Identifier (element.getAttributeName (i)), element.getAttributeValue (i));

        const auto tag = bare.toString (format);
        if (element.getFirstChildElement() == nullptr)
        {
            text << tag;
            return;
        }

        text << tag.dropLastCharacters (2) << ">";
        open.emplace_back (&element, element.getFirstChildElement());
    };

    start (root);
    while (!open.empty())
    {
        auto& [element, next] = open.back();
        if (next == nullptr)
        {
            text << "</" << element->getTagName() << ">";
            open.pop_back();
            continue;
        }

        const auto* child = next;
        next = next->getNextElement();
        if (child->isTextElement())
            text << escapedText (child->getText());
        else
            start (*child);
    }
    return text;
}

bool SettingsFile::needsToBeSaved() const
{
    const juce::ScopedLock sl (getLock());
    return needsWriting;
}

void SettingsFile::propertyChanged()
{
    needsWriting = true;
}
} // namespace platform
