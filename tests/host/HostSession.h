#pragma once
// What the raw-host tests share: the plug-in's own states as bytes, and a host session run in a child process, so
// that a call that crashes the host fails its own case instead of ending the test program.
#include "CraftedValueTrees.h"
#include "Vst3BundleHost.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>

#if defined(__SANITIZE_ADDRESS__)
#define TZ_HOST_HAS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TZ_HOST_HAS_ASAN 1
#endif
#endif

namespace tz_test
{
using Bytes = std::vector<std::uint8_t>;

// The parameters in the order the plug-in writes them, with their defaults.
inline const std::pair<const char*, double> defaultParameters[] = {
    {"captureAlgorithm", 1.0}, {"captureLength", 2.0}, {"latencyX", 0.0},   {"latencyY", 0.0},         {"scaleX", 0.0},
    {"scaleY", 0.0},           {"smoothing", 50.0},    {"timeWindow", 2.0}, {"visualizationMode", 0.0}};

// The plug-in's own state, as its processor writes it, with Scale X set.
inline Bytes processorState (double scaleX)
{
    ValueTreeBytes tree;
    tree.name ("PARAMETERS").count (0).count (9);
    for (const auto& [id, value] : defaultParameters)
        tree.name ("PARAM")
            .count (2)
            .name ("id")
            .stringValue (id)
            .name ("value")
            .doubleValue (std::string (id) == "scaleX" ? scaleX : value)
            .count (0);
    return tree.bytes;
}

// JUCE's private section after a state: eight zero bytes, the private tree, its size and the mark.
inline Bytes withPrivateSection (Bytes state, const Bytes& privateTree, std::uint64_t declaredSize)
{
    state.insert (state.end(), 8, 0);
    state.insert (state.end(), privateTree.begin(), privateTree.end());
    for (int i = 0; i < 8; ++i)
        state.push_back (static_cast<std::uint8_t> (declaredSize >> (8 * i)));
    const std::string mark = "JUCEPrivateData";
    state.insert (state.end(), mark.begin(), mark.end());
    return state;
}

inline Bytes bypassTree (bool on)
{
    return ValueTreeBytes().name ("JUCEPrivateData").count (1).name ("Bypass").boolValue (on).count (0).bytes;
}

// A whole state as the bundle writes it.
inline Bytes bundleState (double scaleX, bool bypass)
{
    const auto tree = bypassTree (bypass);
    return withPrivateSection (processorState (scaleX), tree, tree.size());
}

// The bytes from a little before the first that differs from the other's.
inline std::string describe (const Bytes& bytes, const Bytes& other)
{
    std::size_t first = 0;
    while (first < bytes.size() && first < other.size() && bytes[first] == other[first])
        ++first;
    const auto from = first > 16 ? first - 16 : 0;
    std::string text = std::to_string (bytes.size()) + " bytes, from offset " + std::to_string (from) + ":";
    for (auto i = from; i < bytes.size() && i < from + 48; ++i)
    {
        char hex[4];
        std::snprintf (hex, sizeof (hex), " %02x", bytes[i]);
        text += hex;
    }
    return text;
}

// Ends the child: 0 when the session found what it expected, 1 otherwise (with why on stderr), 2 when the bundle
// did not load. The host runs with an 8 MiB stack and, without the address sanitizer, 4 GiB of address space.
inline void runHostSession (const std::function<bool (Vst3BundleHost&)>& session)
{
    rlimit stack{8 << 20, 8 << 20};
    setrlimit (RLIMIT_STACK, &stack);
#ifndef TZ_HOST_HAS_ASAN
    rlimit memory{4ull << 30, 4ull << 30};
    setrlimit (RLIMIT_AS, &memory);
#endif
    Vst3BundleHost host (TZ_VST3_BINARY);
    if (!host.error.empty())
    {
        std::fprintf (stderr, "%s\n", host.error.c_str());
        std::_Exit (2);
    }
    const auto ok = session (host);
    std::fflush (stderr);
    std::_Exit (ok ? 0 : 1);
}

inline bool expectState (Vst3BundleHost& host, const Bytes& expected)
{
    const auto state = host.getState();
    if (state == expected)
        return true;
    std::fprintf (stderr, "state now %s\nexpected  %s\n", describe (state, expected).c_str(),
                  describe (expected, state).c_str());
    return false;
}
} // namespace tz_test
