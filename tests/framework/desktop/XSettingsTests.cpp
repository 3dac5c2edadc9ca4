// The framework's X11 code (patched) against the desktop's settings as a hostile XSETTINGS owner publishes them.
// The owner must exist before the framework connects, and it changes what every client of its display sees, so this
// program runs an X server of its own (Xvfb), owns its settings from another connection, and only then starts the
// framework. The display also has a work area, as every desktop's window manager sets, so that the framework lists
// the displays through RandR, which asks the desktop's settings programs for their scale.
#include "MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
using namespace std::chrono_literals;

/** An X server of this program's own, on a display number it picks itself. */
class PrivateXServer
{
public:
    PrivateXServer()
    {
        int ends[2] = {-1, -1};
        if (::pipe2 (ends, O_CLOEXEC) != 0)
            return;

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, ends[1], 3);
        for (const auto fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            posix_spawn_file_actions_addopen (&actions, fd, "/dev/null", O_RDWR, 0);
        char program[] = "Xvfb", displayFd[] = "-displayfd", three[] = "3", noListen[] = "-nolisten", tcp[] = "tcp",
             screen[] = "-screen", zero[] = "0", size[] = "1280x800x24", noReset[] = "-noreset";
        char* const argv[] = {program, displayFd, three, noListen, tcp, screen, zero, size, noReset, nullptr};
        const auto spawned = posix_spawnp (&pid, program, &actions, nullptr, argv, environ) == 0;
        posix_spawn_file_actions_destroy (&actions);
        ::close (ends[1]);

        // It writes its display's number once it listens.
        std::string number;
        for (pollfd readable{ends[0], POLLIN, 0}; spawned && ::poll (&readable, 1, 20000) > 0;)
        {
            char c = 0;
            if (::read (ends[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        ::close (ends[0]);
        if (!number.empty())
            name = ":" + number;
    }

    ~PrivateXServer()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGTERM);
            ::waitpid (pid, nullptr, 0);
        }
    }

    std::string name; // empty when it did not start

private:
    pid_t pid = 0;
};

/** An XSETTINGS property as the desktop's settings daemon publishes it, least significant byte first. */
class SettingsProperty
{
public:
    explicit SettingsProperty (std::uint32_t serialToUse) : serial (serialToUse) {}

    SettingsProperty& integer (const std::string& name, std::int32_t value)
    {
        entry (0, name);
        card32 (static_cast<std::uint32_t> (value));
        return *this;
    }

    SettingsProperty& string (const std::string& name, const std::string& value)
    {
        entry (1, name);
        card32 (static_cast<std::uint32_t> (value.size()));
        padded (value);
        return *this;
    }

    /** The bytes, with the number of entries the header announces (all of them unless told otherwise). */
    std::string build (std::uint32_t announced = 0xffffffff) const
    {
        SettingsProperty header (serial);
        header.bytes.assign (4, '\0'); // byte order, then padding
        header.card32 (serial);
        header.card32 (announced == 0xffffffff ? count : announced);
        return header.bytes + bytes;
    }

private:
    void entry (char type, const std::string& name)
    {
        bytes += type;
        bytes += '\0';
        bytes += static_cast<char> (name.size() & 0xff);
        bytes += static_cast<char> (name.size() >> 8);
        padded (name);
        card32 (serial);
        ++count;
    }

    void card32 (std::uint32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8)
            bytes += static_cast<char> ((value >> shift) & 0xff);
    }

    void padded (const std::string& text)
    {
        bytes += text;
        bytes.append ((4 - text.size() % 4) % 4, '\0');
    }

    std::uint32_t serial;
    std::uint32_t count = 0;
    std::string bytes;
};

/** Owns the display's XSETTINGS from a connection of its own and publishes whatever it is given. */
class HostileSettingsOwner
{
public:
    explicit HostileSettingsOwner (const std::string& displayName) : display (::XOpenDisplay (displayName.c_str()))
    {
        if (display == nullptr)
            return;

        const auto root = DefaultRootWindow (display);
        window = ::XCreateSimpleWindow (display, root, 0, 0, 1, 1, 0, 0, 0);
        settings = ::XInternAtom (display, "_XSETTINGS_SETTINGS", False);
        protocols = ::XInternAtom (display, "WM_PROTOCOLS", False);
        deleteWindow = ::XInternAtom (display, "WM_DELETE_WINDOW", False);

        const auto selection = ::XInternAtom (display, "_XSETTINGS_S0", False);
        ::XSetSelectionOwner (display, selection, window, CurrentTime);

        // The work area a window manager sets: 1280 x 800 at the top left.
        const long workArea[] = {0, 0, 1280, 800};
        ::XChangeProperty (display, root, ::XInternAtom (display, "_NET_WORKAREA", False), XA_CARDINAL, 32,
                           PropModeReplace, reinterpret_cast<const unsigned char*> (workArea), 4);
        owns = ::XGetSelectionOwner (display, selection) == window;
    }

    ~HostileSettingsOwner()
    {
        if (display != nullptr)
            ::XCloseDisplay (display);
    }

    bool ownsTheSettings() const { return owns; }

    void publish (const std::string& bytes)
    {
        ::XChangeProperty (display, window, settings, settings, 8, PropModeReplace,
                           reinterpret_cast<const unsigned char*> (bytes.data()), static_cast<int> (bytes.size()));
        ::XSync (display, False);
    }

    /** Asks the window to close, as a window manager would: the framework gets it after all published before. */
    void askToClose (::Window target)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = target;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long> (deleteWindow);
        event.xclient.data.l[1] = CurrentTime;
        ::XSendEvent (display, target, False, NoEventMask, &event);
        ::XFlush (display);
    }

private:
    ::Display* display;
    ::Window window = 0;
    Atom settings = 0, protocols = 0, deleteWindow = 0;
    bool owns = false;
};

HostileSettingsOwner* owner = nullptr;

// Every child this process waits for adds its page faults here, also one whose program could not be run: unchanged
// means no program was started (and reaped).
long childrensPageFaults()
{
    rusage usage{};
    ::getrusage (RUSAGE_CHILDREN, &usage);
    return usage.ru_minflt;
}

long pageFaultsBeforeTheFramework = 0;

/** A window of the plug-in's on the desktop, which counts requests to close it. */
class Window : public juce::Component
{
public:
    Window()
    {
        setBounds (100, 100, 200, 100);
        addToDesktop (0);
        setVisible (true);
    }

    void userTriedToCloseWindow() override { ++closeRequests; }

    /** Runs the message loop until the framework has processed everything the owner sent so far; the longest
        dispatch meanwhile. */
    std::chrono::milliseconds processEverythingSent()
    {
        const auto expected = closeRequests + 1;
        owner->askToClose (reinterpret_cast<juce::pointer_sized_uint> (getWindowHandle()));

        std::chrono::steady_clock::duration longest{};
        for (const auto end = std::chrono::steady_clock::now() + 60s;
             closeRequests < expected && std::chrono::steady_clock::now() < end;)
        {
            const auto start = std::chrono::steady_clock::now();
            if (juce::dispatchNextMessageOnSystemQueue (true))
                longest = std::max (longest, std::chrono::steady_clock::now() - start);
            else
                std::this_thread::sleep_for (1ms);
        }

        EXPECT_EQ (closeRequests, expected) << "the framework never processed what the owner sent";
        return std::chrono::ceil<std::chrono::milliseconds> (longest);
    }

private:
    int closeRequests = 0;
};

TEST (XSettings, APlugInsWindowRunsNoDesktopSettingsProgram)
{
    Window window;
    window.processEverythingSent();

    EXPECT_FALSE (juce::Desktop::getInstance().isDarkModeActive());
    EXPECT_EQ (childrensPageFaults(), pageFaultsBeforeTheFramework) << "a program was started";
}

// Each entry of a change used to list the displays again (each time running the settings programs) or to ask a
// program for the theme; the largest property read has thousands of settings.
TEST (XSettings, NoSettingsChangeHoldsTheMessageThread)
{
    Window window;
    window.processEverythingSent();

    SettingsProperty entries (2);
    for (int i = 0; i < 100; ++i)
        entries.integer ("Xft/DPI", (97 + i) * 1024)
            .integer ("Gdk/UnscaledDPI", (97 + i) * 1024)
            .string ("Net/ThemeName", "");

    SettingsProperty settings (3);
    for (int i = 0; i < 3200; ++i)
        settings.integer ("Tz/" + std::to_string (10000 + i), i);
    const auto largest = settings.build();
    ASSERT_LE (largest.size(), 65536u);

    for (const auto& [name, change] : {std::pair ("entries", entries.build()), std::pair ("settings", largest)})
    {
        owner->publish (change);
        const auto longest = window.processEverythingSent();
        RecordProperty (std::string ("longestDispatchMs-") + name, static_cast<int> (longest.count()));

        EXPECT_LE (longest.count(), 200) << name << ": one dispatch held the message thread " << longest.count()
                                         << " ms";
    }

    EXPECT_EQ (childrensPageFaults(), pageFaultsBeforeTheFramework) << "a program was started";
}

// Each case would turn the theme dark, were it taken.
TEST (XSettings, AMalformedSettingsPropertyChangesNothing)
{
    Window window;
    window.processEverythingSent();
    ASSERT_FALSE (juce::Desktop::getInstance().isDarkModeActive());

    std::uint32_t serial = 10;
    for (const auto* spoilt : {"one byte", "header cut", "name cut", "value cut", "fewer entries than announced",
                               "unknown type", "unknown byte order", "larger than any desktop's"})
    {
        const std::string how (spoilt);
        ++serial;
        SettingsProperty dark (serial);
        dark.string ("Net/ThemeName", "Adwaita-dark");
        auto bytes = dark.build();

        if (how == "one byte")
            bytes.resize (1);
        else if (how == "header cut")
            bytes.resize (11);
        else if (how == "name cut")
            bytes.resize (12 + 4 + 6);
        else if (how == "value cut")
            bytes.resize (bytes.size() - 4);
        else if (how == "fewer entries than announced")
            bytes = dark.build (2);
        else if (how == "unknown type")
            bytes = dark.build (2) + std::string ("\x07\0\0\0", 4);
        else if (how == "unknown byte order")
            bytes[0] = 'X';
        else
            bytes = dark.string ("Gtk/Padding", std::string (1 << 20, 'x')).build();

        owner->publish (bytes);
        window.processEverythingSent();
        EXPECT_FALSE (juce::Desktop::getInstance().isDarkModeActive()) << how;

        // Back to light for the next case, whatever this one did.
        owner->publish (SettingsProperty (++serial).string ("Net/ThemeName", "Adwaita").build());
        window.processEverythingSent();
    }
}
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    if (::testing::GTEST_FLAG (list_tests))
        return RUN_ALL_TESTS();

    const PrivateXServer server;
    if (server.name.empty())
    {
        std::fprintf (stderr, "no X server of its own could be started (Xvfb)\n");
        return 1;
    }
    ::setenv ("DISPLAY", server.name.c_str(), 1);
    ::XSetErrorHandler ([] (::Display*, XErrorEvent*) { return 0; }); // as a host does (see JuceTestMain.cpp)

    HostileSettingsOwner hostile (server.name);
    if (!hostile.ownsTheSettings())
    {
        std::fprintf (stderr, "the settings of the X server could not be owned\n");
        return 1;
    }
    owner = &hostile;
    hostile.publish (SettingsProperty (1).string ("Net/ThemeName", "").integer ("Xft/DPI", 96 * 1024).build());

    pageFaultsBeforeTheFramework = childrensPageFaults();
    juce::ScopedJuceInitialiser_GUI framework;
    return RUN_ALL_TESTS();
}
