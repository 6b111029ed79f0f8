#pragma once
// The game window and the displays: window records, the monitor list and the
// choice of monitor and layout, finding the game window and placing it.
// Every rectangle is in physical virtual-screen pixels.
#include <compare>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/clock.hpp"
#include "core/config.hpp"
#include "platform/platform.hpp"

namespace zelto::core {

// A rectangle; right and bottom are one past the last column and row.
struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    int right() const { return left + width; }
    int bottom() const { return top + height; }
    // Shared edges count as inside; a rectangle contains itself.
    bool contains(const Rect& other) const {
        return other.left >= left && other.top >= top && other.right() <= right() && other.bottom() <= bottom();
    }
    // From edges, without reordering them.
    static Rect from_ltrb(int left, int top, int right, int bottom) {
        return {left, top, right - left, bottom - top};
    }
    static Rect from_box(const platform::Box& b) { return from_ltrb(b.left, b.top, b.right, b.bottom); }
    platform::Box box() const { return {left, top, right(), bottom()}; }
    // "1600x900 @ (160,90)": part of log lines the panel parses.
    std::string text() const;

    friend auto operator<=>(const Rect&, const Rect&) = default;
};
std::ostream& operator<<(std::ostream& out, const Rect& r);

struct Size {
    int width = 0;
    int height = 0;
    friend auto operator<=>(const Size&, const Size&) = default;
};

struct Monitor {
    std::string device;  // "\\.\DISPLAY1"
    Rect rect;           // the whole monitor
    Rect work;           // without taskbar and docked bars
    bool primary = false;
    double scale = 1.0;  // effective DPI / 96

    // The digits of the device name ("1"), or "?" when it has none.
    std::string number() const;
    // The name for people in the current UI language ("Ekran 1 · 2560×1440 · %150 · ana").
    std::string label() const;
    // Whether the work area holds a window of that client size with its frame.
    bool fits(int client_w, int client_h, bool title_offscreen = false) const;

    friend bool operator==(const Monitor&, const Monitor&) = default;
    friend auto operator<=>(const Monitor&, const Monitor&) = default;
};

struct Layout {
    std::string name;  // "normal" or "small"
    Size client;       // the game's client size
    Size eye;          // the reference frame size
    bool title_offscreen = false;
    std::string ocr_profile;  // "900" or "720"
    bool ready = true;

    // Reference width over client width (1.25 for 1280 against 1600).
    double scale() const { return static_cast<double>(eye.width) / client.width; }
    // "1280x720".
    std::string label() const;

    friend bool operator==(const Layout&, const Layout&) = default;
    friend auto operator<=>(const Layout&, const Layout&) = default;
};

struct GameWindow {
    platform::WindowId hwnd = 0;
    Monitor monitor;
    Rect client;  // right after placing; read anew with get_client_rect
    Layout layout;
    friend bool operator==(const GameWindow&, const GameWindow&) = default;
};

// ---- monitors, layouts and the display choice

// (normal, small) from window.client_width/height and window.small.*.
std::pair<Layout, Layout> layouts(const Config& cfg);
// Every monitor, sorted by display number (999 when it has none), then device name.
std::vector<Monitor> list_monitors(platform::Platform& os);
// The element of monitors that holds the window (exact device name), or none.
std::optional<Monitor> window_monitor(platform::Platform& os, platform::WindowId hwnd,
                                      const std::vector<Monitor>& monitors);
// The monitor and layout to run on; WindowError when nothing fits.
std::pair<Monitor, Layout> choose_display(const Config& cfg, const std::vector<Monitor>& monitors,
                                          const std::optional<Monitor>& current);
// choose_display for the game window, with the lines the panel reads.
std::pair<Monitor, Layout> select_display(platform::Platform& os, const Config& cfg, platform::WindowId hwnd);
Monitor select_monitor(platform::Platform& os, const Config& cfg, platform::WindowId hwnd);

// ---- finding and placing the game window

// The one visible top-level window whose title contains title_contains (case
// ignored) and whose class is class_name; WindowError for none or several.
platform::WindowId find_game_window(platform::Platform& os, const std::string& title_contains,
                                    const std::string& class_name);
// The client area in screen pixels, read anew.
Rect get_client_rect(platform::Platform& os, platform::WindowId hwnd);
// Of the client's centre and four points 2 pixels in from its corners, those
// where another top-level window lies over the game.
std::vector<std::pair<int, int>> covered_points(platform::Platform& os, platform::WindowId hwnd,
                                                const Rect& client);
// Restores, centres and sizes the window so that its client area is exactly
// client_w x client_h; returns that client area. WindowError when it cannot.
Rect place_window(platform::Platform& os, Clock& clock, platform::WindowId hwnd, const Monitor& monitor,
                  int client_w, int client_h, int offset_x, int offset_y, double settle_s, int attempts,
                  bool title_offscreen = false);
// Finds the game window and places it on the chosen monitor in the chosen layout.
GameWindow prepare_game_window(platform::Platform& os, const Config& cfg, Clock& clock = steady_clock());

}  // namespace zelto::core
