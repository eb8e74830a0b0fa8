// xfwm4, Xfce's window manager, on a session bus of its own, as Xfce's
// session starts it: its settings (xfconf) are its defaults.
#include <memory>

#include "x_window_manager.h"

namespace {

class CXfwm4 : public CXWindowManager {
public:
    CXfwm4() : CXWindowManager("xfwm4", {"xfwm4"}, true) {}
};

}  // namespace

std::unique_ptr<CDisplay> NewXfwm4() { return std::make_unique<CXfwm4>(); }
