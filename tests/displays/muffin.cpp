// muffin, Cinnamon's window manager, as its desktop file starts it
// (muffin), on a session bus of its own: a compositor, which draws the
// screen with GLX (Mesa's llvmpipe on Xvfb). Its settings schemas include
// those of Cinnamon's settings daemon
// (org.cinnamon.settings-daemon.peripherals.touchscreen), without which it
// stops at start.
#include <memory>

#include "x_window_manager.h"

namespace {

class CMuffin : public CXWindowManager {
public:
    CMuffin() : CXWindowManager("muffin", {"muffin"}, true) {}
};

}  // namespace

std::unique_ptr<CDisplay> NewMuffin() { return std::make_unique<CMuffin>(); }
