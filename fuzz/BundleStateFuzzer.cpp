// Host state bytes through the built bundle as a host hands them over: IComponent::setState with a stream that
// returns the state in pieces of as many bytes as the input's first byte says (0: all at once), then
// IComponent::getState. Whatever state arrived, what the bundle writes afterwards restores to itself.
#include "Vst3BundleHost.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

namespace
{
// Loaded once and never unloaded, as a host keeps a plug-in's library.
tz_test::Vst3BundleHost* host = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    host = new tz_test::Vst3BundleHost (TZ_VST3_BINARY);
    if (!host->error.empty())
    {
        std::fprintf (stderr, "%s\n", host->error.c_str());
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const auto piece = data[0] == 0 ? std::numeric_limits<std::size_t>::max() : static_cast<std::size_t> (data[0]);
    host->setState (std::vector<std::uint8_t> (data + 1, data + size), piece);

    const auto written = host->getState();
    host->setState (written);
    if (host->getState() != written)
        __builtin_trap();
    return 0;
}
