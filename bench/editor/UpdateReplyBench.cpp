/*
 * Builds replies at startup that are each a valid head, one piece repeated up to
 * UpdateCheckThread::maxReplyBytes, and a closing tail, then registers one benchmark per reply.
 * Each benchmark times decideUpdateCheckOutcome on its reply with status 200 and version 1.1.6,
 * and reports the reply's size in KiB.
 */
#include "editor/update/UpdateCheckOutcome.h"
#include "editor/update/UpdateCheckThread.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

// One decision on an update reply crafted to make the JSON parser and the decision work as hard as they can, at the
// size cap of a reply (64 KiB).
namespace
{
const auto replyBytes = static_cast<std::size_t> (UpdateCheckThread::maxReplyBytes);

// head, then unit (i) for i = 0, 1, ... while it fits within the cap, then tail.
std::string fill (const std::string& head, const std::function<std::string (int)>& unit, const std::string& tail)
{
    auto text = head;
    for (int i = 0;; ++i)
    {
        const auto piece = unit (i);
        // A piece goes in only if the tail still fits after it. With a 10-byte head, 1-byte
        // pieces, a 1-byte tail and a 20-byte cap, nine pieces go in and the result is exactly 20
        // bytes. If the head and tail alone pass the cap, the loop stops at once.
        if (text.size() + piece.size() + tail.size() > replyBytes)
            break;
        text += piece;
    }
    return text + tail;
}

std::function<std::string (int)> constant (const std::string& text)
{
    return [text] (int) { return text; };
}

// Every case but manyLongChanges extends this head, so the reply already carries a version and
// changes, and its bulk lies in the value of the extra key x.
const std::string head = R"({"version":"1.2.0","changes":["One"],"x":)";

// The nesting cases open maxReplyNesting - 2 arrays inside the object, and nestingPastTheLimit has
// an empty tail, so its brackets never close.
const struct
{
    const char* name;
    std::string reply;
} craftedReplies[] = {
    {"overlongZerosBeforeAPoint", fill (head, constant ("\xc0\xb0"), ".5}")},
    {"integerDigits", fill (head, constant ("9"), "}")},
    {"fractionDigits", fill (head + "0.", constant ("9"), "}")},
    {"exponentDigits", fill (head + "1e", constant ("9"), "}")},
    {"nestingAtTheLimit",
     fill (head + std::string (static_cast<std::size_t> (maxReplyNesting) - 2, '['), constant ("0,"),
           "0" + std::string (static_cast<std::size_t> (maxReplyNesting) - 2, ']') + "}")},
    {"nestingPastTheLimit", fill (head, constant ("["), "")},
    {"manyKeys", fill (
                     head + "0", [] (int i) { return ",\"k" + std::to_string (i) + "\":0"; }, "}")},
    {"manyKeysSharingALongPrefix",
     fill (
         head + "0", [] (int i) { return ",\"" + std::string (200, 'k') + std::to_string (i) + "\":0"; }, "}")},
    {"manyLongChanges",
     fill (R"({"version":"1.2.0","changes":[)", [] (int) { return "[" + std::string (2000, '1') + "],"; }, "0]}")},
    {"escapesInStrings", fill (head + "\"", constant ("\\u00e9\\n"), "\"}")},
};

const int registered = []
{
    for (const auto& crafted : craftedReplies)
    {
        benchmark::RegisterBenchmark (
            (std::string ("decideUpdateCheckOutcome/") + crafted.name).c_str(),
            [&crafted] (benchmark::State& state)
            {
                // Converted once, outside the loop, so that the timing covers the decision alone.
                const auto body =
                    juce::String::fromUTF8 (crafted.reply.data(), static_cast<int> (crafted.reply.size()));
                for (auto _ : state)
                    benchmark::DoNotOptimize (decideUpdateCheckOutcome (200, body, "1.1.6").kind);
                state.counters["replyKiB"] = static_cast<double> (crafted.reply.size()) / 1024.0;
            })
            ->Unit (benchmark::kMillisecond)
            ->MinTime (0.2);
    }
    return 0;
}();
} // namespace
BENCHMARK_MAIN();
