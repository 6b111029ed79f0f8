/*
 * Answers window queries and changes from the shared DesktopState. Each method reports its call to
 * the state before it takes s_.lock, then reads or changes the windows under that lock. Lookups
 * through find() have a plain answer for an unknown id; those through need() work on a reference
 * and have no such branch. The lock is released before a window's accept function or the
 * set_foreground hooks run.
 */
#include "platform/sim/windows.hpp"

namespace zelto::platform::sim {

std::vector<WindowId> SimWindows::top_level() {
    s_.enter(Call::top_level);
    std::lock_guard guard(s_.lock);
    std::vector<WindowId> ids;
    for (const auto& w : s_.windows)
        if (w.parent == 0) ids.push_back(w.id);
    return ids;
}

bool SimWindows::exists(WindowId w) {
    s_.enter(Call::exists, std::to_string(w));
    std::lock_guard guard(s_.lock);
    return s_.find(w) != nullptr;
}

bool SimWindows::is_visible(WindowId w) {
    s_.enter(Call::is_visible, std::to_string(w));
    std::lock_guard guard(s_.lock);
    const SimWindow* win = s_.find(w);
    return win && win->visible;
}

std::string SimWindows::title(WindowId w) {
    s_.enter(Call::title, std::to_string(w));
    std::lock_guard guard(s_.lock);
    const SimWindow* win = s_.find(w);
    return win ? win->title : std::string();
}

std::string SimWindows::class_name(WindowId w) {
    s_.enter(Call::class_name, std::to_string(w));
    std::lock_guard guard(s_.lock);
    const SimWindow* win = s_.find(w);
    return win ? win->class_name : std::string();
}

Box SimWindows::client_rect(WindowId w) {
    s_.enter(Call::client_rect, std::to_string(w));
    std::lock_guard guard(s_.lock);
    const SimWindow& win = s_.need(w);
    // A minimized window keeps its corner but has no area: a client box of {100, 50, 900, 650} is
    // reported as {100, 50, 100, 50}.
    if (win.state == ShowState::minimized) {
        const Box c = win.client();
        return {c.left, c.top, c.left, c.top};
    }
    return win.client();
}

Box SimWindows::frame_rect(WindowId w) {
    s_.enter(Call::frame_rect, std::to_string(w));
    std::lock_guard guard(s_.lock);
    return s_.need(w).frame;
}

void SimWindows::set_frame_rect(WindowId w, int x, int y, int width, int height) {
    s_.enter(Call::set_frame_rect, std::to_string(w) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
                                       std::to_string(width) + " " + std::to_string(height));
    // Copied under the lock and called after its release, so that the function may itself use the
    // desktop without blocking on the lock.
    std::function<Box(const Box&)> accept;
    {
        std::lock_guard guard(s_.lock);
        accept = s_.need(w).accept;
    }
    Box wanted{x, y, x + width, y + height};
    // The window may alter the move: asked for 10 20 300 200, accept gets {10, 20, 310, 220}, and
    // the box it returns becomes the frame.
    if (accept) wanted = accept(wanted);
    std::lock_guard guard(s_.lock);
    // Looked up afresh, since the window list may have changed while the lock was free.
    s_.need(w).frame = wanted;
}

bool SimWindows::is_minimized(WindowId w) {
    s_.enter(Call::is_minimized, std::to_string(w));
    std::lock_guard guard(s_.lock);
    const SimWindow* win = s_.find(w);
    return win && win->state == ShowState::minimized;
}

ShowState SimWindows::show_state(WindowId w) {
    s_.enter(Call::show_state, std::to_string(w));
    std::lock_guard guard(s_.lock);
    return s_.need(w).state;
}

void SimWindows::restore(WindowId w) {
    s_.enter(Call::restore, std::to_string(w));
    std::lock_guard guard(s_.lock);
    s_.need(w).state = ShowState::normal;
}

WindowId SimWindows::window_at(Point p) {
    s_.enter(Call::window_at, std::to_string(p.x) + " " + std::to_string(p.y));
    std::lock_guard guard(s_.lock);
    return s_.window_at(p);
}

WindowId SimWindows::root_of(WindowId w) {
    s_.enter(Call::root_of, std::to_string(w));
    std::lock_guard guard(s_.lock);
    return s_.root_of(w);
}

WindowId SimWindows::foreground() {
    s_.enter(Call::foreground);
    std::lock_guard guard(s_.lock);
    return s_.foreground;
}

bool SimWindows::set_foreground(WindowId w) {
    // A scripted failure must come back as false here, not as an exception, so the call is
    // recorded and its hooks are run in separate steps.
    auto failure = s_.record(Call::set_foreground, std::to_string(w));
    {
        std::lock_guard guard(s_.lock);
        if (!failure && !s_.refuse_foreground && s_.find(w)) {
            s_.foreground = w;
            s_.raise(w);
        } else {
            failure = failure ? failure : std::string("refused");
        }
    }
    // Hooks run for refused calls too, and after the guard is gone, since they may change the
    // desktop.
    s_.run_hooks(Call::set_foreground);
    return !failure;
}

std::optional<std::int64_t> SimWindows::process_of(WindowId w) {
    s_.enter(Call::process_of, std::to_string(w));
    std::lock_guard guard(s_.lock);
    const SimWindow* win = s_.find(w);
    if (!win) return std::nullopt;
    return win->pid;
}

}  // namespace zelto::platform::sim
