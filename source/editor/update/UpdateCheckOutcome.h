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

    Only status 200 with a non-empty body counts as a reply. The body must be strict JSON (nlohmann-json's parser,
    made for untrusted input: UTF-8 checked, numbers of any length read safely, no comments) whose top-level value
    is an object whose "version" is a string of one to four dot-separated decimal numbers (at most 32 characters);
    anything else is unreadable, and so is a body nested deeper than `maxReplyNesting`, where the parse stops.
    "changes" gives at most `maxChangeItems` rows of at most `maxChangeLength` characters (none when it is not an
    array): its strings, with any U+0000 left out, and its numbers, booleans and nulls as their JSON text; arrays and
    objects in it are left out. "downloadWindows" gives the Download button only when it is a link that is safe to
    open. A version or link holding U+0000 is invalid. Of members that come twice, the last counts.
*/
UpdateCheckOutcome decideUpdateCheckOutcome (int statusCode, const juce::String& body,
                                             const juce::String& currentVersion);

/** The most bullet rows taken from "changes". */
inline constexpr int maxChangeItems = 20;
/** The most characters of one bullet row; longer ones are cut. */
inline constexpr int maxChangeLength = 200;
/** The deepest nesting of arrays and objects a reply may have. */
inline constexpr int maxReplyNesting = 16;
