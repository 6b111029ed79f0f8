#pragma once
// The simulated desktop's global key listener: handlers by key name, called
// when the test presses a key (SimPlatform::press_key).
#include "platform/platform.hpp"
#include "platform/sim/desktop_state.hpp"

namespace zelto::platform::sim {

class SimKeyListener final : public KeyListener {
public:
    explicit SimKeyListener(DesktopState& state) : s_(state) {}

    std::vector<int> scan_codes(std::string_view key_name) override;
    Handle add(std::string_view key_name, std::function<void()> on_press) override;
    void remove(Handle handle) override;

    // Calls every handler of the named key on the caller's thread.
    void press(std::string_view key_name);

private:
    DesktopState& s_;
};

}  // namespace zelto::platform::sim
