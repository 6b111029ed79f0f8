#include "platform/win32/input.hpp"

#include "platform/win32/util.hpp"

namespace zelto::platform::win32 {

namespace {

DWORD mouse_flags(MouseButton button, bool up) {
    if (button == MouseButton::right) return up ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_RIGHTDOWN;
    return up ? MOUSEEVENTF_LEFTUP : MOUSEEVENTF_LEFTDOWN;
}

INPUT to_input(const InputEvent& e) {
    INPUT in{};
    if (e.type == InputEvent::Type::mouse) {
        // No move flag: the button acts where the cursor stands.
        in.type = INPUT_MOUSE;
        in.mi.dwFlags = mouse_flags(e.button, e.up);
    } else {
        // The scan code is what games read; the virtual-key code rides along.
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = e.vk;
        in.ki.wScan = e.scan;
        in.ki.dwFlags = KEYEVENTF_SCANCODE;
        if (e.up) in.ki.dwFlags |= KEYEVENTF_KEYUP;
        if (e.extended) in.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
    }
    return in;
}

}  // namespace

std::optional<Point> Win32Input::cursor() {
    POINT p{0, 0};
    if (!GetCursorPos(&p)) return std::nullopt;
    return Point{p.x, p.y};
}

bool Win32Input::set_cursor(Point p) { return SetCursorPos(p.x, p.y) != FALSE; }

SendResult Win32Input::send(std::span<const InputEvent> events) {
    if (events.empty()) return {};
    std::vector<INPUT> records;
    records.reserve(events.size());
    for (const auto& e : events) records.push_back(to_input(e));
    SetLastError(ERROR_SUCCESS);
    const UINT sent = SendInput(static_cast<UINT>(records.size()), records.data(), sizeof(INPUT));
    SendResult result;
    result.sent = sent;
    // The code is only meaningful (and only read) right after a short send.
    if (sent < records.size()) result.error = static_cast<long>(GetLastError());
    return result;
}

std::uint16_t Win32Input::scan_code(std::uint16_t vk) {
    return static_cast<std::uint16_t>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
}

}  // namespace zelto::platform::win32
