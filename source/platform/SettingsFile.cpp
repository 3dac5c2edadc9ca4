#include "platform/SettingsFile.h"

#include "platform/SafeXmlReader.h"
#include "platform/SettingsWriter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace platform
{
namespace
{
const char* const fileTag = "PROPERTIES";
const char* const valueTag = "VALUE";
const char* const nameAttribute = "name";
const char* const valueAttribute = "val";

// Orders strings by their UTF-8 bytes, which for valid UTF-8 is the order of their characters.
struct Utf8Less
{
    bool operator() (const juce::String& a, const juce::String& b) const noexcept
    {
        return std::strcmp (a.toRawUTF8(), b.toRawUTF8()) < 0;
    }
};

// The values of a settings document, each key's last; none for no document, another document or one whose keys take
// more than the limit.
std::optional<std::map<juce::String, juce::String>> valuesOf (std::unique_ptr<juce::XmlElement> document)
{
    if (document == nullptr || !document->hasTagName (fileTag))
        return std::nullopt;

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
            return std::nullopt;

        const auto* child = element->getFirstChildElement();
        gathered[name] =
            child != nullptr ? SettingsFile::textOfElement (*child) : element->getStringAttribute (valueAttribute);
    }

    // Already in order: each key goes in at the end without a comparison of its own.
    std::map<juce::String, juce::String> values;
    for (auto& [key, value] : gathered)
        values.emplace_hint (values.end(), key, value);
    return values;
}

// Sets each changed key (a new one at the end) and removes each removed one.
void applyChanges (juce::StringPairArray& values, const SettingsChanges& changes)
{
    for (const auto& [key, value] : changes)
    {
        if (value.has_value())
            values.set (key, *value);
        else
            values.remove (juce::StringRef (key));
    }
}

void applyChanges (std::map<juce::String, juce::String>& values, const SettingsChanges& changes)
{
    for (const auto& [key, value] : changes)
    {
        if (value.has_value())
            values[key] = *value;
        else
            values.erase (key);
    }
}

// The element that keeps a key's value. A value that reads as XML is kept as an element, as JUCE keeps it, but only
// when that element reads back as the very same text; any other (one with a byte-order mark the parser skips, say,
// or "<a></a>", which reads back as "<a/>") stays text, which reads back unchanged.
std::unique_ptr<juce::XmlElement> createValueElement (const juce::String& key, const juce::String& value)
{
    auto element = std::make_unique<juce::XmlElement> (valueTag);
    element->setAttribute (nameAttribute, key);

    if (auto child = parseXmlSafely (value); child != nullptr && SettingsFile::textOfElement (*child) == value)
        element->addChildElement (child.release());
    else
        element->setAttribute (valueAttribute, value);
    return element;
}
} // namespace

SettingsFile::SettingsFile (const juce::File& f, Use u) : juce::PropertySet (false), file (f), use (u)
{
    if (file == juce::File())
        return;

    // This process's changes not yet written are taken before the file is read: one written meanwhile is in the file.
    const auto pending = SettingsWriter::getPendingChanges (file);
    saved = readFile (file).values;
    getAllProperties().addMap (saved);
    applyChanges (getAllProperties(), pending);
    applyChanges (saved, pending);
}

SettingsFile::~SettingsFile()
{
    saveIfNeeded();
}

SettingsFile::Reading SettingsFile::readFile (const juce::File& file)
{
    struct stat info = {};
    if (file == juce::File() || ::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return {};

    const auto bytes = readRegularFile (file, maxSettingsFileSize);
    auto reading = bytes.has_value() ? readBytes (bytes->getData(), bytes->getSize()) : Reading{{}, false, false, {}};
    reading.exists = S_ISREG (info.st_mode);
    return reading;
}

SettingsFile::Reading SettingsFile::readBytes (const void* data, std::size_t size)
{
    Reading reading;
    reading.whole = false;

    auto text = xmlTextAsUtf8 (data, size);
    if (!text.has_value())
        return reading;

    if (auto values = valuesOf (parseXmlSafely (text->data(), text->size())))
    {
        reading.values = std::move (*values);
        reading.whole = true;
        reading.text = std::move (*text);
        return reading;
    }

    // Earlier versions wrote a control character, U+FFFE and U+FFFF as a reference that XML forbids.
    if (text->find ("&#") == std::string::npos)
        return reading;
    const auto legal = withoutReferencesToForbiddenCharacters (*text);
    if (legal.size() == text->size())
        return reading;
    if (auto values = valuesOf (parseXmlSafely (legal.data(), legal.size())))
        reading.values = std::move (*values);
    return reading;
}

std::map<juce::String, juce::String> SettingsFile::readText (const void* data, std::size_t size)
{
    return readBytes (data, size).values;
}

bool SettingsFile::saveIfNeeded()
{
    const juce::ScopedLock sl (getLock());
    return !needsWriting || save();
}

bool SettingsFile::save()
{
    const juce::ScopedLock sl (getLock());

    if (use != Use::change || file == juce::File() || file.isDirectory())
        return false;

    // What differs from the values read or last saved: new keys in the order they were set.
    const auto& keys = getAllProperties().getAllKeys();
    const auto& values = getAllProperties().getAllValues();
    SettingsChanges changes;
    std::map<juce::String, juce::String> now;
    for (int i = 0; i < keys.size(); ++i)
    {
        now.emplace (keys[i], values[i]);
        if (const auto found = saved.find (keys[i]); found == saved.end() || found->second != values[i])
            changes.emplace_back (keys[i], values[i]);
    }
    for (const auto& [key, value] : saved)
        if (now.count (key) == 0)
            changes.emplace_back (key, std::nullopt);

    if (!SettingsWriter::save (file, changes))
        return false;

    applyChanges (saved, changes);
    needsWriting = false;
    return true;
}

juce::String SettingsFile::writeText (const juce::StringPairArray& values)
{
    juce::XmlElement document (fileTag);
    for (int i = 0; i < values.size(); ++i)
        document.addChildElement (createValueElement (values.getAllKeys()[i], values.getAllValues()[i]).release());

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

juce::String SettingsFile::writeTextWithChanges (const Reading& reading, const SettingsChanges& changes)
{
    juce::StringPairArray values (false);
    values.addMap (reading.values);
    applyChanges (values, changes);

    // The usual form can be larger than the file read (re-indented elements, a character reference for each
    // character outside ASCII): then the file's own text is edited instead.
    if (auto text = writeText (values); text.isNotEmpty())
        return text;
    return writeTextInPlace (reading, changes);
}

juce::String SettingsFile::writeTextInPlace (const Reading& reading, const SettingsChanges& changes)
{
    if (!reading.text.has_value())
        return {};

    const auto& text = *reading.text;
    const auto spans = findXmlChildSpans (text, nameAttribute);
    if (!spans.has_value())
        return {};

    const auto isChanged = [&changes] (const std::string& name)
    {
        const auto key = juce::String::fromUTF8 (name.data(), static_cast<int> (name.size()));
        return std::any_of (changes.begin(), changes.end(),
                            [&key] (const auto& change) { return change.first == key; });
    };

    std::string edited;
    std::size_t copied = 0;
    for (const auto& child : spans->children)
    {
        if (child.tag != valueTag || !isChanged (child.attribute))
            continue;
        edited.append (text, copied, child.begin - copied);
        copied = child.end;
    }
    edited.append (text, copied, spans->endTagBegin - copied);
    for (const auto& [key, value] : changes)
        if (value.has_value())
            edited += textOfElement (*createValueElement (key, *value)).toStdString();
    edited.append (text, spans->endTagBegin);

    auto values = reading.values;
    applyChanges (values, changes);
    if (edited.size() > maxSettingsFileSize || readText (edited.data(), edited.size()) != values)
        return {};
    return juce::String::fromUTF8 (edited.data(), static_cast<int> (edited.size()));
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
