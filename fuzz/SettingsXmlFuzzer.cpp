#include "platform/SafeXmlReader.h"

#include <cstddef>
#include <cstdint>

namespace
{
// Elements and nesting of a parsed document, to hold against the check's bounds.
void countElements (const juce::XmlElement& element, int depth, std::int64_t& elements, int& deepest)
{
    ++elements;
    deepest = juce::jmax (deepest, depth);
    for (const auto* child : element.getChildIterator())
        if (!child->isTextElement())
            countElements (*child, depth + 1, elements, deepest);
}
} // namespace

// Settings-file bytes, decoded as a settings file is, through the check that decides whether the XML parser may
// read them and, when it does, through the parser: whatever the check lets through must parse without a crash, a
// read past the text or a hang (the sanitizers and libFuzzer's time-out see those), within the check's bounds.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > platform::maxSettingsFileSize)
        return 0;

    const auto text = juce::String::createStringFromData (data, static_cast<int> (size));
    const auto xml = platform::parseXmlSafely (text);
    if (xml == nullptr)
        return 0;

    std::int64_t elements = 0;
    int deepest = 0;
    countElements (*xml, 1, elements, deepest);
    if (elements > platform::maxXmlElements || deepest > platform::maxXmlNestingDepth)
        __builtin_trap();
    return 0;
}
