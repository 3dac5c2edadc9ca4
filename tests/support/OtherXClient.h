#pragma once

#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>

// Declared without Xlib's header, whose macros (None, KeyPress, Status) would clash with the framework's names in the
// tests that use these; windows and atoms are X IDs, which Xlib keeps in an unsigned long.
namespace tz_test
{
/** An X ID: a window or an atom. */
using XId = unsigned long;

/** Another program on the desktop: a client of the X server on a connection of its own, with a window of its own, that
    owns selections, puts properties on any window and sends events to it. Every call has reached the server when it
    returns. One thread at a time. */
class OtherXClient
{
public:
    OtherXClient();
    ~OtherXClient();

    OtherXClient (const OtherXClient&) = delete;
    OtherXClient& operator= (const OtherXClient&) = delete;

    /** False when there is no X server to connect to. */
    bool isConnected() const;

    /** Its own window. */
    XId getWindow() const;

    /** The atom of a name, made when the server has none yet ("STRING" and "ATOM" give the predefined ones). */
    XId atom (const char* name) const;

    /** Takes the selections for its window, as a program does when the user copies there. */
    void ownSelections (std::initializer_list<const char*> names);

    /** Replaces a property of any window with `count` items of `format` bits (items of 32 bits are longs, as Xlib
        takes them), sent in pieces that fit one request. */
    void putProperty (XId window, XId property, XId type, int format, const void* items, long count);

    /** Sends a client message of five longs to a window, as any client may. */
    void sendClientMessage (XId window, XId type, std::initializer_list<long> data);

    /** Sends a SelectionNotify to a window: the answer, in `property` of the requestor, to a request for a
        selection. */
    void sendSelectionNotify (XId requestor, XId selection, XId target, XId property);

    /** Takes the client messages of a type that have arrived for its window, without waiting; true when there was
        one. */
    bool takeClientMessage (XId type);

    /** A request that another client made for a selection this one owns. */
    struct Request
    {
        XId requestor;
        XId selection;
        XId target;
        XId property;
    };

    /** Takes the first request for a selection that has arrived, without waiting. */
    std::optional<Request> takeSelectionRequest();

    /** The X server's count of each kind of resource (by its name) that the client that made `window` holds; nothing
        when the server does not tell (no X-Resource extension) or knows no such client. */
    std::map<std::string, unsigned> resourcesOfClientOf (XId window) const;

    /** Xlib's connection, for what the calls above do not do. */
    void* getDisplay() const;

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
};

/** A program that owns CLIPBOARD and PRIMARY and gives their text to whoever asks, as UTF8_STRING or STRING, once
    told to; until then it answers nothing, as a program that hangs does, and then it answers the requests that came
    meanwhile too. A thread of its own serves its connection from then on; it ends with the object. */
class SelectionOwner
{
public:
    explicit SelectionOwner (std::string textToGive);
    ~SelectionOwner();

    SelectionOwner (const SelectionOwner&) = delete;
    SelectionOwner& operator= (const SelectionOwner&) = delete;

    bool isConnected() const;

    /** The window that owns the selections. */
    XId getWindow() const;

    /** From now on every request is answered, the waiting ones first. */
    void startAnswering();

private:
    struct Server;
    std::unique_ptr<Server> server;
};
} // namespace tz_test
