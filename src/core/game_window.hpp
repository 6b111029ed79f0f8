#pragma once
// The game window: finding it, reading its client area and placing it on the
// chosen monitor in the chosen layout. Every rectangle is in physical
// virtual-screen pixels.
#include <string>
#include <utility>
#include <vector>

#include "base/clock.hpp"
#include "base/geometry.hpp"
#include "core/config.hpp"
#include "core/display.hpp"
#include "platform/platform.hpp"

namespace zelto::core {

struct GameWindow {
    platform::WindowId hwnd = 0;
    Monitor monitor;
    Rect client;  // right after placing; read anew with get_client_rect
    Layout layout;
    friend bool operator==(const GameWindow&, const GameWindow&) = default;
};

// ---- finding and placing the game window

// The one visible top-level window whose title contains title_contains (case
// ignored) and whose class is class_name; WindowError for none or several.
platform::WindowId find_game_window(platform::Platform& os, const std::string& title_contains,
                                    const std::string& class_name);
// The client area in screen pixels, read anew.
Rect get_client_rect(platform::Platform& os, platform::WindowId hwnd);
// Of the client's centre and four points 2 pixels in from its corners, those
// where another top-level window lies over the game.
std::vector<std::pair<int, int>> covered_points(platform::Platform& os, platform::WindowId hwnd, const Rect& client);
// Restores, centres and sizes the window so that its client area is exactly
// client_w x client_h; returns that client area. WindowError when it cannot.
Rect place_window(platform::Platform& os, Clock& clock, platform::WindowId hwnd, const Monitor& monitor, int client_w,
                  int client_h, int offset_x, int offset_y, double settle_s, int attempts,
                  bool title_offscreen = false);
// Finds the game window and places it on the chosen monitor in the chosen layout.
GameWindow prepare_game_window(platform::Platform& os, const Config& cfg, Clock& clock = steady_clock());

// ---- the game window during a run

// How the window is placed: window.offset_x, offset_y, settle_s and
// resize_attempts, read in that order.
struct Placement {
    int offset_x = 0;
    int offset_y = 0;
    double settle_s = 0.5;
    int attempts = 3;
    static Placement from_config(const Config& cfg);
};

// The stop of a run whose game window has gone (closed, or the game ended).
std::string window_gone_text(platform::WindowId hwnd);
// WindowError with that text when the window no longer exists.
void require_game_window(platform::Platform& os, platform::WindowId hwnd);

// The placed game window while a run uses it. Every look at the client area
// first checks that the window still exists, and puts a window that something
// resized back at its placed size (one warning line), so that frames and
// clicks keep the layout the run was built for.
class PlacedWindow {
public:
    PlacedWindow(platform::Platform& os, Clock& clock, GameWindow game, Placement placement);

    // The client area now, at the layout's client size; WindowError when the
    // window has gone or cannot be put back.
    Rect client();
    const GameWindow& game() const { return game_; }

private:
    platform::Platform& os_;
    Clock& clock_;
    const GameWindow game_;
    const Placement placement_;
};

}  // namespace zelto::core
