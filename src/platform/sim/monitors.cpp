/*
 * Lists the scripted monitors and picks the one a window belongs to by comparing its outer frame
 * with each monitor's area. Overlap decides first, and distance counts only while no monitor
 * overlaps.
 */
#include "platform/sim/monitors.hpp"

#include <algorithm>

namespace zelto::platform::sim {

std::vector<MonitorInfo> SimMonitors::list() {
    s_.enter(Call::monitors_list);
    std::lock_guard guard(s_.lock);
    return s_.monitors;
}

std::optional<std::string> SimMonitors::monitor_of(WindowId w) {
    s_.enter(Call::monitors_monitor_of, std::to_string(w));
    std::lock_guard guard(s_.lock);
    // Tested before the window is looked up, so without monitors even an unknown window gives none
    // and no error.
    if (s_.monitors.empty()) return std::nullopt;
    const Box f = s_.need(w).frame;
    const MonitorInfo* best = nullptr;
    long long best_area = 0;
    long long best_distance = -1;
    for (const auto& m : s_.monitors) {
        // A frame from 1800 to 2000 across monitors meeting at 1920 shares 120 columns with the
        // left and 80 with the right, so the left wins.
        const long long iw = std::min(f.right, m.area.right) - std::max(f.left, m.area.left);
        const long long ih = std::min(f.bottom, m.area.bottom) - std::max(f.top, m.area.top);
        const long long area = (iw > 0 && ih > 0) ? iw * ih : 0;
        // The gap along an axis is 0 where the ranges meet or overlap. Squared distances are
        // enough for comparing.
        const long long dx = std::max({0, m.area.left - f.right, f.left - m.area.right});
        const long long dy = std::max({0, m.area.top - f.bottom, f.top - m.area.bottom});
        const long long distance = dx * dx + dy * dy;
        // The first monitor is taken unconditionally, so best is set after the loop. Strict
        // comparisons let the earlier monitor win a tie.
        if (!best || area > best_area || (area == 0 && best_area == 0 && distance < best_distance)) {
            best = &m;
            best_area = area;
            best_distance = distance;
        }
    }
    return best->device;
}

}  // namespace zelto::platform::sim
