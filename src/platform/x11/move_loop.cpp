// The move loop on X11: the window manager moves the frame under its own
// pointer grab and tells the client nothing of where a drag starts or ends.
// What the client can read is the pointer's button state, which the server
// reports whichever client holds the grab.
#include "platform/move_loop.hpp"

#include <X11/Xlib.h>

#include <memory>

#include "base/errors.hpp"
#include "platform/x11/connection.hpp"

namespace zelto::platform {

namespace {

// The backend's connection, opened at the first question and kept: the panel
// asks a few times a second. None without an X display.
const std::shared_ptr<x11::Connection>& connection() {
    static const std::shared_ptr<x11::Connection> held = []() -> std::shared_ptr<x11::Connection> {
        try {
            return x11::shared_connection();
        } catch (const Error&) {
            return nullptr;
        }
    }();
    return held;
}

}  // namespace

bool move_loop_reported() { return false; }

MoveLoopEdge move_loop_edge(std::string_view, const void*, std::uint64_t) { return MoveLoopEdge::none; }

bool pointer_button_held() {
    const auto& c = connection();
    if (!c) return false;
    const auto lock = c->lock();
    x11::Connection::Trap trap(*c);
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (!XQueryPointer(c->display(), c->root(), &root, &child, &rx, &ry, &wx, &wy, &mask) || trap.failed())
        return false;
    return (mask & (Button1Mask | Button2Mask | Button3Mask)) != 0;
}

}  // namespace zelto::platform
