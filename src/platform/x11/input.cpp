#include "platform/x11/input.hpp"

#include <X11/Xatom.h>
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

X11Input::~X11Input() {
    if (clock_window_ == 0) return;
    Connection::Trap trap(*c_);
    XDestroyWindow(c_->display(), clock_window_);
    (void)trap.failed();
}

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

SendResult X11Input::release(WindowId window, const InputEvent& up) {
    // No other thread's requests come between the three steps.
    auto guard = c_->lock();
    const bool before = has_keyboard(window);
    const SendResult result = send(std::span(&up, 1));
    // Asked after the injection, the server answers after it delivered the release.
    if (!before || !has_keyboard(window)) deliver(window, up);
    return result;
}

bool X11Input::has_keyboard(XWindow window) {
    Connection::Trap trap(*c_);
    Display* d = c_->display();
    Window focus = None;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    // PointerRoot sends keys wherever the pointer is: not surely to `window`.
    for (Window w = focus; w != None && w != PointerRoot && w != c_->root();) {
        if (w == window) return !trap.failed();
        Window root = 0, parent = None, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(d, w, &root, &parent, &children, &count)) break;
        if (children) XFree(children);
        w = parent;
    }
    return false;
}

void X11Input::deliver(XWindow window, const InputEvent& up) {
    Connection::Trap trap(*c_);
    Display* d = c_->display();
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    const Bool same_screen = XQueryPointer(d, window, &root, &child, &rx, &ry, &wx, &wy, &mask);
    if (trap.failed()) return;  // the window is gone
    // Key and button events share these fields, where the pointer is now.
    const auto place = [&](auto& e, int type) {
        e.type = type;
        e.display = d;
        e.window = window;
        e.root = root;
        e.subwindow = None;
        e.time = server_time();
        e.x = wx;
        e.y = wy;
        e.x_root = rx;
        e.y_root = ry;
        e.same_screen = same_screen;
    };
    XEvent event{};
    long event_mask = 0;
    if (up.type == InputEvent::Type::key) {
        const unsigned code = keycode_of(up.scan, up.extended);
        if (code == 0) return;
        place(event.xkey, KeyRelease);
        event.xkey.state = mask;
        event.xkey.keycode = code;
        event_mask = KeyReleaseMask;
    } else {
        const bool left = up.button == MouseButton::left;
        place(event.xbutton, ButtonRelease);
        // The state just before the event: the button still down.
        event.xbutton.state = mask | (left ? Button1Mask : Button3Mask);
        event.xbutton.button = left ? Button1 : Button3;
        event_mask = ButtonReleaseMask;
    }
    XSendEvent(d, window, False, event_mask, &event);
    (void)trap.failed();
}

unsigned long X11Input::server_time() {
    Connection::Trap trap(*c_);
    Display* d = c_->display();
    if (clock_window_ == 0) {
        XSetWindowAttributes a{};
        a.event_mask = PropertyChangeMask;
        clock_window_ = XCreateWindow(d, c_->root(), -1, -1, 1, 1, 0, 0, InputOnly, nullptr, CWEventMask, &a);
        if (trap.failed()) {
            clock_window_ = 0;
            return CurrentTime;
        }
    }
    // Appending nothing still changes the property; the notice carries the time.
    const unsigned char nothing = 0;
    XChangeProperty(d, clock_window_, c_->atom("_ZELTO_SERVER_TIME"), XA_STRING, 8, PropModeAppend, &nothing, 0);
    XSync(d, False);
    Time time = CurrentTime;
    XEvent e;
    while (XCheckTypedWindowEvent(d, clock_window_, PropertyNotify, &e)) time = e.xproperty.time;
    return time;
}

std::uint16_t X11Input::scan_code(std::uint16_t vk) {
    // XTest takes key codes, which follow the PC scan codes whatever the layout.
    const auto key = key_of_vk(vk);
    return key ? key->scan : 0;
}

}  // namespace zelto::platform::x11
