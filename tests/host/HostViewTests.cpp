// The bundle's editor view as a Linux host drives it: IEditController::createView, the view attached to an X window
// of the host's, the host's scale and sizes, and the host's run loop calling the plug-in back. Every session runs in
// a child process, so that a case that crashes or hangs the host fails alone.
// GoogleTest comes before the X headers, whose macros (None, Bool, ...) it would otherwise meet.
#include <gtest/gtest.h>

#include "Vst3ViewHost.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TZ_HOST_HAS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TZ_HOST_HAS_SANITIZER 1
#endif
#endif

namespace
{
using namespace std::chrono_literals;
using tz_test::Vst3ViewHost;

// The longest call into the view or dispatch of the plug-in's messages a case may see. The slowest is the editor's
// first paint at its largest size (1600 x 2000, or the screen at a larger scale), 0.07 to 0.15 s in a Release build
// on a shared machine, about half of it the framework's making and clearing of the window's image; the faults this
// guards against took seconds or crashed. The bound leaves room for a loaded machine and the sanitizers.
#ifdef TZ_HOST_HAS_SANITIZER
constexpr auto longestAllowed = 3000ms;
#else
constexpr auto longestAllowed = 1500ms;
#endif

// A fresh HOME for one session, so that the plug-in's preferences (its stored size) start empty.
class ScratchHome
{
public:
    ScratchHome()
    {
        auto pattern = (std::filesystem::temp_directory_path() / "tz-host-view-XXXXXX").string();
        if (::mkdtemp (pattern.data()) != nullptr)
            folder = pattern;
        if (const auto* previous = std::getenv ("HOME"))
            previousHome = previous;
        ::setenv ("HOME", folder.c_str(), 1);
    }

    ~ScratchHome()
    {
        ::setenv ("HOME", previousHome.c_str(), 1);
        std::error_code ignored;
        std::filesystem::remove_all (folder, ignored);
    }

    ScratchHome (const ScratchHome&) = delete;
    ScratchHome& operator= (const ScratchHome&) = delete;

private:
    std::filesystem::path folder;
    std::string previousHome;
};

// Ends the child: 0 when the session found what it expected, 1 otherwise (with why on stderr), 2 when the bundle or
// its view could not be made. The view is attached and painted first unless the session wants it bare. A session
// that hangs ends with SIGALRM.
void runViewSession (const std::function<bool (Vst3ViewHost&)>& session, bool attachFirst = true)
{
    ::alarm (120);
#ifndef TZ_HOST_HAS_SANITIZER
    rlimit memory{4ull << 30, 4ull << 30};
    setrlimit (RLIMIT_AS, &memory);
#endif
    tz_test::Vst3BundleHost bundle (TZ_VST3_BINARY);
    if (!bundle.error.empty())
    {
        std::fprintf (stderr, "%s\n", bundle.error.c_str());
        std::_Exit (2);
    }
    auto ok = false;
    {
        Vst3ViewHost host (bundle);
        if (!host.error.empty())
        {
            std::fprintf (stderr, "%s\n", host.error.c_str());
            std::_Exit (2);
        }
        if (attachFirst && !(host.attach() && host.runUntilPainted (20s)))
            std::fprintf (stderr, "the view did not paint once attached\n");
        else
            ok = session (host);

        if (host.longest > longestAllowed)
        {
            std::fprintf (stderr, "%s took %.0f ms\n", host.longestWhat.c_str(), host.longest.count());
            ok = false;
        }
    }
    std::fflush (stderr);
    std::_Exit (ok ? 0 : 1);
}

Steinberg::ViewRect getViewSize (Vst3ViewHost& host)
{
    Steinberg::ViewRect size;
    host.getView()->getSize (&size);
    return size;
}

struct SizeRange
{
    long long minWidth, minHeight, maxWidth, maxHeight;
};

// The editor's limits at scale 1.
constexpr SizeRange editorLimits{600, 400, 1600, 2000};

// True when the size lies within the range on both sides; says why not on stderr.
bool expectSizeWithin (const char* what, const Steinberg::ViewRect& size, const SizeRange& range)
{
    const auto width = Vst3ViewHost::widthOf (size);
    const auto height = Vst3ViewHost::heightOf (size);
    if (width >= range.minWidth && width <= range.maxWidth && height >= range.minHeight && height <= range.maxHeight)
        return true;
    std::fprintf (stderr, "%s: %lld x %lld, expected %lld..%lld x %lld..%lld\n", what, width, height, range.minWidth,
                  range.maxWidth, range.minHeight, range.maxHeight);
    return false;
}

// The plug-in's own X window (inside the host's) as the X server has it; empty when there is none.
Steinberg::ViewRect getPlugInWindowSize (Vst3ViewHost& host)
{
    XWindowAttributes window{};
    if (XGetWindowAttributes (host.getDisplay(), host.getPlugInWindow(), &window) == 0)
        return {};
    return {0, 0, window.width, window.height};
}

// Once the view has taken the size of the plug-in's window and painted it after the host's last call: the size is
// within the range.
bool expectPaintedWithin (Vst3ViewHost& host, const SizeRange& range)
{
    const auto settled = [&host]
    {
        const auto view = getViewSize (host);
        const auto window = getPlugInWindowSize (host);
        return Vst3ViewHost::widthOf (view) == window.right && Vst3ViewHost::heightOf (view) == window.bottom;
    };
    if (!host.runUntil (settled, 20s) || !host.runUntilPainted (20s))
    {
        std::fprintf (stderr, "the view did not take its window's size and paint\n");
        return false;
    }
    return expectSizeWithin ("view", getViewSize (host), range);
}
} // namespace

TEST (HostView, AHostScaleIsAppliedWithinTheEditorsLimitsAndTheDisplayAndNoPaintTakesLong)
{
    // The screen of the tests' X server (xvfb-run -s "-screen 0 1920x1080x24").
    const struct
    {
        float scale;
        SizeRange view;
    } cases[] = {
        {40.0f, {600, 400, 1920, 1080}},
        {1e9f, {600, 400, 1920, 1080}},
        {1e30f, {600, 400, 1920, 1080}},
        {16.0f, {600, 400, 1920, 1080}},
        // Below the smallest scale: the editor at its own size.
        {1e-9f, {700, 550, 700, 550}},
        // A scale the screen holds: the default 700 x 550 at twice the size, as tall as the screen allows.
        {2.0f, {1400, 400, 1400, 1080}},
    };

    for (const auto& c : cases)
    {
        const ScratchHome home;
        const auto session = [&c] (Vst3ViewHost& host)
        {
            Steinberg::IPlugViewContentScaleSupport* scaling = nullptr;
            host.getView()->queryInterface (Steinberg::IPlugViewContentScaleSupport_iid,
                                            reinterpret_cast<void**> (&scaling));
            if (scaling == nullptr)
                return false;
            host.timed ("setContentScaleFactor", [&] { scaling->setContentScaleFactor (c.scale); });
            scaling->release();
            return expectPaintedWithin (host, c.view);
        };
        EXPECT_EXIT (runViewSession (session), testing::ExitedWithCode (0), "") << "scale " << c.scale;
    }
}

TEST (HostView, AHostSizeIsHeldToTheEditorsLimitsAndNoPaintTakesLong)
{
    const auto huge = Steinberg::ViewRect (0, 0, 20000, 20000);
    const auto tiny = Steinberg::ViewRect (0, 0, 1, 1);
    const struct
    {
        const char* what;
        std::function<void (Vst3ViewHost&)> resize;
    } cases[] = {
        {"onSize 32767 x 32767",
         [] (Vst3ViewHost& host) {
             host.resizeTo ({0, 0, 32767, 32767});
         }},
        {"onSize 20000 x 20000", [&] (Vst3ViewHost& host) { host.resizeTo (huge); }},
        {"onSize 8000 x 8000",
         [] (Vst3ViewHost& host) {
             host.resizeTo ({0, 0, 8000, 8000});
         }},
        {"onSize from INT_MIN to INT_MAX",
         [] (Vst3ViewHost& host) {
             host.resizeTo ({INT_MIN, INT_MIN, INT_MAX, INT_MAX});
         }},
        {"onSize tiny and huge in turn",
         [&] (Vst3ViewHost& host)
         {
             for (int i = 0; i < 3; ++i)
             {
                 host.resizeTo (tiny);
                 host.runUntilPainted (20s);
                 host.resizeTo (huge);
                 host.runUntilPainted (20s);
             }
         }},
        {"the host's window resizing the plug-in's own to 32767 x 32767",
         [] (Vst3ViewHost& host)
         {
             XResizeWindow (host.getDisplay(), host.getPlugInWindow(), 32767, 32767);
             XSync (host.getDisplay(), False);
         }},
    };

    for (const auto& c : cases)
    {
        const ScratchHome home;
        const auto session = [&c] (Vst3ViewHost& host)
        {
            c.resize (host);
            return expectPaintedWithin (host, editorLimits);
        };
        EXPECT_EXIT (runViewSession (session), testing::ExitedWithCode (0), "") << c.what;
    }
}

TEST (HostView, SizeConstraintsAreAnsweredWithinTheEditorsLimitsWhateverTheRectangle)
{
    const ScratchHome home;
    const auto session = [] (Vst3ViewHost& host)
    {
        const Steinberg::ViewRect rects[] = {
            {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {0, 0, 32767, 32767}, {0, 0, 0, 0},
            {INT_MAX, INT_MAX, INT_MAX, INT_MAX}, {100, 100, 50, 50},   {0, 0, 800, 600}};
        auto ok = true;
        for (auto rect : rects)
        {
            host.getView()->checkSizeConstraint (&rect);
            ok = expectSizeWithin ("answer", rect, editorLimits) && ok;
        }
        return ok;
    };
    EXPECT_EXIT (runViewSession (session), testing::ExitedWithCode (0), "");
}

// Run under ThreadSanitizer: a host that sizes the view before its run loop first calls the plug-in back.
TEST (HostViewThreads, TheEditorIsTouchedByOneThreadFromCreateViewOn)
{
    const ScratchHome home;
    const auto session = [] (Vst3ViewHost& host)
    {
        // For several of the editor's 50 ms ticks the host's UI thread sizes the view before it attaches it: the
        // editor's timers and posted calls wait for the host's run loop meanwhile, on no other thread.
        const auto end = std::chrono::steady_clock::now() + 300ms;
        for (int i = 0; std::chrono::steady_clock::now() < end; ++i)
        {
            Steinberg::ViewRect size;
            host.getView()->getSize (&size);
            Steinberg::ViewRect wanted (0, 0, 800 + i % 100, 600 + i % 50);
            host.getView()->checkSizeConstraint (&wanted);
            host.getView()->onSize (&wanted);
        }
        return host.attach() && host.runUntilPainted (20s);
    };
    EXPECT_EXIT (runViewSession (session, false), testing::ExitedWithCode (0), "");
}

// Outside the contract, a host whose frame is no run loop: the plug-in's own thread runs the view's messages, as
// before the host's thread took them over.
TEST (HostView, AHostWithoutARunLoopSeesTheViewPaintedByThePlugInsOwnThread)
{
    const ScratchHome home;
    const auto session = [] (Vst3ViewHost& host)
    {
        host.offersRunLoop = false;
        return host.attach() && host.runUntilPainted (20s);
    };
    EXPECT_EXIT (runViewSession (session, false), testing::ExitedWithCode (0), "");
}
