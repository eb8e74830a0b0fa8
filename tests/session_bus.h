#pragma once

// Calls on a display's session bus, for the displays that are asked over
// D-Bus (tests/displays/). Only where the tests are built with libdbus
// (QUORVEL3_WITH_DBUS); without it such a display says it is not built.

#ifdef QUORVEL3_WITH_DBUS
#include <dbus/dbus.h>

#include <string>

// A private connection to the bus at `address`, for as long as the object
// lives: what a caller sets up on the bus (such as a remote-desktop session)
// lasts as long as it.
class CSessionBus {
public:
    explicit CSessionBus(const std::string& address);
    ~CSessionBus();
    CSessionBus(const CSessionBus&) = delete;
    CSessionBus& operator=(const CSessionBus&) = delete;

    bool Connected() const { return bus != nullptr; }
    // What failed last.
    const std::string& Why() const { return why; }
    // Sends the call, which it takes, and waits for the answer within the
    // tools' limit: the answer, for the caller to unref, or nullptr with
    // Why() said.
    DBusMessage* Call(DBusMessage* message);
    // The same, the answer dropped: false when the call failed.
    bool Send(DBusMessage* message);

private:
    DBusConnection* bus = nullptr;
    std::string why;
};
#endif
