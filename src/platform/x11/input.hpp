#pragma once
// Synthetic input through XTest. Keys go by scan code: the X key code of a
// PC scan code is its evdev code + 8, and the extended (E0) navigation keys
// have evdev codes of their own. A release that the focused window would take
// from the game is also sent to the game's window as an X event.
#include <memory>

#include "platform/platform.hpp"
#include "platform/x11/connection.hpp"

namespace zelto::platform::x11 {

// The X key code of a PC (set 1) scan code, 0 when there is none.
unsigned keycode_of(std::uint16_t scan, bool extended);

class X11Input : public Input {
public:
    explicit X11Input(std::shared_ptr<Connection> connection);
    ~X11Input() override;
    X11Input(const X11Input&) = delete;
    X11Input& operator=(const X11Input&) = delete;

    std::optional<Point> cursor() override;
    bool set_cursor(Point p) override;
    SendResult send(std::span<const InputEvent> events) override;
    // The XTest release; and a KeyRelease or ButtonRelease sent to `window`
    // when the keyboard focus was outside it before or after.
    SendResult release(WindowId window, const InputEvent& up) override;
    std::uint16_t scan_code(std::uint16_t vk) override;

private:
    // Whether key events go to `window` now: the input focus is it or a
    // window inside it.
    bool has_keyboard(XWindow window);
    void deliver(XWindow window, const InputEvent& up);
    // The server's time now (CurrentTime when it cannot be told), read from
    // the property change of a window of our own.
    unsigned long server_time();

    std::shared_ptr<Connection> c_;
    XWindow clock_window_ = 0;  // under the connection's lock
};

}  // namespace zelto::platform::x11
