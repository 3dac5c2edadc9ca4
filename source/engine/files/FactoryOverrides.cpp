#include "engine/files/FactoryOverrides.h"
#include "engine/files/TransferFunctionLibrary.h"
#include "platform/AppDataFolders.h"
#include "platform/SafeXmlReader.h"

namespace
{
const juce::Identifier overridesType{"FactoryOverrides"};
const juce::Identifier keyProperty{"key"};
const juce::Identifier hiddenProperty{"hidden"};

// True when the text starts (after white space and an optional minus sign) with a number that is not 0.
bool hasNonZeroIntegerValue (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    if (*p == '-')
        ++p;
    for (auto c = p.getAndAdvance(); c >= '0' && c <= '9'; c = p.getAndAdvance())
        if (c != '0')
            return true;
    return false;
}

// True for a non-zero integer, or "true" / "yes" in any case with surrounding white space removed.
bool readsAsTrue (const juce::var& value)
{
    const auto text = value.toString().trim();
    return hasNonZeroIntegerValue (text) || text.equalsIgnoreCase ("true") || text.equalsIgnoreCase ("yes");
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
