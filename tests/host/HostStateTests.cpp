// Host states handed to the built bundle as a host hands them over: IComponent::setState with a stream, read back
// with IComponent::getState. Every session runs in a child process, so that a state that crashes the host fails its
// own case instead of ending the test program.
#include "HostSession.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <span>
#include <string>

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
using namespace tz_test;

// A state handed to the plug-in, and what it is.
struct StateCase
{
    const char* what;
    Bytes state;
};

// Each state, handed over after the given one, must leave the plug-in's state as that one left it.
void expectEachLeavesTheStateAsItWas (const Bytes& before, std::span<const StateCase> cases)
{
    for (const auto& c : cases)
    {
        const auto session = [&] (Vst3BundleHost& host)
        {
            host.setState (before);
            host.setState (c.state);
            return expectState (host, before);
        };
        EXPECT_EXIT (runHostSession (session), testing::ExitedWithCode (0), "") << c.what;
    }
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

    // Another whole state, cut after its processor's tree: with its mark gone it holds no private section, and the
    // bytes left after the tree are a part of one.
    const auto whole = bundleState (-5.0, false);
    const auto treeEnd = processorState (-5.0).size();
    const auto privateTreeEnd = whole.size() - 8 - std::strlen ("JUCEPrivateData");
    const auto cutAt = [&] (std::size_t size)
    { return Bytes (whole.begin(), whole.begin() + static_cast<std::ptrdiff_t> (size)); };

    const StateCase cases[] = {
        {"a private-data size of 2^40 + 100 in a 64-byte state",
         withPrivateSection (Bytes (33, 0), {}, (1ull << 40) + 100)},
        {"a private-data size of 5000 in a 64-byte state", withPrivateSection (Bytes (33, 0), {}, 5000)},
        {"a private section nesting 60,000 arrays",
         withPrivateSection (processorState (-5.0), deepTree.bytes, deepTree.size())},
        {"a private root declaring 1.4 billion children",
         withPrivateSection (processorState (-5.0), hugeTree, hugeTree.size())},
        {"a state cut in the eight zero bytes after its processor's tree", cutAt (treeEnd + 4)},
        {"a state cut inside its private tree", cutAt (treeEnd + 8 + 20)},
        {"a state cut after its private tree's type name, which ends it with the mark",
         cutAt (treeEnd + 8 + std::strlen ("JUCEPrivateData"))},
        {"a state cut after its private tree", cutAt (privateTreeEnd)},
        {"a state cut inside its private-data size", cutAt (privateTreeEnd + 3)},
        {"a state cut inside its mark", cutAt (whole.size() - 1)},
    };

    expectEachLeavesTheStateAsItWas (before, cases);
}

TEST (HostState, AStateTheProcessorRefusesLeavesTheBypassAsItWas)
{
    const auto before = bundleState (7.0, false);

    // The plug-in's own state with one junk byte after its type name, where the length of its property count
    // stands: the processor refuses the tree.
    auto junkInTree = processorState (-5.0);
    junkInTree.insert (junkInTree.begin() + static_cast<std::ptrdiff_t> (std::strlen ("PARAMETERS") + 1), 0xff);
    const auto otherType = ValueTreeBytes().name ("OTHER").count (0).count (0).bytes;
    const auto bypassOn = bypassTree (true);

    const StateCase cases[] = {
        {"the plug-in's own state with a junk byte in its parameter tree",
         withPrivateSection (junkInTree, bypassOn, bypassOn.size())},
        {"a tree of another type", withPrivateSection (otherType, bypassOn, bypassOn.size())},
        {"a private section with nothing before it", withPrivateSection ({}, bypassOn, bypassOn.size())},
    };

    expectEachLeavesTheStateAsItWas (before, cases);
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
        const auto session = [&] (Vst3BundleHost& host)
        {
            host.setState (c.state, c.piece);
            return expectState (host, c.expected);
        };
        EXPECT_EXIT (runHostSession (session), testing::ExitedWithCode (0), "") << c.what;
    }
}

TEST (HostState, BypassTextFromTheHostIsReadAsANumberOrAWord)
{
    const auto session = [] (Vst3BundleHost& host)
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
