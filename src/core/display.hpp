#pragma once
// The displays: monitor records and the monitor list, the game's two layouts,
// and the choice of monitor and layout to run on. Every rectangle is in
// physical virtual-screen pixels.
#include <compare>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/geometry.hpp"
#include "core/config.hpp"
#include "platform/platform.hpp"

namespace zelto::core {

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

// Whether the configuration forces the small layout (window.resolution "small").
bool small_layout_forced(const Config& cfg);

}  // namespace zelto::core
