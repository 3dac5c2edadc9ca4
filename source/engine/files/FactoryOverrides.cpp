#include "engine/files/FactoryOverrides.h"
#include "engine/files/TransferFunctionLibrary.h"
#include "platform/AppDataFolders.h"
#include "platform/SafeNumberReader.h"
#include "platform/SafeXmlReader.h"

namespace
{
const juce::Identifier overridesType{"FactoryOverrides"};
const juce::Identifier keyProperty{"key"};
const juce::Identifier hiddenProperty{"hidden"};

// True, as JUCE reads a bool from text, for text that starts with a whole number that is not 0, or that is "true" or
// "yes" in any case with surrounding white space removed.
bool readsAsTrue (const juce::var& value)
{
    const auto text = value.toString();
    if (platform::readLeadingInteger (text.toStdString()) != 0)
        return true;
    const auto trimmed = text.trim();
    return trimmed.equalsIgnoreCase ("true") || trimmed.equalsIgnoreCase ("yes");
}
} // namespace

juce::File getFactoryOverridesFile()
{
    return platform::getSettingsFile ("factory-overrides.xml");
}

juce::ValueTree loadFactoryOverrides()
{
    // Only a regular file is read, and only a well-formed one within the reader's limits is taken: a FIFO, a
    // document type or a deeply nested file hides nothing, like a malformed one.
    const auto element = platform::parseXmlFileSafely (getFactoryOverridesFile(), maxFactoryOverridesFileSize);
    if (element == nullptr)
        return juce::ValueTree (overridesType);

    auto tree = juce::ValueTree::fromXml (*element);
    if (tree.isValid() && tree.hasType (overridesType))
        return tree;
    return juce::ValueTree (overridesType);
}

juce::ValueTree findFactoryOverrideEntry (const juce::ValueTree& overrides, const juce::String& key)
{
    for (const auto& child : overrides)
        if (child.getProperty (keyProperty).toString() == key)
            return child;
    return {};
}

bool isFactoryItemHidden (const juce::String& key)
{
    return key.isNotEmpty() && isFactoryItemHidden (loadFactoryOverrides(), key);
}

bool isFactoryItemHidden (const juce::ValueTree& overrides, const juce::String& key)
{
    if (key.isEmpty())
        return false;

    const auto entry = findFactoryOverrideEntry (overrides, key);
    if (!entry.isValid())
        return false;
    return readsAsTrue (entry.getProperty (hiddenProperty));
}

juce::String makeFactoryOverrideKey (const juce::File& file, const TransferFunctionLibrary& library,
                                     const juce::String& folderName)
{
    if (library.factoryDir == juce::File())
        return {};

    const auto rel = file.getRelativePathFrom (library.factoryDir);
    if (rel.isEmpty() || rel.startsWith (".."))
        return {};
    return folderName + "/" + rel;
}
