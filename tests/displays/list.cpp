// The displays the end-to-end tests run on, one a line: the name the tests'
// names end in, and what makes it (each in its own file here). What differs
// between them is each class's own say (tests/display.h).
#include <memory>
#include <vector>

#include "display.h"

std::unique_ptr<CDisplay> NewBareX(), NewSway(), NewMutter(), NewKWin(), NewOpenbox(), NewXfwm4(),
    NewWestonHeadless(), NewWestonX11(), NewKWinX11(), NewMarco(), NewMuffin();

const std::vector<CDisplayEntry>& Displays() {
    static const std::vector<CDisplayEntry> list = {
        {"x", NewBareX},                         // Xvfb with no window manager
        {"sway", NewSway},                       // sway, at its defaults
        {"mutter", NewMutter},                   // GNOME's mutter, headless
        {"kwin", NewKWin},                       // KDE Plasma's KWin on Wayland
        {"openbox", NewOpenbox},                 // LXDE's and LXQt's, on Xvfb
        {"xfwm4", NewXfwm4},                     // Xfce's, on Xvfb
        {"weston_headless", NewWestonHeadless},  // weston on its headless backend: no seat
        {"weston_x11", NewWestonX11},            // weston on its X11 backend, on Xvfb
        {"kwin_x11", NewKWinX11},                // KDE Plasma's KWin on X, on Xvfb
        {"marco", NewMarco},                     // MATE's, on Xvfb
        {"muffin", NewMuffin},                   // Cinnamon's, on Xvfb
    };
    return list;
}
