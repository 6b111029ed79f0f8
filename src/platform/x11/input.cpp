#include "platform/x11/input.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "platform/keys.hpp"

namespace zelto::platform::x11 {

namespace {

// X protocol error codes, reported when a record could not be sent.
constexpr long kBadValue = 2;
constexpr long kBadImplementation = 17;

}  // namespace

unsigned keycode_of(std::uint16_t scan, bool extended) {
    if (!extended) {
        // The basic set: evdev numbers these keys as the PC does (esc 1 ..
        // F12 88).
        return scan >= 0x01 && scan <= 0x58 ? scan + 8u : 0u;
    }
    unsigned evdev = 0;
    switch (scan) {
        case 0x1C: evdev = 96; break;   // keypad enter
        case 0x1D: evdev = 97; break;   // right ctrl
        case 0x35: evdev = 98; break;   // keypad divide
        case 0x38: evdev = 100; break;  // right alt
        case 0x47: evdev = 102; break;  // home
        case 0x48: evdev = 103; break;  // up
        case 0x49: evdev = 104; break;  // page up
        case 0x4B: evdev = 105; break;  // left
        case 0x4D: evdev = 106; break;  // right
        case 0x4F: evdev = 107; break;  // end
        case 0x50: evdev = 108; break;  // down
        case 0x51: evdev = 109; break;  // page down
        case 0x52: evdev = 110; break;  // insert
        case 0x53: evdev = 111; break;  // delete
        case 0x5B: evdev = 125; break;  // left super
        case 0x5C: evdev = 126; break;  // right super
        case 0x5D: evdev = 127; break;  // menu
        default: return 0;
    }
    return evdev + 8;
}

X11Input::X11Input(std::shared_ptr<Connection> connection) : c_(std::move(connection)) {}

std::optional<Point> X11Input::cursor() {
    auto [ox, oy] = c_->origin();
    Connection::Trap trap(*c_);
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (!XQueryPointer(c_->display(), c_->root(), &root, &child, &rx, &ry, &wx, &wy, &mask) || trap.failed())
        return std::nullopt;
    return Point{rx - ox, ry - oy};
}

bool X11Input::set_cursor(Point p) {
    auto [ox, oy] = c_->origin();
    Connection::Trap trap(*c_);
    XWarpPointer(c_->display(), None, c_->root(), 0, 0, 0, 0, p.x + ox, p.y + oy);
    return !trap.failed();
}

SendResult X11Input::send(std::span<const InputEvent> events) {
    Connection::Trap trap(*c_);
    Display* d = c_->display();
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(d, &event_base, &error_base, &major, &minor)) return SendResult{0, kBadImplementation};
    int min_code = 0, max_code = 0;
    XDisplayKeycodes(d, &min_code, &max_code);

    SendResult result;
    for (const auto& e : events) {
        if (e.type == InputEvent::Type::mouse) {
            unsigned button = e.button == MouseButton::left ? 1 : 3;
            if (!XTestFakeButtonEvent(d, button, e.up ? False : True, CurrentTime)) {
                result.error = kBadImplementation;
                break;
            }
        } else {
            unsigned code = keycode_of(e.scan, e.extended);
            if (code == 0 || static_cast<int>(code) < min_code || static_cast<int>(code) > max_code) {
                result.error = kBadValue;
                break;
            }
            if (!XTestFakeKeyEvent(d, code, e.up ? False : True, CurrentTime)) {
                result.error = kBadImplementation;
                break;
            }
        }
        ++result.sent;
    }
    if (trap.failed()) {
        // The server refused a record; which one is not known, so none counts.
        return SendResult{0, trap.error_code()};
    }
    return result;
}

std::uint16_t X11Input::scan_code(std::uint16_t vk) {
    // XTest takes key codes, which follow the PC scan codes whatever the layout.
    const auto key = key_of_vk(vk);
    return key ? key->scan : 0;
}

}  // namespace zelto::platform::x11
