// The VST3 wrapper's answers to calls a host may make, through the built bundle and a raw host: parameter values
// that are not numbers, names that fill their String128, a huge block size, a controller that goes before its
// component, and the descriptors a living instance holds. Every session runs in a child process.
#include "HostSession.h"
#include "Vst3HostObjects.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivstchannelcontextinfo.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <set>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace
{
using namespace tz_test;
using Steinberg::Vst::ParamID;

// Each is fed in with either sign below, so a NaN with its sign bit set is tried as well as a
// plain one.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// The ID of the bypass parameter the controller publishes.
ParamID bypassId (Steinberg::Vst::IEditController& controller)
{
    // Scans the published parameters in index order and returns the first whose info carries
    // kIsBypass; an index whose getParameterInfo fails is skipped.
    for (Steinberg::int32 i = 0; i < controller.getParameterCount(); ++i)
    {
        Steinberg::Vst::ParameterInfo info{};
        if (controller.getParameterInfo (i, info) == Steinberg::kResultOk &&
            (info.flags & Steinberg::Vst::ParameterInfo::kIsBypass) != 0)
            return info.id;
    }
    // Returned when no parameter carries the flag.
    return Steinberg::Vst::kNoParamId;
}

// Restores the state on the component and hands it to the controller, as a host loads a project.
void loadProject (Vst3BundleHost& host, Steinberg::Vst::IEditController& controller, const Bytes& state)
{
    host.setState (state);
    // The controller gets the state the component reports back after setState, not the bytes
    // passed in, so it sees whatever the component kept of them.
    Vst3MemoryStream stream (host.getState());
    controller.setComponentState (&stream);
}

// The component's IAudioProcessor, set up for blocks of blockSize samples and processing; null when it refuses.
Steinberg::Vst::IAudioProcessor* startProcessing (Vst3BundleHost& host, Steinberg::int32 blockSize = 512)
{
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    // queryInterface adds a reference, which is given back below whether or not set-up succeeds;
    // the pointer returned afterwards rests on the component's own reference.
    host.getComponent().queryInterface (Steinberg::Vst::IAudioProcessor_iid, reinterpret_cast<void**> (&processor));
    if (processor == nullptr)
        return nullptr;
    // Realtime, 32-bit float samples at 48 kHz; only the block size differs between callers.
    Steinberg::Vst::ProcessSetup setup{Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, blockSize, 48000.0};
    // The three steps run in the order a host uses, and && stops at the first refusal:
    // setupProcessing, then setActive(true), then setProcessing(true).
    const auto ok = processor->setupProcessing (setup) == Steinberg::kResultTrue &&
                    host.getComponent().setActive (true) == Steinberg::kResultOk &&
                    processor->setProcessing (true) == Steinberg::kResultOk;
    processor->release();
    return ok ? processor : nullptr;
}

// One block whose parameter queue hands the value to the parameter; false when process() fails.
bool processChange (Vst3BundleHost& host, ParamID id, double value)
{
    auto* processor = startProcessing (host);
    ParameterChanges changes ({ParameterQueue (id, {{0, value}})});
    // A null processor short-circuits the &&, so no block is processed through it; the queue
    // carries one point at sample offset 0 of a 512-sample block.
    return processor != nullptr && processSilentBlock (*processor, &changes, 512) == Steinberg::kResultTrue;
}

// For each of two ways a host sets a value and each of four non-finite values, an engaged bypass
// must stay engaged: the controller still shows 1.0 and the component's state is still
// bundleState(7.0, true).
TEST (HostWrapper, ANonFiniteValueLeavesAnEngagedBypassEngaged)
{
    const struct
    {
        const char* path;
        bool throughQueue;
    } paths[] = {{"IEditController::setParamNormalized", false}, {"a process() parameter queue", true}};

    for (const auto& path : paths)
        for (const auto value : {notANumber, -notANumber, infinity, -infinity})
        {
            const auto session = [&] (Vst3BundleHost& host)
            {
                auto* controller = host.getController();
                if (controller == nullptr)
                    return false;
                const auto id = bypassId (*controller);
                // The loaded project engages the bypass before the bad value arrives.
                loadProject (host, *controller, bundleState (7.0, true));
                // A failing process() fails the session outright instead of going on to compare
                // states.
                if (path.throughQueue && !processChange (host, id, value))
                    return false;
                if (!path.throughQueue)
                    controller->setParamNormalized (id, value);

                // Compared exactly with 1.0; a NaN answer also fails, since NaN != 1.0 is true.
                const auto shown = controller->getParamNormalized (id);
                if (shown != 1.0)
                    std::fprintf (stderr, "the controller shows the bypass as %g\n", shown);
                return expectState (host, bundleState (7.0, true)) && shown == 1.0;
            };
            // Exit code 0 is expected; the streamed path and value name which of the eight
            // combinations (2 paths × 4 values) failed.
            EXPECT_EXIT (runHostSession (session), testing::ExitedWithCode (0), "") << path.path << ", " << value;
        }
}

// Every parameter's normalized value must be unchanged after a NaN is set, and the project's state
// must survive; the count of 10 pins the parameter set the bundle publishes.
TEST (HostWrapper, TheControllerNeverAnswersNaNForAParameter)
{
    const auto session = [] (Vst3BundleHost& host)
    {
        auto* controller = host.getController();
        if (controller == nullptr)
            return false;
        loadProject (host, *controller, bundleState (7.0, true));
        // The loop runs even when the count is wrong, so every parameter is still probed and
        // reported.
        bool ok = controller->getParameterCount() == 10;
        for (Steinberg::int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Steinberg::Vst::ParameterInfo info{};
            controller->getParameterInfo (i, info);
            const auto before = controller->getParamNormalized (info.id);
            controller->setParamNormalized (info.id, notANumber);
            const auto after = controller->getParamNormalized (info.id);
            // Compared with !=, so if the parameter already answered NaN before, that also counts
            // as a change, because NaN never equals itself.
            if (after != before)
            {
                std::fprintf (stderr, "parameter %u answers %g after a NaN, %g before\n", info.id, after, before);
                ok = false;
            }
        }
        return expectState (host, bundleState (7.0, true)) && ok;
    };
    EXPECT_EXIT (runHostSession (session), testing::ExitedWithCode (0), "");
}

// Each case hands the wrapper a name filling a whole String128, as a track name or as the host's
// application name, and passes when the call succeeds and the process exits normally.
TEST (HostWrapper, ANameThatFillsItsString128IsReadWithinIt)
{
    const struct
    {
        const char* what;
        bool hostName;
    } cases[] = {{"a track name through IInfoListener::setChannelContextInfos", false},
                 {"the host's name through IEditController::initialize", true}};

    for (const auto& c : cases)
    {
        const auto session = [&] (Vst3BundleHost& host)
        {
            FullNameHostApplication application;
            // The full-name application is passed only in the host-name case, where initialize is
            // the call under test; getting a controller back is that case's whole check, so it
            // returns at once.
            auto* controller = host.getController (c.hostName ? &application : nullptr);
            if (controller == nullptr)
                return false;
            if (c.hostName)
                return true;
            Steinberg::Vst::ChannelContext::IInfoListener* listener = nullptr;
            controller->queryInterface (Steinberg::Vst::ChannelContext::IInfoListener_iid,
                                        reinterpret_cast<void**> (&listener));
            // The track-name case needs the controller to offer IInfoListener; without it the
            // session fails.
            if (listener == nullptr)
                return false;
            StringAttributeList list (Steinberg::Vst::ChannelContext::kChannelNameKey, fullString128());
            const auto result = listener->setChannelContextInfos (&list);
            // The listener's extra reference is released before the result is judged.
            listener->release();
            return result == Steinberg::kResultOk;
        };
        EXPECT_EXIT (runHostSession (session), testing::ExitedWithCode (0), "") << c.what;
    }
}

// Block sizes above 2^20 (1,048,576) samples, or negative, must be refused with kResultFalse,
// while 2^20 itself and 4096 are accepted; either way a following 512-sample block must still
// process.
TEST (HostWrapper, SetupProcessingRefusesABlockSizeBeyondTheBoundAndKeepsTheSetUpBefore)
{
    constexpr Steinberg::int32 bound = 1 << 20;
    const struct
    {
        Steinberg::int32 maxSamplesPerBlock;
        Steinberg::tresult expected;
    } cases[] = {{std::numeric_limits<Steinberg::int32>::max(), Steinberg::kResultFalse},
                 {1 << 28, Steinberg::kResultFalse},
                 {bound + 1, Steinberg::kResultFalse},
                 {-5, Steinberg::kResultFalse},
                 {bound, Steinberg::kResultTrue},
                 {4096, Steinberg::kResultTrue}};

    for (const auto& c : cases)
    {
        const auto session = [&] (Vst3BundleHost& host)
        {
            Steinberg::Vst::IAudioProcessor* processor = nullptr;
            host.getComponent().queryInterface (Steinberg::Vst::IAudioProcessor_iid,
                                                reinterpret_cast<void**> (&processor));
            if (processor == nullptr)
                return false;
            Steinberg::Vst::ProcessSetup setup{Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, 512, 48000.0};
            // A first, valid set-up for 512 samples, so that a refused second one has a set-up to
            // keep.
            processor->setupProcessing (setup);
            setup.maxSamplesPerBlock = c.maxSamplesPerBlock;
            // Only maxSamplesPerBlock differs between the two calls.
            const auto result = processor->setupProcessing (setup);
            if (result != c.expected)
                std::fprintf (stderr, "setupProcessing answered %d\n", result);

            // The processor runs on with the set-up it has.
            host.getComponent().setActive (true);
            processor->setProcessing (true);
            ParameterChanges none;
            // 512 samples fit the first set-up and every accepted second one (4096 and 2^20), so
            // the block must process whichever set-up is in force.
            const auto processed = processSilentBlock (*processor, &none, 512);
            processor->release();
            return result == c.expected && processed == Steinberg::kResultTrue;
        };
        EXPECT_EXIT (runHostSession (session), testing::ExitedWithCode (0), "") << c.maxSamplesPerBlock;
    }
}

// The controller is released before a bypass change reaches the component, by a state or by a
// queue; the component alone must then report bundleState(0.0, true).
TEST (HostWrapper, AComponentOutlivingItsControllerTakesABypassChange)
{
    const struct
    {
        const char* what;
        bool throughQueue;
    } cases[] = {{"a state that engages the bypass", false}, {"a process() queue that engages the bypass", true}};

    for (const auto& c : cases)
    {
        const auto session = [&] (Vst3BundleHost& host)
        {
            auto* controller = host.getController();
            if (controller == nullptr)
                return false;
            // The ID is read while the controller still lives; releaseController then drops it,
            // leaving only the component.
            const auto id = bypassId (*controller);
            host.releaseController();
            // In the queue case the bypass is set to 1.0, engaged; in the state case the state
            // itself carries the engaged bypass.
            if (c.throughQueue ? !processChange (host, id, 1.0)
                               : host.setState (bundleState (0.0, true)) != Steinberg::kResultOk)
                return false;
            return expectState (host, bundleState (0.0, true));
        };
        EXPECT_EXIT (runHostSession (session), testing::ExitedWithCode (0), "") << c.what;
    }
}

// The descriptors this process has open, with what each is.
std::set<std::pair<int, std::string>> openDescriptors()
{
    // Each entry of /proc/self/fd is a descriptor number whose link names what it is open on; the
    // dot entries and the directory stream's own descriptor are left out.
    std::set<std::pair<int, std::string>> found;
    auto* folder = opendir ("/proc/self/fd");
    if (folder == nullptr)
        return found;
    while (const auto* entry = readdir (folder))
    {
        const auto fd = std::atoi (entry->d_name);
        if (entry->d_name[0] == '.' || fd == dirfd (folder))
            continue;
        char target[256] = {};
        const auto path = std::string ("/proc/self/fd/") + entry->d_name;
        // readlink writes no terminator; the zeroed buffer and the size-1 limit keep target a
        // terminated string, cut at 255 bytes, and empty when the link cannot be read.
        readlink (path.c_str(), target, sizeof (target) - 1);
        found.emplace (fd, target);
    }
    closedir (folder);
    return found;
}

// Descriptors already open beforehand are excluded; each one added by loading the bundle, creating
// the controller and starting processing must carry FD_CLOEXEC.
TEST (HostWrapper, EveryDescriptorALivingInstanceHoldsIsClosedOnExec)
{
    const auto child = []
    {
        // The baseline is taken inside the code EXPECT_EXIT runs, so descriptors already open
        // there are not charged to the instance.
        const auto before = openDescriptors();
        runHostSession (
            [&] (Vst3BundleHost& host)
            {
                auto* controller = host.getController();
                if (controller == nullptr || startProcessing (host) == nullptr)
                    return false;
                bool ok = true;
                // A pair counts as new when its number or its target is not among the pairs listed
                // before, so a reused number now naming another file is checked too.
                for (const auto& [fd, what] : openDescriptors())
                    if (before.count ({fd, what}) == 0 && (fcntl (fd, F_GETFD) & FD_CLOEXEC) == 0)
                    {
                        std::fprintf (stderr, "descriptor %d (%s) is inherited by every program the host starts\n", fd,
                                      what.c_str());
                        ok = false;
                    }
                return ok;
            });
    };
    EXPECT_EXIT (child(), testing::ExitedWithCode (0), "");
}
} // namespace
