// Asks a window on $DISPLAY to close the way a window manager does when the
// user clicks its close button: a WM_PROTOCOLS client message carrying
// WM_DELETE_WINDOW. Destroying the window instead would be no close at all.
//   wm-delete-window WINDOW-ID
#include <cstdio>
#include <cstdlib>

#include "tests/xdisplay.h"

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s WINDOW-ID\n", argv[0]);
        return 2;
    }
    char* end = nullptr;
    const Window window = std::strtoul(argv[1], &end, 0);
    if (window == 0 || *end != '\0') {
        std::fprintf(stderr, "%s: not a window id: %s\n", argv[0], argv[1]);
        return 2;
    }
    const char* display = std::getenv("DISPLAY");
    CXClient client(display != nullptr ? display : "");
    if (!client.Connected()) {
        std::fprintf(stderr, "%s: cannot open display %s\n", argv[0],
                     display ? display : "(unset)");
        return 1;
    }
    client.SendDeleteWindow(window);
    return 0;
}
