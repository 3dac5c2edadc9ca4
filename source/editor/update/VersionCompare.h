#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/** True when `latest` names a later release than `current`.

    Both texts are split at "." (empty tokens count; an empty text has none) and compared token by token as
    decimal integers; a missing token counts as 0. Each token is read from its start as an optional sign and
    digits (no digits gives 0), saturating at the limits of a 64-bit integer, so a huge number never overflows.
*/
bool isNewerVersion (const juce::String& latest, const juce::String& current);

/** The integer a version token starts with (optional sign, then digits; 0 without digits), saturated to 64 bits. */
std::int64_t readVersionNumber (const juce::String& token);

/** True for a release version the update server may send: one to four dot-separated runs of decimal digits,
    at most 32 characters in all (for example "1.2.0"). */
bool isValidReleaseVersion (const juce::String& version);
