#pragma once

#include <juce_core/juce_core.h>

/** What the update card shows for one reply of the update server. */
struct UpdateCheckOutcome
{
    /** The five things a reply can mean. */
    enum class Kind
    {
        noConnection,
        unreadableReply,
        developmentBuild,
        updateAvailable,
        upToDate
    };

    Kind kind = Kind::noConnection;
    juce::String title;
    juce::String message;
    /** The bullet rows (the reply's "changes"). */
    juce::StringArray items;
    /** The link behind "Download"; empty when no Download button is shown. */
    juce::String downloadUrl;
    /** False for the two error outcomes, which keep the card's top-left corner instead of re-centring it. */
    bool recentre = false;
};

/** Decides the card's outcome from the server's HTTP status and reply body for the running version.

    Only status 200 with a non-empty body counts as a reply. The body must be a JSON object whose "version" is a
    string of one to four dot-separated decimal numbers (at most 32 characters); anything else is unreadable, and so
    is a body that is not UTF-8, is nested deeper than `maxReplyNesting` or holds a number the JSON parser cannot
    read without its integer arithmetic overflowing (all refused before it is parsed).
    "changes" gives at most `maxChangeItems` rows of at most `maxChangeLength` characters (none when it is not an
    array); "downloadWindows" gives the Download button only when it is a link that is safe to open.
*/
UpdateCheckOutcome decideUpdateCheckOutcome (int statusCode, const juce::String& body,
                                             const juce::String& currentVersion);

/** The most bullet rows taken from "changes". */
inline constexpr int maxChangeItems = 20;
/** The most characters of one bullet row; longer ones are cut. */
inline constexpr int maxChangeLength = 200;
/** The deepest nesting of arrays and objects a reply may have before it is parsed. */
inline constexpr int maxReplyNesting = 16;
