#include "engine/files/ArtistSettingsStore.h"
#include "platform/AppDataFolders.h"
#include "platform/SafeXmlReader.h"

namespace
{
const char* const artistNameKey = "artistName";
const char* const doNotAskAgainKey = "doNotAskAgain";

// The settings file keeps a value that parses as XML as a child element, which reads back re-formatted ("<a></a>"
// comes back as "<a/>"). Such a name is stored as the text of this element instead; any other name is stored as
// it is, so files written before read as they always did. A name that cannot be parsed safely (too deep, or too
// costly) is wrapped as well: the wrapped form is shallow and holds only plain entities, whatever the name.
const char* const wrappedNameTag = "TEXT";

juce::String encodeName (const juce::String& name)
{
    // Only a text that starts with '<' (after white space) can parse as XML.
    if (!name.trimStart().startsWithChar ('<') ||
        (platform::isXmlSafeToParse (name) && juce::parseXML (name) == nullptr))
        return name;
    juce::XmlElement wrapper (wrappedNameTag);
    wrapper.addTextElement (name);
    return wrapper.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

juce::String decodeName (const juce::String& stored)
{
    const auto wrapper = platform::parseXmlSafely (stored);
    if (wrapper == nullptr || !wrapper->hasTagName (wrappedNameTag) || wrapper->getNumAttributes() != 0 ||
        wrapper->getNumChildElements() == 0)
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
    return openArtistSettings()->getBoolValue (doNotAskAgainKey, false);
}

void setDoNotAskAgain()
{
    auto settings = openArtistSettings();
    settings->setValue (doNotAskAgainKey, true);
    settings->saveIfNeeded();
}
