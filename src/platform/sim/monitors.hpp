#pragma once
// The simulated desktop's monitors, and the monitor a window lies on.
#include "platform/platform.hpp"
#include "platform/sim/desktop_state.hpp"

namespace zelto::platform::sim {

class SimMonitors final : public Monitors {
public:
    explicit SimMonitors(DesktopState& state) : s_(state) {}

    std::vector<MonitorInfo> list() override;
    // The monitor sharing the largest area with the window, else the nearest.
    std::optional<std::string> monitor_of(WindowId w) override;

private:
    DesktopState& s_;
};

}  // namespace zelto::platform::sim
