#pragma once
// The simulated desktop's input: the cursor, and injected records kept with
// the desktop state of their moment and the keys and buttons they left down.
#include "platform/platform.hpp"
#include "platform/sim/desktop_state.hpp"

namespace zelto::platform::sim {

class SimInput final : public Input {
public:
    explicit SimInput(DesktopState& state) : s_(state) {}

    // A scripted failure gives none.
    std::optional<Point> cursor() override;
    // A scripted failure gives false.
    bool set_cursor(Point p) override;
    // A scripted failure sends nothing (error 5); a scripted short send sends part.
    SendResult send(std::span<const InputEvent> events) override;
    // The scripted code, else the key table's.
    std::uint16_t scan_code(std::uint16_t vk) override;

private:
    DesktopState& s_;
};

}  // namespace zelto::platform::sim
