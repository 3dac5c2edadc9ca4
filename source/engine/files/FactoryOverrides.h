#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>

class TransferFunctionLibrary;

/** Largest overrides file that is read at all; a real one is a few lines. */
inline constexpr std::size_t maxFactoryOverridesFileSize = 256 * 1024;

/** The per-user "factory-overrides.xml" that hides factory files; an empty juce::File when the system provides no
    per-user folder. */
juce::File getFactoryOverridesFile();

/** The overrides file as a "FactoryOverrides" tree; an empty tree of that type when the file is missing, unreadable,
    malformed or has another root element. */
juce::ValueTree loadFactoryOverrides();

/** The first child of overrides whose "key" equals key exactly; an invalid tree when none does. */
juce::ValueTree findFactoryOverrideEntry (const juce::ValueTree& overrides, const juce::String& key);

/** True when the overrides file marks the factory file with this key as hidden. */
bool isFactoryItemHidden (const juce::String& key);

/** True when the overrides, as loadFactoryOverrides read them, mark the factory file with this key as hidden; a
    library scan reads the file once and asks this for each of its factory files. */
bool isFactoryItemHidden (const juce::ValueTree& overrides, const juce::String& key);

/** folderName + "/" + the file's path relative to the library's factory folder; empty for a file outside it. */
juce::String makeFactoryOverrideKey (const juce::File& file, const TransferFunctionLibrary& library,
                                     const juce::String& folderName);
