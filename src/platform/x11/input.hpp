#pragma once
// Synthetic input through XTest. Keys go by scan code: the X key code of a
// PC scan code is its evdev code + 8, and the extended (E0) navigation keys
// have evdev codes of their own.
#include <memory>

#include "platform/platform.hpp"
#include "platform/x11/connection.hpp"

namespace zelto::platform::x11 {

// The X key code of a PC (set 1) scan code, 0 when there is none.
unsigned keycode_of(std::uint16_t scan, bool extended);

class X11Input : public Input {
public:
    explicit X11Input(std::shared_ptr<Connection> connection);

    std::optional<Point> cursor() override;
    bool set_cursor(Point p) override;
    SendResult send(std::span<const InputEvent> events) override;
    std::uint16_t scan_code(std::uint16_t vk) override;

private:
    std::shared_ptr<Connection> c_;
};

}  // namespace zelto::platform::x11
