#pragma once

// What a display's window showed, as the tests read it back, and the wait for
// a window that shows something.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

struct CPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0xRRGGBB, row by row
    std::uint32_t At(int x, int y) const {
        return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    }
};

// Asks `find` every 50 ms until it answers other than 0, up to `seconds`
// (and at least once); 0 if it never did. The displays' searches for a
// window are this wait.
template <class Find>
auto PollFor(double seconds, Find find) -> decltype(find()) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    do {
        if (const auto found = find()) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    return 0;
}

// The window with this title once it shows more than black, waiting up to
// `seconds`; 0 if none did. Written once for any display's client that has
// FindWindow(title, seconds) and Capture(window). A window found before it
// shows anything may be SDL's first one, which it replaces when it makes the
// renderer, hence the search again on each round.
template <class Client>
auto FindDrawnWindow(Client& client, const std::string& title, double seconds)
    -> decltype(client.FindWindow(title, seconds)) {
    using Id = decltype(client.FindWindow(title, seconds));
    return PollFor(seconds, [&]() -> Id {
        const auto window = client.FindWindow(title, 1);
        if (window == 0) return 0;
        const CPicture picture = client.Capture(window);
        const bool drawn = std::any_of(picture.pixels.begin(), picture.pixels.end(),
                                       [](std::uint32_t p) { return p != 0; });
        return drawn ? window : 0;
    });
}
