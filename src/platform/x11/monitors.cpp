/*
 * Combines the monitor list, the manager's work area and the DPI resource into monitor
 * descriptions measured from the primary monitor's corner. list() gathers the three from the
 * server and hands them to describe_monitors(), which touches no connection and works on any
 * layout it is given. monitor_of() starts from that same list and weighs a window against each
 * area, so it answers with a name that list() also gives. X11Monitors holds only the connection,
 * so every call builds the list anew.
 */
#include "platform/x11/monitors.hpp"

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace zelto::platform::x11 {

namespace {

// Rectangles that merely touch do not overlap: 0..1920 and 1920..3840 give l = r = 1920 and so an
// empty result, which the caller tells by its width.
RootRect intersect(const RootRect& a, const RootRect& b) {
    int l = std::max(a.x, b.x), t = std::max(a.y, b.y);
    int r = std::min(a.x + a.width, b.x + b.width), btm = std::min(a.y + a.height, b.y + b.height);
    if (r <= l || btm <= t) return RootRect{};
    return RootRect{l, t, r - l, btm - t};
}

}  // namespace

bool output_name_less(const std::string& a, const std::string& b) {
    // Digit runs compare by value, the rest by character.
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit(static_cast<unsigned char>(a[i])) && std::isdigit(static_cast<unsigned char>(b[j]))) {
            size_t ei = i, ej = j;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
            // The runs stay strings, so a number of any length compares without overflow. With
            // leading zeros gone, the longer run is the larger number: "2" against "10" is decided
            // by size 1 < 2. An all-zero run becomes empty and sorts below the rest.
            std::string na = a.substr(i, ei - i), nb = b.substr(j, ej - j);
            na.erase(0, std::min(na.find_first_not_of('0'), na.size()));
            nb.erase(0, std::min(nb.find_first_not_of('0'), nb.size()));
            if (na.size() != nb.size()) return na.size() < nb.size();
            if (na != nb) return na < nb;
            i = ei;
            j = ej;
        } else {
            if (a[i] != b[j]) return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    // At least one name is used up here; the one with less left goes first, so "DP" comes before
    // "DP-1". Equal names give false, as std::stable_sort requires.
    return a.size() - i < b.size() - j;
}

X11Monitors::X11Monitors(std::shared_ptr<Connection> connection) : c_(std::move(connection)) {}

double X11Monitors::scale() const {
    auto guard = c_->lock();
    const char* resources = XResourceManagerString(c_->display());
    if (!resources) return 1.0;
    // One "Xft.dpi:\t120" line among the server's resources.
    const char* at = std::strstr(resources, "Xft.dpi:");
    if (!at) return 1.0;
    // strtod skips the tab and stops at the line's end. Without a number it returns 0, which falls
    // back to 1.0 below; "120" gives 120 / 96 = 1.25.
    double dpi = std::strtod(at + std::strlen("Xft.dpi:"), nullptr);
    return dpi > 0 ? dpi / 96.0 : 1.0;
}

std::optional<RootRect> X11Monitors::work_area() const {
    auto area = c_->cardinals(c_->root(), "_NET_WORKAREA");
    // The property holds x, y, width and height for each desktop in turn, so desktop 1 starts at
    // index 4 and needs eight values.
    if (!area || area->size() < 4) return std::nullopt;
    size_t desktop = 0;
    if (auto current = c_->cardinals(c_->root(), "_NET_CURRENT_DESKTOP"); current && !current->empty())
        desktop = static_cast<size_t>((*current)[0]);
    // A manager may list fewer areas than it has desktops; the first area then stands in, and the
    // read below stays inside the data.
    if (area->size() < (desktop + 1) * 4) desktop = 0;
    const long* a = area->data() + desktop * 4;
    return RootRect{static_cast<int>(a[0]), static_cast<int>(a[1]), static_cast<int>(a[2]), static_cast<int>(a[3])};
}

std::vector<MonitorInfo> describe_monitors(std::vector<RawMonitor> raw, const std::optional<RootRect>& work_area,
                                           double scale) {
    resolve_primary(raw);
    // Numbers are given after sorting, so they follow the output names and not the order the
    // server lists them in. The sort is stable: names that compare equal keep their incoming
    // order.
    std::stable_sort(raw.begin(), raw.end(),
                     [](const RawMonitor& a, const RawMonitor& b) { return output_name_less(a.output, b.output); });
    std::pair<int, int> origin{0, 0};
    for (const auto& m : raw)
        if (m.primary) origin = {m.rect.x, m.rect.y};

    std::vector<MonitorInfo> out;
    int number = 1;
    for (const auto& m : raw) {
        MonitorInfo info;
        info.device = "\\\\.\\DISPLAY" + std::to_string(number++);
        info.area = m.rect.to_box(origin);
        // The manager gives one work area for the whole screen; each monitor
        // gets its share of it.
        RootRect w = work_area ? intersect(m.rect, *work_area) : m.rect;
        // A monitor that the work area does not reach keeps its whole area as its work area, never
        // an empty one.
        info.work = (w.width > 0 ? w : m.rect).to_box(origin);
        info.primary = m.primary;
        info.scale = scale;
        out.push_back(info);
    }
    return out;
}

std::vector<MonitorInfo> X11Monitors::list() { return describe_monitors(c_->monitors(), work_area(), scale()); }

std::optional<std::string> X11Monitors::monitor_of(WindowId w) {
    auto monitors = list();
    if (monitors.empty()) return std::nullopt;
    Box frame;
    {
        // The window's outer edges from its client area and the frame hint;
        // a window that is gone counts as lying at the origin.
        Connection::Trap trap(*c_);
        XWindowAttributes a;
        Window child = 0;
        int x = 0, y = 0;
        // The attributes supply only the size here: their x and y are relative to the parent,
        // which may be the manager's frame, so the position is translated to the root.
        if (XGetWindowAttributes(c_->display(), w, &a) &&
            XTranslateCoordinates(c_->display(), w, c_->root(), 0, 0, &x, &y, &child) && !trap.failed()) {
            auto origin = c_->origin();
            frame = Box{x - origin.first, y - origin.second, x - origin.first + a.width, y - origin.second + a.height};
        }
    }
    // The monitor that shows most of the window, else the nearest one.
    const MonitorInfo* best = nullptr;
    long best_overlap = 0;
    long best_distance = LONG_MAX;
    for (const auto& m : monitors) {
        long ow = std::min(frame.right, m.area.right) - std::max(frame.left, m.area.left);
        long oh = std::min(frame.bottom, m.area.bottom) - std::max(frame.top, m.area.top);
        long overlap = ow > 0 && oh > 0 ? ow * oh : 0;
        // The gap between window and monitor along one axis, 0 where their ranges meet. A window
        // ending 30 pixels left of a monitor and 40 above it has distance 30 * 30 + 40 * 40 =
        // 2500; squares are enough for comparing.
        long dx = std::max({0, m.area.left - frame.right, frame.left - m.area.right});
        long dy = std::max({0, m.area.top - frame.bottom, frame.top - m.area.bottom});
        long distance = dx * dx + dy * dy;
        // Distance counts only until some monitor overlaps the window. Both comparisons are
        // strict, so on a tie the monitor earlier in the list stays.
        if (overlap > best_overlap || (best_overlap == 0 && overlap == 0 && distance < best_distance)) {
            best = &m;
            best_overlap = overlap;
            best_distance = distance;
        }
    }
    return best ? std::optional<std::string>(best->device) : std::nullopt;
}

}  // namespace zelto::platform::x11
