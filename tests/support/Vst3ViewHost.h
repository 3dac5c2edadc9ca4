#pragma once

#include "Vst3BundleHost.h"

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

namespace tz_test
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

/** The editor view of the built bundle as a Linux host shows it: IEditController::createView, then the view
    attached to an X window of the host's own (its window ID, kPlatformTypeX11EmbedWindowID) with a frame that is
    the host's run loop. The host's loop calls the plug-in's handlers when their descriptors are readable and times
    every call it makes into the view and every handler call (a dispatch of the plug-in's messages); a resize the
    view asks for resizes the host's window, then the host calls onSize. Single-threaded, like a host's UI thread. */
class Vst3ViewHost final : public Steinberg::IPlugFrame, public Steinberg::Linux::IRunLoop
{
public:
    /** The host's window colour, where the view has not painted. */
    static constexpr unsigned long hostColour = 0x123456;

    explicit Vst3ViewHost (Vst3BundleHost& bundle)
    {
        // Like a host's toolkit, the host answers X errors of its process instead of ending it (Xlib's default):
        // a plug-in's X code leaves them to the host.
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
        display = XOpenDisplay (nullptr);
        if (display == nullptr)
        {
            error = "no X display";
            return;
        }
        auto* controller = bundle.getController();
        if (controller == nullptr)
        {
            error = "no edit controller";
            return;
        }
        view = controller->createView (Steinberg::Vst::ViewType::kEditor);
        if (view == nullptr)
            error = "no editor view";
    }

    Vst3ViewHost (const Vst3ViewHost&) = delete;
    Vst3ViewHost& operator= (const Vst3ViewHost&) = delete;

    ~Vst3ViewHost()
    {
        if (view != nullptr)
        {
            if (attachedToWindow)
                view->removed();
            view->setFrame (nullptr);
            view->release();
        }
        if (display != nullptr)
        {
            if (window != 0)
                XDestroyWindow (display, window);
            XCloseDisplay (display);
        }
    }

    /** Empty when the view was created; otherwise what went wrong. */
    std::string error;

    /** The view, created by the constructor. */
    Steinberg::IPlugView* getView() const { return view; }

    /** A rectangle's width and height without overflow, whatever its corners. */
    static long long widthOf (const Steinberg::ViewRect& r) { return static_cast<long long> (r.right) - r.left; }
    static long long heightOf (const Steinberg::ViewRect& r) { return static_cast<long long> (r.bottom) - r.top; }

    /** The screen's size in pixels. */
    Steinberg::ViewRect getScreen() const
    {
        const auto screen = DefaultScreen (display);
        return {0, 0, DisplayWidth (display, screen), DisplayHeight (display, screen)};
    }

    /** Opens the host's window at the top left of the screen at the view's size, then sets the frame and attaches
        the view to the window; false when the view refuses. */
    bool attach()
    {
        Steinberg::ViewRect size;
        timed ("getSize", [&] { view->getSize (&size); });
        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, clampedToX (widthOf (size)),
                                      clampedToX (heightOf (size)), 0, 0, hostColour);
        XMapRaised (display, window);
        XSync (display, False);
        view->setFrame (this);
        Steinberg::tresult result = Steinberg::kResultFalse;
        timed ("attached",
               [&] {
                   result = view->attached (reinterpret_cast<void*> (window), Steinberg::kPlatformTypeX11EmbedWindowID);
               });
        attachedToWindow = result == Steinberg::kResultTrue;
        return attachedToWindow;
    }

    /** What a host does when its user resizes its window: the window takes the size (as far as X allows), then
        the host calls onSize with it (timed). */
    Steinberg::tresult resizeTo (Steinberg::ViewRect size)
    {
        XResizeWindow (display, window, clampedToX (widthOf (size)), clampedToX (heightOf (size)));
        XSync (display, False);
        Steinberg::tresult result = Steinberg::kResultFalse;
        timed ("onSize", [&] { result = view->onSize (&size); });
        return result;
    }

    /** The plug-in's own X window inside the host's, or 0 when there is none. */
    Window getPlugInWindow() const
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
            return 0;
        const auto child = count > 0 ? children[0] : 0;
        if (children != nullptr)
            XFree (children);
        return child;
    }

    /** The X window the host made for the view. */
    Window getWindow() const { return window; }

    /** The X connection of the host. */
    Display* getDisplay() const { return display; }

    /** Calls into the view, timing the call as a dispatch of the given name. */
    void timed (const std::string& what, const std::function<void()>& call)
    {
        const auto start = std::chrono::steady_clock::now();
        call();
        note (what, std::chrono::steady_clock::now() - start);
    }

    /** Runs the host's loop until done() holds (checked between rounds) or the time limit passes; returns done()'s
        last value. */
    bool runUntil (const std::function<bool()>& done, std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done())
        {
            if (std::chrono::steady_clock::now() >= end)
                return done();
            runOnce (5);
        }
        return true;
    }

    /** Runs the loop until the view has painted the pixel at the bottom right of the part of its current size that
        the screen shows (the host's window there was the host's colour before), within the time limit. */
    bool runUntilPainted (std::chrono::milliseconds limit)
    {
        return runUntil ([this] { return hasPaintedCorner(); }, limit);
    }

    /** True when the pixel at the bottom right of the view's size (within the screen) is not the host's colour. */
    bool hasPaintedCorner()
    {
        Steinberg::ViewRect size;
        if (view->getSize (&size) != Steinberg::kResultTrue)
            return false;
        const auto screen = getScreen();
        const auto x = static_cast<int> (std::clamp<long long> (widthOf (size), 1, screen.right) - 1);
        const auto y = static_cast<int> (std::clamp<long long> (heightOf (size), 1, screen.bottom) - 1);
        auto* image = XGetImage (display, DefaultRootWindow (display), x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr)
            return false;
        const auto pixel = XGetPixel (image, 0, 0) & 0xffffff;
        XDestroyImage (image);
        return pixel != hostColour;
    }

    /** Whether the frame is also the host's run loop (every Linux host's is; set before attach). */
    bool offersRunLoop = true;

    /** The longest call into the view or dispatch so far, and what it was. */
    std::chrono::duration<double, std::milli> longest{};
    std::string longestWhat;

    /** The sizes the view asked the host for, in order. */
    std::vector<Steinberg::ViewRect> resizeRequests;

    //==============================================================================
    Steinberg::tresult PLUGIN_API resizeView (Steinberg::IPlugView* resized, Steinberg::ViewRect* newSize) override
    {
        if (resized != view || newSize == nullptr)
            return Steinberg::kInvalidArgument;
        resizeRequests.push_back (*newSize);
        XResizeWindow (display, window, clampedToX (widthOf (*newSize)), clampedToX (heightOf (*newSize)));
        XSync (display, False);
        view->onSize (newSize);
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler,
                                                        Steinberg::Linux::FileDescriptor fd) override
    {
        if (handler == nullptr)
            return Steinberg::kInvalidArgument;
        handlers.push_back ({handler, fd});
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override
    {
        std::erase_if (handlers, [handler] (const Handler& h) { return h.handler == handler; });
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler,
                                                 Steinberg::Linux::TimerInterval milliseconds) override
    {
        if (handler == nullptr)
            return Steinberg::kInvalidArgument;
        const auto interval = std::chrono::milliseconds (std::max<Steinberg::uint64> (milliseconds, 1));
        timers.push_back ({handler, interval, std::chrono::steady_clock::now() + interval});
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override
    {
        std::erase_if (timers, [handler] (const Timer& t) { return t.handler == handler; });
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override
    {
        using Steinberg::FUnknownPrivate::iidEqual;
        if (iidEqual (iid, Steinberg::FUnknown_iid) || iidEqual (iid, Steinberg::IPlugFrame_iid))
            *object = static_cast<Steinberg::IPlugFrame*> (this);
        else if (offersRunLoop && iidEqual (iid, Steinberg::Linux::IRunLoop_iid))
            *object = static_cast<Steinberg::Linux::IRunLoop*> (this);
        else
        {
            *object = nullptr;
            return Steinberg::kNoInterface;
        }
        addRef();
        return Steinberg::kResultOk;
    }

    // Lives as long as the session: the count is kept but never frees it.
    Steinberg::uint32 PLUGIN_API addRef() override { return ++references; }
    Steinberg::uint32 PLUGIN_API release() override { return --references; }

private:
    struct Handler
    {
        Steinberg::Linux::IEventHandler* handler;
        int fd;
    };

    struct Timer
    {
        Steinberg::Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        std::chrono::steady_clock::time_point due;
    };

    // X windows are at most 32767 pixels on a side and at least 1.
    static unsigned int clampedToX (long long length)
    {
        return static_cast<unsigned int> (std::clamp<long long> (length, 1, 32767));
    }

    void note (const std::string& what, std::chrono::steady_clock::duration took)
    {
        if (took > longest)
        {
            longest = took;
            longestWhat = what;
        }
    }

    // One round: waits up to the given time for a readable descriptor, then calls the handler of each readable one
    // and each due timer once.
    void runOnce (int waitMs)
    {
        const auto current = handlers;
        std::vector<pollfd> fds;
        for (const auto& h : current)
            fds.push_back ({h.fd, POLLIN, 0});
        ::poll (fds.data(), fds.size(), waitMs);

        for (std::size_t i = 0; i < fds.size(); ++i)
        {
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            const auto stillRegistered =
                std::any_of (handlers.begin(), handlers.end(),
                             [&] (const Handler& h) { return h.handler == current[i].handler && h.fd == fds[i].fd; });
            if (stillRegistered)
                timed ("dispatch", [&] { current[i].handler->onFDIsSet (fds[i].fd); });
        }

        const auto now = std::chrono::steady_clock::now();
        std::vector<Steinberg::Linux::ITimerHandler*> due;
        for (auto& t : timers)
        {
            if (t.due <= now)
            {
                t.due = now + t.interval;
                due.push_back (t.handler);
            }
        }
        for (auto* handler : due)
            if (std::any_of (timers.begin(), timers.end(), [handler] (const Timer& t) { return t.handler == handler; }))
                timed ("timer", [handler] { handler->onTimer(); });
    }

    Display* display = nullptr;
    Window window = 0;
    Steinberg::IPlugView* view = nullptr;
    bool attachedToWindow = false;
    std::vector<Handler> handlers;
    std::vector<Timer> timers;
    std::atomic<Steinberg::uint32> references{1};
};

#pragma GCC diagnostic pop
} // namespace tz_test
