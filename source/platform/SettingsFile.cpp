#include "platform/SettingsFile.h"

#include "platform/AtomicFileWriter.h"
#include "platform/SafeXmlReader.h"

#include <cstdint>
#include <cstring>
#include <map>

namespace platform
{
namespace
{
const char* const fileTag = "PROPERTIES";
const char* const valueTag = "VALUE";
const char* const nameAttribute = "name";
const char* const valueAttribute = "val";

// A holder keeps the lock only for one read, change and save; a process that keeps it far longer (stopped in a
// debugger, say) must not freeze the message thread: after this wait the file is used without the lock.
constexpr int lockTimeoutMs = 5000;

// Orders strings by their UTF-8 bytes, which for valid UTF-8 is the order of their characters.
struct Utf8Less
{
    bool operator() (const juce::String& a, const juce::String& b) const noexcept
    {
        return std::strcmp (a.toRawUTF8(), b.toRawUTF8()) < 0;
    }
};
} // namespace

SettingsFile::SettingsFile (const juce::File& f) : juce::PropertySet (false), file (f), processLock (f, lockTimeoutMs)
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
    const auto document = parseXmlFileSafely (file, maxSettingsFileSize);
    if (document == nullptr || !document->hasTagName (fileTag))
        return;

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
            return;

        const auto* child = element->getFirstChildElement();
        gathered[name] = child != nullptr
                             ? child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                             : element->getStringAttribute (valueAttribute);
    }

    // Already in order: each key goes in at the end without a comparison of its own.
    std::map<juce::String, juce::String> values;
    for (auto& [key, value] : gathered)
        values.emplace_hint (values.end(), key, value);
    getAllProperties().addMap (values);
}

bool SettingsFile::saveIfNeeded()
{
    const juce::ScopedLock sl (getLock());
    return !needsWriting || save();
}

bool SettingsFile::save()
{
    const juce::ScopedLock sl (getLock());

    if (file == juce::File() || file.isDirectory() || !SettingsFileLock::createSettingsFolder (file))
        return false;

    juce::XmlElement document (fileTag);
    const auto& stored = getAllProperties();

    for (int i = 0; i < stored.size(); ++i)
    {
        auto* element = document.createNewChildElement (valueTag);
        element->setAttribute (nameAttribute, stored.getAllKeys()[i]);

        // A value that reads as XML is kept as an element, as JUCE keeps it; any other stays text.
        const auto& value = stored.getAllValues()[i];
        if (auto child = parseXmlSafely (value))
            element->addChildElement (child.release());
        else
            element->setAttribute (valueAttribute, value);
    }

    // What could not be read back would lose every value at the next read; the file keeps its old values instead.
    // Besides the limits, that is a value with a character XML forbids (a control character, say): the writer
    // keeps it as a character reference that no XML parser accepts.
    std::int64_t keyCharacters = 0;
    for (const auto& key : stored.getAllKeys())
        keyCharacters += key.length();

    const auto text = document.toString();
    if (keyCharacters > maxSettingsKeyCharacters || text.getNumBytesAsUTF8() > maxSettingsFileSize ||
        parseXmlSafely (text) == nullptr)
        return false;

    // Written through a writer that checks every byte: a file cut short by a full disk would lose every key.
    if (writeFileAtomically (file, text.toRawUTF8(), text.getNumBytesAsUTF8()).failed())
        return false;

    needsWriting = false;
    return true;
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
