/*
 * Implements the bookkeeping that the capability classes share: the call log with its scripted
 * failures and hooks, and the lookups over the window list. A call is first logged and its failure
 * picked, then its hooks run, and last the failure is thrown. The window helpers rely on the list
 * being ordered front to back and take no lock themselves.
 */
#include "platform/sim/desktop_state.hpp"

#include <algorithm>

namespace zelto::platform::sim {

MonitorInfo make_monitor(std::string device, Box area, bool primary, double scale, int taskbar) {
    MonitorInfo m;
    m.device = std::move(device);
    m.area = area;
    m.work = {area.left, area.top, area.right, area.bottom - taskbar};
    m.primary = primary;
    m.scale = scale;
    return m;
}

void default_paint(const Box& region, std::uint8_t* out, std::size_t stride, int serial) {
    for (int y = 0; y < region.height(); ++y) {
        std::uint8_t* row = out + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < region.width(); ++x) {
            // The casts keep the low eight bits, so the colours repeat every 256 pixels: x 300 is
            // stored as 44.
            row[3 * x + 0] = static_cast<std::uint8_t>(region.left + x);
            row[3 * x + 1] = static_cast<std::uint8_t>(region.top + y);
            row[3 * x + 2] = static_cast<std::uint8_t>(serial);
        }
    }
}

std::optional<std::string> DesktopState::record(Call call, std::string args) {
    std::lock_guard guard(lock);
    calls.push_back({call, std::move(args)});
    auto it = failures.find(call);
    // A used-up failure stays in the map with 0 times and counts as none. A negative count is
    // never lowered, so it fails every call.
    if (it == failures.end() || it->second.times == 0) return std::nullopt;
    std::string message = it->second.message;
    if (it->second.times > 0) --it->second.times;
    return message;
}

void DesktopState::run_hooks(Call call) {
    std::vector<std::function<void()>> to_run;
    {
        std::lock_guard guard(lock);
        auto it = hooks.find(call);
        // Hooks are copied so that one may add or clear hooks while this round is still running.
        if (it != hooks.end()) to_run = it->second;
    }
    for (auto& h : to_run) h();
}

void DesktopState::enter(Call call, std::string args) {
    // The failure is picked before the hooks run, so one that a hook scripts for this same call
    // takes effect at the next call.
    auto failure = record(call, std::move(args));
    run_hooks(call);
    if (failure) throw OsError(*failure);
}

SimWindow* DesktopState::find(WindowId id) {
    for (auto& w : windows)
        if (w.id == id) return &w;
    return nullptr;
}

const SimWindow* DesktopState::find(WindowId id) const {
    for (const auto& w : windows)
        if (w.id == id) return &w;
    return nullptr;
}

// The reference points into the window list, so it holds only until windows are added, removed or
// reordered.
SimWindow& DesktopState::need(WindowId id) {
    SimWindow* w = find(id);
    if (!w) throw OsError("Gecersiz pencere tanitici.", 1400);
    return *w;
}

WindowId DesktopState::root_of(WindowId id) const {
    const SimWindow* w = find(id);
    while (w && w->parent != 0) {
        const SimWindow* up = find(w->parent);
        // A window whose parent is gone counts as its own root. An unknown id gives 0.
        if (!up) break;
        w = up;
    }
    return w ? w->id : 0;
}

WindowId DesktopState::window_at(Point p) const {
    // The front-most shown top-level window there, or its front-most child there.
    const SimWindow* top = nullptr;
    for (const auto& w : windows)
        if (w.parent == 0 && w.visible && w.state != ShowState::minimized && w.frame.contains(p)) {
            top = &w;
            break;
        }
    if (!top) return 0;
    // Children are matched by their root, so a nested child is found as well. The first match in
    // list order wins, even when it is an ancestor of another match.
    for (const auto& w : windows)
        if (w.parent != 0 && w.visible && w.frame.contains(p) && root_of(w.id) == top->id) return w.id;
    return top->id;
}

void DesktopState::raise(WindowId id) {
    auto it = std::find_if(windows.begin(), windows.end(), [&](const SimWindow& w) { return w.id == id; });
    // Rotating moves one window to the front and keeps the order of the rest: A B C with C raised
    // becomes C A B.
    if (it != windows.end()) std::rotate(windows.begin(), it, it + 1);
}

}  // namespace zelto::platform::sim
