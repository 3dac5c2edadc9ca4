#pragma once

#include "editor/update/UpdateCheckOutcome.h"

#include <juce_core/juce_core.h>

namespace tz_test
{
/** An update reply with a newer version, the given download link and as many change lines as a reply gives, each
    as long as one may be: far more than the editor's height holds. */
inline juce::String longChangeListReply (const juce::String& downloadUrl)
{
    juce::StringArray changes;
    for (int i = 0; i < maxChangeItems; ++i)
        changes.add (juce::JSON::toString (
            ("Change " + juce::String (i + 1) + ": " +
             juce::String::repeatedString ("the phosphor glow follows the trace at every scale, ", 4))
                .substring (0, maxChangeLength)));
    return R"({"version":"1.2.0","downloadWindows":")" + downloadUrl + R"(","changes":[)" +
           changes.joinIntoString (",") + "]}";
}
} // namespace tz_test
