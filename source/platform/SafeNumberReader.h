#pragma once

#include <cstddef>
#include <string_view>

namespace platform
{
/** The decimal number that a text starts with, as readLeadingNumber finds it. */
struct LeadingNumber
{
    /** The number; 0 when the text does not start with one. */
    double value = 0.0;
    /** Offset just past the number, the white space before it included; 0 when there is none. */
    std::size_t end = 0;
    /** True when the text starts with a number. */
    bool found = false;
};

/** Reads the number that a UTF-8 text starts with, as juce::String::getDoubleValue reads it, with std::from_chars, so
    that no text, of any length or exponent, can overflow anything: white space, an optional '+' or '-', then "nan"
    or "inf" in any case, or decimal digits with at most one '.' (at least one digit) and an optional exponent ('e'
    or 'E', an optional sign and at least one digit). The value is the nearest double (JUCE's reader cuts digits
    past the 18th and reads very small numbers as 0); a number beyond a double's range reads as an infinity of its
    sign, one too small for it as a zero of its sign.

    White space is what JUCE's reader skips (iswspace) in a host that runs in a UTF-8 locale, the same in all of
    them and whatever the process's locale is: ASCII white space, U+1680, U+2000 to U+2006, U+2008 to U+200A,
    U+2028, U+2029, U+205F and U+3000; no no-break space. */
LeadingNumber readLeadingNumber (std::string_view text) noexcept;

/** Reads the whole number that a text starts with, as juce::String::getIntValue (the C library's atoi) reads it,
    without its overflow: ASCII white space (all that atoi skips, in any locale), an optional '+' or '-', then
    decimal digits up to the first other character; a number beyond the int range reads as the nearest int, and
    text without digits there as 0. */
int readLeadingInteger (std::string_view text) noexcept;
} // namespace platform
