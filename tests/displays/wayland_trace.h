#pragma once

// What a Wayland client's own trace of its messages (WAYLAND_DEBUG=client,
// on its standard error) tells of its windows, for a display whose
// compositor has no tool to list them: each toplevel with its title, its
// surface and its size as the compositor has it, and where the compositor
// last said the pointer was over one of them.

#include <cstddef>
#include <string>
#include <vector>

struct CTracedWindow {
    // Which toplevel it is of those the program made, from 1: a new
    // window's objects may have the ids of one destroyed before it.
    long made = 0;
    std::string made_at;  // the trace's line that made it, its time in it
    long toplevel = 0;    // the xdg_toplevel's id
    long surface = 0;     // the wl_surface it is made from: the program's own
    std::string title;
    // The client area as the compositor has it: the size it last configured
    // the window with or, where that was 0 × 0 ("as the window likes"), the
    // window geometry the program set; in either, less what of that geometry
    // lies above or left of the program's surface (the title bar and border
    // libdecor draws there). 0 × 0 until it has one.
    int width = 0, height = 0;
    // Whether the program has handed the surface a buffer since: weston
    // shows the window from then on.
    bool drawn = false;
    // The window geometry, in the surface's coordinates: above its corner
    // (y < 0), libdecor's title bar.
    int geometry_x = 0, geometry_y = 0, geometry_width = 0, geometry_height = 0;
};

// The toplevels the trace shows, in the order made; none once destroyed.
std::vector<CTracedWindow> TracedWindows(const std::string& trace);

// The pointer as the compositor's events told the program of it: over
// which of its surfaces, at what place in that surface's coordinates, and
// whether an event came at or after the trace's byte `since` (an answer to a
// move made then).
struct CTracedPointer {
    bool fresh = false;
    long surface = 0;  // 0: over none of the program's
    double x = 0, y = 0;
};
CTracedPointer TracedPointer(const std::string& trace, std::size_t since);
