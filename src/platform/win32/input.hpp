#pragma once
// Synthetic mouse and keyboard input through SendInput, keys by scan code.
#include "platform/platform.hpp"

namespace zelto::platform::win32 {

class Win32Input final : public Input {
public:
    std::optional<Point> cursor() override;
    bool set_cursor(Point p) override;
    SendResult send(std::span<const InputEvent> events) override;
    std::uint16_t scan_code(std::uint16_t vk) override;
};

}  // namespace zelto::platform::win32
