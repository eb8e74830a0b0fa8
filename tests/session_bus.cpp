/*
 * Opens a private D-Bus connection, registers it and makes blocking calls on it. Send is Call with
 * the reply released, and Call consumes its message even when there is no connection.
 */
#include "session_bus.h"

#ifdef QUORVEL3_WITH_DBUS
#include "display.h"
#include "time_scale.h"

CSessionBus::CSessionBus(const std::string& address) {
    DBusError error;
    dbus_error_init(&error);
    bus = dbus_connection_open_private(address.c_str(), &error);
    // Both failures end with bus null and error set, so the block below reports either. A private
    // connection must be closed before its last unref.
    if (bus != nullptr && !dbus_bus_register(bus, &error)) {
        dbus_connection_close(bus);
        dbus_connection_unref(bus);
        bus = nullptr;
    }
    if (bus == nullptr) {
        why = std::string("the session bus: ") + error.message;
        dbus_error_free(&error);
    }
}

CSessionBus::~CSessionBus() {
    if (bus == nullptr) return;
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
}

DBusMessage* CSessionBus::Call(DBusMessage* message) {
    // Copied now because the error text needs the name after the message is released.
    const std::string method = dbus_message_get_member(message);
    // why still holds the constructor's reason here.
    if (bus == nullptr) {
        dbus_message_unref(message);
        return nullptr;
    }
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(
        bus, message, int(Scaled(kToolSeconds) * 1000), &error);
    dbus_message_unref(message);
    if (dbus_error_is_set(&error)) {
        why = method + ": " + error.message;
        dbus_error_free(&error);
    }
    return reply;
}

bool CSessionBus::Send(DBusMessage* message) {
    DBusMessage* reply = Call(message);
    if (reply == nullptr) return false;
    dbus_message_unref(reply);
    return true;
}
#endif
