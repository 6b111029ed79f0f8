#pragma once
// When a window's new DPI may be applied: never while the window is missing,
// minimized or being moved by the user. Free of the widget kit, so that it
// reads the system's own messages the same way in every program, and a header
// only, so that a program without the kit judges with the same code.
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/geometry.hpp"
#include "platform/move_loop.hpp"

namespace zelto::ui {

// What DpiWatch::pending looks at.
struct WindowFacts {
    bool native = false;       // the native window exists
    bool minimized = false;    // the window is minimized
    Point frame;               // the frame's top-left corner on the screen
    int dpi = 96;              // the window's DPI now
    bool button_held = false;  // a pointer button is held down (read where no move loop is reported)
};

// Where the system reports its move loop (Windows), the window is moving from
// the loop's first message to its last, whatever its frame does: a DPI change
// made during a drag is reported at the first poll after the loop ended.
// Where it does not (X11), the window manager drags the frame under its own
// pointer grab and need not tell the client where it is before the drop
// (openbox tells it only then), so a held pointer button counts as a drag,
// and the first poll after the button went up as its end. Otherwise (a move
// by keyboard) the window is moving while its frame stands elsewhere than at
// the previous poll (the owner polls about every 400 ms).
class DpiWatch {
public:
    DpiWatch() : DpiWatch(platform::move_loop_reported()) {}
    explicit DpiWatch(bool loop_reported) : loop_reported_(loop_reported) {}

    // The native window whose messages see() reads; a new one is in no move loop.
    void set_window(std::uint64_t window) {
        if (window == window_) return;
        window_ = window;
        in_loop_ = false;
    }

    // Reads one native message of the UI toolkit (event_type as the toolkit
    // names it) for the start or end of the window's move loop.
    void see(std::string_view event_type, const void* message) {
        on_edge(platform::move_loop_edge(event_type, message, window_));
    }

    // The start or the end of the window's move loop.
    void on_edge(platform::MoveLoopEdge edge) {
        if (edge == platform::MoveLoopEdge::entered) in_loop_ = true;
        if (edge == platform::MoveLoopEdge::exited) in_loop_ = false;
    }

    // The window's DPI when it differs from dpi and the window is settled.
    std::optional<int> pending(const WindowFacts& now, int dpi) {
        if (!now.native || now.minimized) {
            last_frame_.reset();
            held_ = false;
            return std::nullopt;
        }
        const bool known = last_frame_.has_value();
        const bool shifted = known && *last_frame_ != now.frame;
        last_frame_ = now.frame;
        bool settled = !in_loop_;
        if (!loop_reported_) {
            // A shift seen as the button goes up is the drop.
            settled = known && !now.button_held && (!shifted || held_);
            held_ = now.button_held;
        }
        if (!settled || now.dpi == dpi) return std::nullopt;
        return now.dpi;
    }

private:
    bool loop_reported_;
    std::uint64_t window_ = 0;
    bool in_loop_ = false;
    bool held_ = false;  // at the previous poll
    std::optional<Point> last_frame_;
};

}  // namespace zelto::ui
