#pragma once
// The simulated desktop's input: the cursor, and injected records kept with
// the desktop state of their moment and the keys and buttons they left down.
#include <vector>

#include "platform/platform.hpp"
#include "platform/sim/desktop_state.hpp"

namespace zelto::platform::sim {

// A release delivered to a window directly, past the focus.
struct DeliveredRelease {
    WindowId window = 0;
    InputEvent event;
    WindowId foreground = 0;  // the active window at that moment
};

class SimInput final : public Input {
public:
    explicit SimInput(DesktopState& state) : s_(state) {}

    // A scripted failure gives none.
    std::optional<Point> cursor() override;
    // A scripted failure gives false.
    bool set_cursor(Point p) override;
    // A scripted failure sends nothing (error 5); a scripted short send sends part.
    SendResult send(std::span<const InputEvent> events) override;
    // A send() of the record; then, when `window` was not the active window
    // before or after it, the release is kept as delivered to `window`.
    SendResult release(WindowId window, const InputEvent& up) override;
    // The scripted code, else the key table's.
    std::uint16_t scan_code(std::uint16_t vk) override;

    // The releases delivered to a window directly, oldest first.
    std::vector<DeliveredRelease> delivered() const;
    void clear_delivered();

private:
    DesktopState& s_;
    std::vector<DeliveredRelease> delivered_;  // under s_.lock
};

}  // namespace zelto::platform::sim
