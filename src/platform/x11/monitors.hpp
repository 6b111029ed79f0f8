#pragma once
// Monitors through RandR, work areas through the window manager's
// _NET_WORKAREA, named "\\.\DISPLAYn" in the order of their RandR output
// names, so a monitor keeps its name when the layout changes.
#include <memory>

#include "platform/platform.hpp"
#include "platform/x11/connection.hpp"

namespace zelto::platform::x11 {

class X11Monitors : public Monitors {
public:
    explicit X11Monitors(std::shared_ptr<Connection> connection);

    std::vector<MonitorInfo> list() override;
    std::optional<std::string> monitor_of(WindowId w) override;

private:
    // The scale of every monitor: the Xft.dpi resource over 96, else 1.0.
    double scale() const;
    // The manager's work area of the current desktop, in root pixels.
    std::optional<RootRect> work_area() const;

    std::shared_ptr<Connection> c_;
};

// The monitors as Windows would show them: named "\\.\DISPLAYn" in the order
// of their output names, moved so that the primary's corner is (0, 0), each
// with its share of the manager's work area (root pixels) and the scale.
std::vector<MonitorInfo> describe_monitors(std::vector<RawMonitor> raw, const std::optional<RootRect>& work_area,
                                           double scale);

// The RandR output names in display order ("DP-2" before "DP-10").
bool output_name_less(const std::string& a, const std::string& b);

}  // namespace zelto::platform::x11
