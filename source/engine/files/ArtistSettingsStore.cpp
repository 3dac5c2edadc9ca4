#include "engine/files/ArtistSettingsStore.h"
#include "platform/AppDataFolders.h"
#include "platform/SafeNumberReader.h"
#include "platform/SafeXmlReader.h"

namespace
{
const char* const artistNameKey = "artistName";
const char* const doNotAskAgainKey = "doNotAskAgain";

// A name that reads as XML is stored wrapped, in the "val" attribute of this element, where the writer escapes every
// character: a wrapped name is then told apart from a name that only looks like a wrapper, and the file keeps the
// form it always had (earlier settings files kept a value that reads as XML as an element, which read back
// re-formatted). Any other name is stored as it is, so files written before read as they always did. Earlier
// versions wrapped a name as the element's text, which still reads.
const char* const wrappedNameTag = "TEXT";
const char* const wrappedNameAttribute = "val";

juce::String encodeName (const juce::String& name)
{
    // Whatever reads as XML is wrapped, also what does not start with '<': the parser skips a byte-order mark.
    if (platform::parseXmlSafely (name) == nullptr)
        return name;

    juce::XmlElement wrapper (wrappedNameTag);
    wrapper.setAttribute (wrappedNameAttribute, name);
    return platform::SettingsFile::textOfElement (wrapper);
}

juce::String decodeName (const juce::String& stored)
{
    // Only the wrapper's own form is unwrapped: text that merely reads as a wrapper (after a byte-order mark, say)
    // is a name that an earlier version stored as it was. Line ends in the text of a wrapper that earlier versions
    // wrote read back as line feeds.
    const auto wrapper = platform::parseXmlSafely (stored);
    if (wrapper == nullptr || !wrapper->hasTagName (wrappedNameTag) ||
        platform::SettingsFile::textOfElement (*wrapper) != stored.replace ("\r\n", "\n").replace ("\r", "\n"))
        return stored;

    if (wrapper->getNumAttributes() == 1 && wrapper->hasAttribute (wrappedNameAttribute) &&
        wrapper->getNumChildElements() == 0)
        return wrapper->getStringAttribute (wrappedNameAttribute);

    if (wrapper->getNumAttributes() != 0 || wrapper->getNumChildElements() == 0)
        return stored;

    juce::String name;
    for (const auto* child : wrapper->getChildIterator())
    {
        if (!child->isTextElement())
            return stored;
        name += child->getText();
    }
    return name;
}
} // namespace

std::unique_ptr<platform::SettingsFile> openArtistSettings (platform::SettingsFile::Use use)
{
    return platform::openSettingsFile ("artist-settings", use);
}

juce::String getArtistName()
{
    return decodeName (openArtistSettings (platform::SettingsFile::Use::read)->getValue (artistNameKey, {}));
}

void setArtistName (const juce::String& name)
{
    auto settings = openArtistSettings();
    settings->setValue (artistNameKey, encodeName (name));
    settings->saveIfNeeded();
}

bool getDoNotAskAgain()
{
    // True when the text starts with a whole number that is not 0, as JUCE reads a bool, without its int overflow.
    return platform::readLeadingInteger (
               openArtistSettings (platform::SettingsFile::Use::read)->getValue (doNotAskAgainKey).toStdString()) != 0;
}

void setDoNotAskAgain()
{
    auto settings = openArtistSettings();
    settings->setValue (doNotAskAgainKey, true);
    settings->saveIfNeeded();
}
