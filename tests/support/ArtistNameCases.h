#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace tz_test
{
/** Artist names that must read back exactly as entered: names that parse as XML (and would come back
    re-formatted), names that look like the store's own wrapping, entities, white space, text outside ASCII and
    long names. */
inline std::vector<juce::String> artistNameCases()
{
    return {
        "<a></a>",
        "<a/>",
        "<b>Joe</b>",
        "  <b x=\"1\">text</b>  ",
        "<TEXT>inner</TEXT>",
        "<TEXT/>",
        "<?xml version=\"1.0\"?><a/>",
        // A byte-order mark, which an XML parser skips, before XML.
        juce::String::charToString (0xfeff) + "<a></a>",
        juce::String::charToString (0xfeff) + "<TEXT val=\"x\"/>",
        juce::String::charToString (0xfeff) + "<b>Joe</b>",
        "\"quoted\" 'single'",
        "Rock & Roll &amp; &lt;",
        "  leading and trailing  ",
        " ",
        "line one\nline two\ttab",
        juce::String::fromUTF8 ("Bj\xc3\xb6rk \xe2\x80\x94 \xe6\x9d\xb1\xe4\xba\xac <x>\xf0\x9f\x8e\xb8</x>"),
        juce::String::repeatedString ("<n>&", 250),
        juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 1000),
    };
}
} // namespace tz_test
