#pragma once
// Display monitors through user32, with each monitor's effective DPI (shcore).
#include "platform/platform.hpp"

namespace zelto::platform::win32 {

class Win32Monitors final : public Monitors {
public:
    std::vector<MonitorInfo> list() override;
    std::optional<std::string> monitor_of(WindowId w) override;
};

}  // namespace zelto::platform::win32
