#pragma once
// Synthetic mouse and keyboard input through SendInput, keys by scan code. A
// release that the foreground window would take from the game is also posted
// to the game's window as its key-up or button-up message.
#include "platform/platform.hpp"

namespace zelto::platform::win32 {

class Win32Input final : public Input {
public:
    std::optional<Point> cursor() override;
    bool set_cursor(Point p) override;
    SendResult send(std::span<const InputEvent> events) override;
    // SendInput of the release; and its message posted to `window` when that
    // was not the foreground window before or after.
    SendResult release(WindowId window, const InputEvent& up) override;
    std::uint16_t scan_code(std::uint16_t vk) override;
};

}  // namespace zelto::platform::win32
