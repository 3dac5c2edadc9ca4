#pragma once

#include <string>
#include <vector>

namespace tz_test
{
/** One file that a hostile or careless writer could leave where the program reads its XML: its bytes and whether
    a reader must still find the stored entries in it. */
struct HostileXml
{
    const char* what;
    std::string bytes;
    bool readsEntries;
};

namespace detail
{
inline std::string repeated (const std::string& piece, int times)
{
    std::string text;
    text.reserve (piece.size() * static_cast<std::size_t> (times));
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

inline std::string numbered (const std::string& before, const std::string& after, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += before + std::to_string (i) + after;
    return text;
}
} // namespace detail

/** Files whose root element has the tag and holds the stored entries (well-formed elements that the reader under
    test keeps), followed by one hostile shape each. Every file stays below 64 KiB, so that it is the shape and not
    the size that a reader meets. External entities and document types name secretFile: let it hold an entry that
    would change what the reader finds, which must never happen. */
inline std::vector<HostileXml> hostileXmlCases (const std::string& root, const std::string& entries,
                                                const std::string& secretFile)
{
    using detail::numbered;
    using detail::repeated;

    const auto open = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + ">\n" + entries;
    const auto close = "</" + root + ">\n";

    // Ten times as many characters at each level: a few hundred bytes that expand to 10^9 characters.
    std::string laughs = "<!ENTITY l0 \"laugh\">";
    for (int level = 1; level <= 9; ++level)
        laughs += "<!ENTITY l" + std::to_string (level) + " \"" +
                  repeated ("&l" + std::to_string (level - 1) + ";", 10) + "\">";

    return {
        // What no reader may ever take in.
        {"a document type whose entities nest ten levels deep",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE " + root + " [" + laughs + "]>\n<" + root + ">\n" + entries +
             "<X v=\"&l9;\">&l9;</X>" + close,
         false},
        {"an external entity naming another file",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE " + root + " [<!ENTITY secret SYSTEM \"file://" + secretFile + "\">]>\n<" +
             root + ">\n" + entries + "&secret;<VALUE name=\"secret\"><X>&secret;</X></VALUE>" + close,
         false},
        {"an external document type",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE " + root + " SYSTEM \"file://" + secretFile + "\">\n<" + root + ">\n" +
             entries + close,
         false},
        {"an unclosed comment", open + "<!-- " + repeated ("<X/>", 100) + close, false},
        {"an unclosed processing instruction", open + "<?pi " + repeated ("<X/>", 100) + close, false},
        {"an unclosed CDATA section", open + "<X><![CDATA[" + repeated ("<X/>", 100) + "</X>" + close, false},
        {"a NUL byte", open + "<X>a" + std::string (1, '\0') + "b</X>" + close, false},
        {"an overlong zero hiding the rest of an end tag",
         open + "<VALUE name=\"x\" val=\"1\"></VALUE\xc0\x80><b><?x?>t</b>" + close, false},
        {"an overlong digit", open + "<X>\xc0\xb0</X>" + close, false},
        {"a character cut short before markup", open + "<X>\xe2\x82</X>" + close, false},
        {"a character cut short at the end", open + close + "\xe2\x82", false},
        {"an entity name read as elements", open + "&<a>&#x1;" + close, false},
        {"an undeclared entity", open + "<X>&undeclared;</X>" + close, false},
        {"a reference to no character", open + "<X v=\"&#x110000;\"/>" + close, false},
        {"an end tag cut short", open + "</" + root, false},
        {"text after the root element", open + close + "text", false},
        {"a second root element", open + close + "<" + root + "/>", false},
        {"nesting far past the limit", open + repeated ("<a>", 8000) + repeated ("</a>", 8000) + close, false},
        {"thousands of attributes", open + "<X" + numbered (" a", "=\"\"", 4000) + "/>" + close, false},
        {"thousands of elements", open + repeated ("<X/>", 8000) + close, false},

        // Well-formed files that only the parser used before could not be trusted with.
        {"a processing instruction followed by text", open + "<X><?pi?>text</X><?pi?>text" + close, true},
        {"many entities in one value", open + "<X v=\"" + repeated ("&amp;", 10000) + "\"/>" + close, true},
        {"many references in text", open + "<X>" + repeated ("&#x26;&lt;", 4000) + "</X>" + close, true},
        {"comments and CDATA sections", open + "<!-- <X> --><X><![CDATA[<X>&]]></X>" + close, true},
        {"a byte-order mark", "\xef\xbb\xbf" + open + close, true},
    };
}
} // namespace tz_test
