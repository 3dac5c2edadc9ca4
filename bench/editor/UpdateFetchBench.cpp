#include "PeakMemory.h"
#include "update/LoopbackHttpServer.h"
#include "update/TransferCodedReplies.h"

#include "editor/update/UpdateCheckThread.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

// One update check against a loopback server whose reply, in a transfer coding that libcurl decodes, decodes to
// 256 MiB from a few hundred KiB or less: how long the check takes to end (it refuses the reply at the 64 KiB cap)
// and how far the process's peak resident memory grows meanwhile.
namespace
{
constexpr int decodedMebibytes = 256;

void checkAgainstTransferCodedReply (benchmark::State& state, const std::string& coding)
{
    const auto bodies = tz_test::transferCodedBombs (decodedMebibytes);
    const auto found =
        std::find_if (bodies.begin(), bodies.end(), [&] (const auto& body) { return body.coding == coding; });
    if (found == bodies.end())
    {
        state.SkipWithError ("the system's libcurl does not decode this coding");
        return;
    }

    tz_test::LoopbackHttpServer server (
        tz_test::LoopbackHttpServer::makeChunkedResponse ("200 OK", found->body, found->coding));
    long growthKiB = 0;

    for (auto _ : state)
    {
        tz_test::resetPeakResident();
        const auto before = tz_test::peakResidentKiB();

        // The production time-outs; no reply handler, so nothing is posted to a message thread.
        UpdateCheckThread thread ("1.1.6", {juce::String (server.baseUrl()), 5000, 15000}, nullptr);
        thread.startThread (juce::Thread::Priority::low);
        thread.waitForThreadToExit (-1);

        growthKiB = std::max (growthKiB, tz_test::peakResidentKiB() - before);
    }

    state.counters["codedKiB"] = static_cast<double> (found->body.size()) / 1024.0;
    state.counters["decodedMiB"] = decodedMebibytes;
    state.counters["peakGrowthMiB"] = static_cast<double> (growthKiB) / 1024.0;
}

const int registered = []
{
    for (const auto* coding : {"gzip", "zstd"})
        benchmark::RegisterBenchmark ((std::string ("UpdateCheckThread/transferCodedReply/") + coding).c_str(),
                                      [coding] (benchmark::State& state)
                                      { checkAgainstTransferCodedReply (state, coding); })
            ->Unit (benchmark::kMillisecond)
            ->Iterations (3);
    return 0;
}();
} // namespace
