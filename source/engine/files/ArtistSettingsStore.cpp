#include "engine/files/ArtistSettingsStore.h"
#include "platform/AppDataFolders.h"
#include "platform/SafeNumberReader.h"
#include "platform/SafeXmlReader.h"

namespace
{
const char* const artistNameKey = "artistName";
const char* const doNotAskAgainKey = "doNotAskAgain";

// The settings file keeps a value that reads as XML as a child element, which reads back re-formatted ("<a></a>"
// comes back as "<a/>"). Such a name is stored wrapped instead, in the "val" attribute of this element, where the
// writer escapes every character; any other name is stored as it is, so files written before read as they always
// did. Earlier versions wrapped a name as the element's text, which still reads.
const char* const wrappedNameTag = "TEXT";
const char* const wrappedNameAttribute = "val";

juce::String encodeName (const juce::String& name)
{
    // Only a text that starts with '<' (after white space) can read as XML.
    if (!name.trimStart().startsWithChar ('<') || platform::parseXmlSafely (name) == nullptr)
        return name;

    juce::XmlElement wrapper (wrappedNameTag);
    wrapper.setAttribute (wrappedNameAttribute, name);
    return wrapper.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

juce::String decodeName (const juce::String& stored)
{
    const auto wrapper = platform::parseXmlSafely (stored);
    if (wrapper == nullptr || !wrapper->hasTagName (wrappedNameTag))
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

std::unique_ptr<platform::SettingsFile> openArtistSettings()
{
    return platform::openSettingsFile ("artist-settings");
}

juce::String getArtistName()
{
    return decodeName (openArtistSettings()->getValue (artistNameKey, {}));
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
    return platform::readLeadingInteger (openArtistSettings()->getValue (doNotAskAgainKey).toStdString()) != 0;
}

void setDoNotAskAgain()
{
    auto settings = openArtistSettings();
    settings->setValue (doNotAskAgainKey, true);
    settings->saveIfNeeded();
}
