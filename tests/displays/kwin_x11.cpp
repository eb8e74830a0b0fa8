// KDE Plasma's KWin on X, as Debian 12's Plasma session starts it
// (plasma-kwin_x11.service: kwin_x11 --replace), on a session bus of its
// own: a compositing window manager, which draws the screen with OpenGL
// (Mesa's llvmpipe on Xvfb), its own decoration (Breeze) and its effects at
// their defaults.
#include <memory>

#include "x_window_manager.h"

namespace {

class CKWinX11 : public CXWindowManager {
public:
    CKWinX11() : CXWindowManager("kwin_x11", {"kwin_x11", "--replace"}, true) {}
};

}  // namespace

std::unique_ptr<CDisplay> NewKWinX11() { return std::make_unique<CKWinX11>(); }
