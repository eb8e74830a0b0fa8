// Openbox, LXDE's and LXQt's window manager, as it starts with no
// configuration of its own.
#include <memory>

#include "x_window_manager.h"

namespace {

class COpenbox : public CXWindowManager {
public:
    COpenbox() : CXWindowManager("openbox", {"openbox"}, false) {}
};

}  // namespace

std::unique_ptr<CDisplay> NewOpenbox() { return std::make_unique<COpenbox>(); }
