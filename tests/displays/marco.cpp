// marco, MATE's window manager, as MATE's session starts it (its desktop
// file: marco), on a session bus of its own: at its defaults, which make it
// a compositing manager (org.mate.Marco.general compositing-manager). Its
// settings schemas include those of MATE's settings daemon
// (org.mate.peripherals-mouse), without which it stops at start.
#include <memory>

#include "x_window_manager.h"

namespace {

class CMarco : public CXWindowManager {
public:
    CMarco() : CXWindowManager("marco", {"marco"}, true) {}
};

}  // namespace

std::unique_ptr<CDisplay> NewMarco() { return std::make_unique<CMarco>(); }
