// Host states handed to the built bundle as a host hands them over: IComponent::setState with a stream, read back
// with IComponent::getState. Every session runs in a child process, so that a state that crashes the host fails its
// own case instead of ending the test program.
#include "CraftedValueTrees.h"
#include "Vst3BundleHost.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>

#if defined(__SANITIZE_ADDRESS__)
#define TZ_HOST_HAS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TZ_HOST_HAS_ASAN 1
#endif
#endif

#ifdef TZ_HOST_HAS_ASAN
// The host gives a plug-in at most 4 GiB in one allocation, as a machine of that size would (an address-space limit
// would take the sanitizer's own reservations too).
extern "C" const char* __asan_default_options()
{
    return "max_allocation_size_mb=4096";
}
#endif

namespace
{
using Bytes = std::vector<std::uint8_t>;
using tz_test::ValueTreeBytes;

// The parameters in the order the plug-in writes them, with their defaults.
const std::pair<const char*, double> defaultParameters[] = {
    {"captureAlgorithm", 1.0}, {"captureLength", 2.0}, {"latencyX", 0.0},   {"latencyY", 0.0},         {"scaleX", 0.0},
    {"scaleY", 0.0},           {"smoothing", 50.0},    {"timeWindow", 2.0}, {"visualizationMode", 0.0}};

// The plug-in's own state, as its processor writes it, with Scale X set.
Bytes processorState (double scaleX)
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
Bytes withPrivateSection (Bytes state, const Bytes& privateTree, std::uint64_t declaredSize)
{
    state.insert (state.end(), 8, 0);
    state.insert (state.end(), privateTree.begin(), privateTree.end());
    for (int i = 0; i < 8; ++i)
        state.push_back (static_cast<std::uint8_t> (declaredSize >> (8 * i)));
    const std::string mark = "JUCEPrivateData";
    state.insert (state.end(), mark.begin(), mark.end());
    return state;
}

Bytes bypassTree (bool on)
{
    return ValueTreeBytes().name ("JUCEPrivateData").count (1).name ("Bypass").boolValue (on).count (0).bytes;
}

// A whole state as the bundle writes it.
Bytes bundleState (double scaleX, bool bypass)
{
    const auto tree = bypassTree (bypass);
    return withPrivateSection (processorState (scaleX), tree, tree.size());
}

// The bytes from a little before the first that differs from the other's.
std::string describe (const Bytes& bytes, const Bytes& other)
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
void runHostSession (const std::function<bool (tz_test::Vst3BundleHost&)>& session)
{
    rlimit stack{8 << 20, 8 << 20};
    setrlimit (RLIMIT_STACK, &stack);
#ifndef TZ_HOST_HAS_ASAN
    rlimit memory{4ull << 30, 4ull << 30};
    setrlimit (RLIMIT_AS, &memory);
#endif
    tz_test::Vst3BundleHost host (TZ_VST3_BINARY);
    if (!host.error.empty())
    {
        std::fprintf (stderr, "%s\n", host.error.c_str());
        std::_Exit (2);
    }
    const auto ok = session (host);
    std::fflush (stderr);
    std::_Exit (ok ? 0 : 1);
}

bool expectState (tz_test::Vst3BundleHost& host, const Bytes& expected)
{
    const auto state = host.getState();
    if (state == expected)
        return true;
    std::fprintf (stderr, "state now %s\nexpected  %s\n", describe (state, expected).c_str(),
                  describe (expected, state).c_str());
    return false;
}

TEST (HostState, DamagedStatesRestoreAsNothingAndLeaveThePlugInAsItWas)
{
    const auto before = bundleState (7.0, true);

    // A private root that declares 1.4 billion children, then one.
    const auto hugeTree = ValueTreeBytes().name ("JUCEPrivateData").count (0).count (1400000000).emptyNode ("x").bytes;
    // A private section that nests 60,000 one-element arrays in its one property.
    ValueTreeBytes deepTree;
    deepTree.name ("JUCEPrivateData").count (1).name ("Bypass");
    for (int i = 0; i < 60000; ++i)
        deepTree.count (1).append ({7}).count (1);
    deepTree.voidValue().count (0);

    const struct
    {
        const char* what;
        Bytes state;
    } cases[] = {
        {"a private-data size of 2^40 + 100 in a 64-byte state",
         withPrivateSection (Bytes (33, 0), {}, (1ull << 40) + 100)},
        {"a private-data size of 5000 in a 64-byte state", withPrivateSection (Bytes (33, 0), {}, 5000)},
        {"a private section nesting 60,000 arrays",
         withPrivateSection (processorState (-5.0), deepTree.bytes, deepTree.size())},
        {"a private root declaring 1.4 billion children",
         withPrivateSection (processorState (-5.0), hugeTree, hugeTree.size())},
    };

    for (const auto& c : cases)
    {
        const auto session = [&] (tz_test::Vst3BundleHost& host)
        {
            host.setState (before);
            host.setState (c.state);
            return expectState (host, before);
        };
        EXPECT_EXIT (runHostSession (session), testing::ExitedWithCode (0), "") << c.what;
    }
}

TEST (HostState, StatesRestoreWholeHoweverTheHostHandsThemOver)
{
    const auto textBypass =
        ValueTreeBytes().name ("JUCEPrivateData").count (1).name ("Bypass").stringValue ("4294967296").count (0).bytes;

    const struct
    {
        const char* what;
        Bytes state;
        std::size_t piece;
        Bytes expected;
    } cases[] = {
        {"the processor's own state, in reads of at most 100 bytes", processorState (7.0), 100,
         bundleState (7.0, false)},
        {"a whole state with bypass on, in reads of at most 100 bytes", bundleState (7.0, true), 100,
         bundleState (7.0, true)},
        {"a whole state with bypass on, one byte per read", bundleState (7.0, true), 1, bundleState (7.0, true)},
        {"a private section that stores bypass as the text of a whole number beyond the int range",
         withPrivateSection (processorState (7.0), textBypass, textBypass.size()), 1000, bundleState (7.0, true)},
    };

    for (const auto& c : cases)
    {
        const auto session = [&] (tz_test::Vst3BundleHost& host)
        {
            host.setState (c.state, c.piece);
            return expectState (host, c.expected);
        };
        EXPECT_EXIT (runHostSession (session), testing::ExitedWithCode (0), "") << c.what;
    }
}

TEST (HostState, BypassTextFromTheHostIsReadAsANumberOrAWord)
{
    const auto session = [] (tz_test::Vst3BundleHost& host)
    {
        auto* controller = host.getController();
        if (controller == nullptr)
            return false;
        Steinberg::Vst::ParameterInfo bypass{};
        for (Steinberg::int32 i = 0; i < controller->getParameterCount(); ++i)
            if (controller->getParameterInfo (i, bypass) == Steinberg::kResultOk &&
                (bypass.flags & Steinberg::Vst::ParameterInfo::kIsBypass) != 0)
                break;

        const struct
        {
            const char* text;
            double value;
        } cases[] = {{"4294967296", 1.0}, {"-2147483648", 1.0}, {"0", 0.0}, {"On", 1.0}, {"off", 0.0}, {"x", 0.0}};
        bool ok = true;
        for (const auto& c : cases)
        {
            std::u16string text (c.text, c.text + std::strlen (c.text));
            Steinberg::Vst::ParamValue value = -1.0;
            controller->getParamValueByString (bypass.id, reinterpret_cast<Steinberg::Vst::TChar*> (text.data()),
                                               value);
            if (value != c.value)
            {
                std::fprintf (stderr, "\"%s\" gave %g, expected %g\n", c.text, value, c.value);
                ok = false;
            }
        }
        return ok;
    };
    EXPECT_EXIT (runHostSession (session), testing::ExitedWithCode (0), "");
}
} // namespace
