/*
 * Reads host bypass text as a switch: known words first, ignoring case, then the leading whole
 * number.
 */
#include "plugin/BypassText.h"
#include "platform/SafeNumberReader.h"

bool readBypassText (const juce::String& text)
{
    // Trimming lets " On " match a word.
    const auto word = text.trim();
    for (const auto* on : {"on", "yes", "true"})
        if (word.equalsIgnoreCase (on))
            return true;
    for (const auto* off : {"off", "no", "false"})
        if (word.equalsIgnoreCase (off))
            return false;
    return platform::readLeadingInteger (text.toStdString()) != 0;
}
