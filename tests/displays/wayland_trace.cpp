/*
 * Rebuilds what a Wayland client's trace says of its windows and pointer by replaying the text
 * line by line, the later message overriding the earlier. Both entry points split a line into
 * object, id, message and arguments with the same parser, and take object ids out of the arguments
 * with one helper. Nothing is kept between calls: each starts again from the trace's first byte,
 * so a caller who polls passes the whole text so far, not just what is new.
 */
#include "wayland_trace.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

namespace {

// One message of the trace: "[time] {queue} -> OBJECT@ID.MESSAGE(ARGS)" for
// a request, without the arrow for an event (libwayland writes "#" for "@"
// from 1.23, and names the queue from 1.23 too).
struct CMessage {
    std::string interface;
    long id = 0;
    std::string name;
    std::string args;
};

// The cast matters: a title's UTF-8 bytes may be negative as char, which isalnum must not be
// given.
bool Word(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }
bool Digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The message on the line, if it is one to or from an object of `interface`.
bool Parse(const std::string& line, const std::string& interface, CMessage* message) {
    for (std::size_t at = line.find(interface); at != std::string::npos;
         at = line.find(interface, at + 1)) {
        if (at > 0 && Word(line[at - 1])) continue;
        std::size_t i = at + interface.size();
        if (i >= line.size() || (line[i] != '@' && line[i] != '#')) continue;
        const std::size_t digits = ++i;
        while (i < line.size() && Digit(line[i])) ++i;
        if (i == digits || i >= line.size() || line[i] != '.') continue;
        // The last parenthesis closes the arguments, so a title that holds one stays whole.
        const std::size_t open = line.find('(', i), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open) return false;
        message->interface = interface;
        message->id = std::stol(line.substr(digits, i - digits));
        message->name = line.substr(i + 1, open - i - 1);
        message->args = line.substr(open + 1, close - open - 1);
        return true;
    }
    return false;
}

// The id of the object of `interface` named in a message's arguments
// ("new id xdg_surface@34, wl_surface@29"); 0 if none is.
long IdIn(const std::string& args, const std::string& interface) {
    for (std::size_t at = args.find(interface); at != std::string::npos;
         at = args.find(interface, at + 1)) {
        if (at > 0 && Word(args[at - 1])) continue;
        const std::size_t i = at + interface.size();
        // strtol stops at the first character after the digits, so the comma that follows an id
        // does no harm.
        if (i + 1 < args.size() && (args[i] == '@' || args[i] == '#') && Digit(args[i + 1]))
            return std::strtol(args.c_str() + i + 1, nullptr, 10);
    }
    return 0;
}

}  // namespace

std::vector<CTracedWindow> TracedWindows(const std::string& trace) {
    struct CTraced {
        CTracedWindow window;
        int configured_width = 0, configured_height = 0;
        // Tells a window configured as 0 × 0, which takes its own size, from one not configured
        // yet, which has none.
        bool configured = false;
    };
    // Holds live toplevels only. A toplevel's surface is reached in two steps, as get_xdg_surface
    // names the wl_surface and get_toplevel, later, only the xdg_surface.
    std::map<long, CTraced> traced;    // by xdg_toplevel
    std::map<long, long> surface_of;   // by xdg_surface: its wl_surface
    std::map<long, long> toplevel_of;  // by xdg_surface
    long made = 0;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        CMessage m;
        // Attaching nil takes the buffer away, so it does not count as drawing; nor does it clear
        // an earlier mark.
        if (line.find(".attach(") != std::string::npos && Parse(line, "wl_surface", &m) &&
            m.name == "attach" && m.args.compare(0, 3, "nil") != 0) {
            for (auto& entry : traced)
                if (entry.second.window.surface == m.id) entry.second.window.drawn = true;
            continue;
        }
        if (line.find("xdg_") == std::string::npos) continue;
        int x = 0, y = 0, width = 0, height = 0;
        if (Parse(line, "xdg_wm_base", &m)) {
            if (m.name == "get_xdg_surface")
                surface_of[IdIn(m.args, "xdg_surface")] = IdIn(m.args, "wl_surface");
        } else if (Parse(line, "xdg_surface", &m)) {
            if (m.name == "get_toplevel") {
                const long toplevel = IdIn(m.args, "xdg_toplevel");
                toplevel_of[m.id] = toplevel;
                // A fresh entry, so that a reused id inherits no title, size or drawn mark from
                // the window before.
                CTraced& t = traced[toplevel] = CTraced();
                t.window.toplevel = toplevel;
                t.window.surface = surface_of[m.id];
                t.window.made = ++made;
                t.window.made_at = line;
            } else if (m.name == "set_window_geometry" && toplevel_of.count(m.id) != 0 &&
                       traced.count(toplevel_of[m.id]) != 0 &&
                       std::sscanf(m.args.c_str(), "%d, %d, %d, %d", &x, &y, &width, &height) ==
                           4) {
                CTracedWindow& w = traced[toplevel_of[m.id]].window;
                w.geometry_x = x;
                w.geometry_y = y;
                w.geometry_width = width;
                w.geometry_height = height;
            } else if (m.name == "destroy") {
                // The ids may be given out again; a stale link would tie a new xdg_surface to an
                // old window.
                toplevel_of.erase(m.id);
                surface_of.erase(m.id);
            }
        } else if (Parse(line, "xdg_toplevel", &m) && traced.count(m.id) != 0) {
            CTraced& t = traced[m.id];
            if (m.name == "destroy") {
                traced.erase(m.id);
            } else if (m.name == "set_title") {
                // Drops the quotes the trace puts around a string.
                t.window.title = m.args.size() >= 2 ? m.args.substr(1, m.args.size() - 2) : "";
            } else if (m.name == "configure" &&
                       std::sscanf(m.args.c_str(), "%d, %d", &width, &height) == 2) {
                t.configured_width = width;
                t.configured_height = height;
                t.configured = true;
            }
        }
    }
    std::vector<CTracedWindow> windows;
    for (auto& entry : traced) {
        CTraced& t = entry.second;
        CTracedWindow& w = t.window;
        const bool chosen = t.configured_width > 0 && t.configured_height > 0;
        // With a geometry of 0, -28, 640, 508 and a configure of 0, 0, the width is 640 - 0 and
        // the height 508 - 28 = 480. If just one configured side is 0, both come from the
        // geometry. A positive offset takes nothing off.
        w.width = (chosen ? t.configured_width : w.geometry_width) - std::max(0, -w.geometry_x);
        w.height = (chosen ? t.configured_height : w.geometry_height) - std::max(0, -w.geometry_y);
        if (!t.configured || w.width <= 0 || w.height <= 0) w.width = w.height = 0;
        windows.push_back(w);
    }
    // The map goes by object id, which says nothing of age once ids are reused.
    std::sort(windows.begin(), windows.end(),
              [](const CTracedWindow& a, const CTracedWindow& b) { return a.made < b.made; });
    return windows;
}

// Lines are cut by hand, not with getline, because each one's byte offset is compared with
// `since`. A line begun before that byte counts as old even if it ends after it.
CTracedPointer TracedPointer(const std::string& trace, std::size_t since) {
    CTracedPointer pointer;
    std::size_t start = 0;
    while (start < trace.size()) {
        std::size_t end = trace.find('\n', start);
        if (end == std::string::npos) end = trace.size();
        const std::string line = trace.substr(start, end - start);
        CMessage m;
        // Events only: the program's own requests to its pointer (its
        // cursor) say nothing of where it is.
        if (line.find("wl_pointer") != std::string::npos && line.find("-> ") == std::string::npos &&
            Parse(line, "wl_pointer", &m)) {
            long time = 0;
            double x = 0, y = 0;
            // An enter's arguments are serial, surface, x, y: the place is read from after the
            // comma that follows the surface.
            const std::size_t surface_at = m.args.find("wl_surface");
            bool seen = false;
            if (m.name == "enter" && surface_at != std::string::npos &&
                std::sscanf(m.args.c_str() + m.args.find(',', surface_at) + 1, "%lf, %lf", &x,
                            &y) == 2) {
                pointer.surface = IdIn(m.args, "wl_surface");
                seen = true;
            } else if (m.name == "motion" &&
                       std::sscanf(m.args.c_str(), "%ld, %lf, %lf", &time, &x, &y) == 3) {
                seen = true;
            } else if (m.name == "leave") {
                // Leaving is an answer to a move as well, so it counts as fresh; x and y keep
                // their last values.
                pointer.surface = 0;
                pointer.fresh = start >= since;
            }
            if (seen) {
                pointer.x = x;
                pointer.y = y;
                pointer.fresh = start >= since;
            }
        }
        start = end + 1;
    }
    return pointer;
}
