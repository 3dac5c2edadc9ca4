/*
 * Each OtherXClient opens an Xlib connection of its own with a 1×1 window, and every call that
 * sends something ends with XSync, so the server has handled it before the call returns.
 * SelectionOwner::Server wraps one such client. It takes CLIPBOARD and PRIMARY when it is built
 * and starts a thread that sleeps until `answering` is set. From then on the thread drains the
 * connection and answers each SelectionRequest with the text, or with a refusal. The owner thread
 * sets `answering` and `stop`, and the server thread reads them; the destructor joins the thread
 * before the client closes its display.
 */
#include "OtherXClient.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include <poll.h>

namespace tz_test
{
// XOpenDisplay with null uses the DISPLAY environment variable; display stays null when no server
// answers, which isConnected and the destructor test.
struct OtherXClient::Connection
{
    ::Display* display = XOpenDisplay (nullptr);
    ::Window window = 0;
};

OtherXClient::OtherXClient() : connection (std::make_unique<Connection>())
{
    if (auto* display = connection->display)
    {
        // The window is never mapped here; it only serves as selection owner and as the target of
        // events, and XSync makes it exist on the server before another client names it.
        connection->window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, 0, 0);
        XSync (display, False);
    }
}

OtherXClient::~OtherXClient()
{
    if (connection->display != nullptr)
        XCloseDisplay (connection->display);
}

bool OtherXClient::isConnected() const
{
    return connection->display != nullptr;
}

XId OtherXClient::getWindow() const
{
    return connection->window;
}

XId OtherXClient::atom (const char* name) const
{
    return XInternAtom (connection->display, name, False);
}

void OtherXClient::ownSelections (std::initializer_list<const char*> names)
{
    for (const auto* name : names)
        XSetSelectionOwner (connection->display, atom (name), connection->window, CurrentTime);
    XSync (connection->display, False);
}

void OtherXClient::putProperty (XId window, XId property, XId type, int format, const void* items, long count)
{
    auto* display = connection->display;
    const auto* bytes = static_cast<const unsigned char*> (items);
    // Xlib takes 32-bit data as longs, so a 32-bit item is sizeof(long) bytes (8 on a 64-bit
    // system); 8- and 16-bit items are format/8 bytes.
    const long itemSize = format == 32 ? static_cast<long> (sizeof (long)) : format / 8;
    // Items per request: count 600000 becomes appends of 262144, 262144 and 75712 after the empty
    // replace.
    constexpr long piece = 1L << 18;

    // An empty replace first sets the type and format and clears old data, so the appends build
    // the property from nothing; count 0 leaves it empty.
    XChangeProperty (display, window, property, type, format, PropModeReplace, bytes, 0);
    for (long done = 0; done < count; done += piece)
        XChangeProperty (display, window, property, type, format, PropModeAppend, bytes + done * itemSize,
                         static_cast<int> (std::min (piece, count - done)));
    XSync (display, False);
}

void OtherXClient::sendClientMessage (XId window, XId type, std::initializer_list<long> data)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    // At most five longs fit; the rest of data.l stays zero from the value-initialised event.
    std::copy_n (data.begin(), std::min<size_t> (data.size(), 5), event.xclient.data.l);
    // With an empty event mask, XSendEvent delivers the event to the client that created the
    // window.
    XSendEvent (connection->display, window, False, NoEventMask, &event);
    XSync (connection->display, False);
}

void OtherXClient::sendSelectionNotify (XId requestor, XId selection, XId target, XId property)
{
    XEvent event{};
    event.xselection.type = SelectionNotify;
    event.xselection.requestor = requestor;
    event.xselection.selection = selection;
    event.xselection.target = target;
    event.xselection.property = property;
    event.xselection.time = CurrentTime;
    XSendEvent (connection->display, requestor, False, NoEventMask, &event);
    XSync (connection->display, False);
}

bool OtherXClient::takeClientMessage (XId type)
{
    auto found = false;
    XEvent event;
    // Every ClientMessage queued for the window is consumed, whatever its type; ones of other
    // types are dropped.
    while (XCheckTypedWindowEvent (connection->display, connection->window, ClientMessage, &event) == True)
        found = found || event.xclient.message_type == type;
    return found;
}

std::optional<OtherXClient::Request> OtherXClient::takeSelectionRequest()
{
    XEvent event;
    if (XCheckTypedWindowEvent (connection->display, connection->window, SelectionRequest, &event) != True)
        return std::nullopt;

    const auto& request = event.xselectionrequest;
    return Request{request.requestor, request.selection, request.target, request.property};
}

std::map<std::string, unsigned> OtherXClient::resourcesOfClientOf (XId window) const
{
    auto* display = connection->display;
    int clientCount = 0;
    XResClient* clients = nullptr;
    if (XResQueryClients (display, &clientCount, &clients) == 0)
        return {};

    XID client = 0;
    // A window belongs to a client when clearing the client's resource bits leaves its base, e.g.
    // 0x2400007 & ~0x1fffff gives 0x2400000. The last match wins, and client stays 0 when none
    // matches.
    for (int i = 0; i < clientCount; ++i)
        if ((window & ~clients[i].resource_mask) == clients[i].resource_base)
            client = clients[i].resource_base;
    XFree (clients);

    int typeCount = 0;
    XResType* types = nullptr;
    if (client == 0 || XResQueryClientResources (display, client, &typeCount, &types) == 0)
        return {};

    std::map<std::string, unsigned> counts;
    for (int i = 0; i < typeCount; ++i)
    {
        // The name is copied into the map key before Xlib's string is freed.
        auto* name = XGetAtomName (display, types[i].resource_type);
        counts[name] = types[i].count;
        XFree (name);
    }
    XFree (types);
    return counts;
}

void* OtherXClient::getDisplay() const
{
    return connection->display;
}

struct SelectionOwner::Server
{
    explicit Server (std::string textToGive) : text (std::move (textToGive))
    {
        // Without a connection no thread starts, and the destructor's joinable check skips the
        // join.
        if (!client.isConnected())
            return;

        // The atom is interned before the thread starts, because the client serves one thread at a
        // time.
        utf8String = client.atom ("UTF8_STRING");
        client.ownSelections ({"CLIPBOARD", "PRIMARY"});
        thread = std::thread ([this] { serve(); });
    }

    ~Server()
    {
        // serve sees stop within about one sleep or poll timeout, so the join ends promptly.
        stop = true;
        if (thread.joinable())
            thread.join();
    }

    void serve()
    {
        auto* display = static_cast<::Display*> (client.getDisplay());
        pollfd readable{ConnectionNumber (display), POLLIN, 0};

        while (!stop)
        {
            // Until startAnswering, nothing reads the connection, so requests wait unread, as they
            // would for a hung program.
            if (!answering)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
                continue;
            }

            // XPending reads what has arrived; all queued events are handled before the 5 ms poll
            // waits for more, so the loop does not spin.
            while (XPending (display) > 0)
            {
                XEvent event;
                XNextEvent (display, &event);
                if (event.type == SelectionRequest)
                    answer (event.xselectionrequest);
            }
            ::poll (&readable, 1, 5);
        }
    }

    void answer (const XSelectionRequestEvent& request)
    {
        auto* display = static_cast<::Display*> (client.getDisplay());
        // A notify with property None tells the requestor the target was refused, or that it named
        // no property to write to.
        auto property = static_cast<XId> (None);

        if ((request.target == utf8String || request.target == XA_STRING) && request.property != None)
        {
            XChangeProperty (display, request.requestor, request.property, request.target, 8, PropModeReplace,
                             reinterpret_cast<const unsigned char*> (text.data()), static_cast<int> (text.size()));
            property = request.property;
        }

        client.sendSelectionNotify (request.requestor, request.selection, request.target, property);
    }

    OtherXClient client;
    const std::string text;
    XId utf8String = None;
    // answering and stop are atomic because the owner thread writes them while the server thread
    // reads them.
    std::atomic<bool> answering{false};
    std::atomic<bool> stop{false};
    std::thread thread;
};

SelectionOwner::SelectionOwner (std::string textToGive) : server (std::make_unique<Server> (std::move (textToGive))) {}

SelectionOwner::~SelectionOwner() = default;

bool SelectionOwner::isConnected() const
{
    return server->client.isConnected();
}

XId SelectionOwner::getWindow() const
{
    return server->client.getWindow();
}

void SelectionOwner::startAnswering()
{
    server->answering = true;
}
} // namespace tz_test
