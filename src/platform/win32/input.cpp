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

bool down_now(int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }

// The message the system makes of a key's release: WM_SYSKEYUP for alt and
// F10 and for a key released while alt is down, else WM_KEYUP. lParam: repeat
// count 1, the scan code, the extended bit, the context bit (alt down), and
// the previous-state and transition bits of a release.
void post_key_up(HWND hwnd, const InputEvent& up) {
    const bool alt_down = up.vk != VK_MENU && down_now(VK_MENU);
    const bool system = up.vk == VK_MENU || up.vk == VK_F10 || alt_down;
    DWORD bits = 1u | (DWORD{up.scan} & 0xFFu) << 16;
    if (up.extended) bits |= 1u << 24;
    if (alt_down) bits |= 1u << 29;
    bits |= 1u << 30 | 1u << 31;
    PostMessageW(hwnd, system ? WM_SYSKEYUP : WM_KEYUP, up.vk, static_cast<LPARAM>(bits));
}

// A button's release at the cursor, in the window's client pixels, with the
// buttons and keys still down in wParam.
void post_button_up(HWND hwnd, const InputEvent& up) {
    const bool left = up.button == MouseButton::left;
    POINT p{0, 0};
    GetCursorPos(&p);
    ScreenToClient(hwnd, &p);
    WPARAM keys = 0;
    if (!left && down_now(VK_LBUTTON)) keys |= MK_LBUTTON;
    if (left && down_now(VK_RBUTTON)) keys |= MK_RBUTTON;
    if (down_now(VK_MBUTTON)) keys |= MK_MBUTTON;
    if (down_now(VK_SHIFT)) keys |= MK_SHIFT;
    if (down_now(VK_CONTROL)) keys |= MK_CONTROL;
    const LPARAM at =
        MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(p.x)), static_cast<WORD>(static_cast<SHORT>(p.y)));
    PostMessageW(hwnd, left ? WM_LBUTTONUP : WM_RBUTTONUP, keys, at);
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

SendResult Win32Input::release(WindowId window, const InputEvent& up) {
    HWND hwnd = to_hwnd(window);
    const bool before = GetForegroundWindow() == hwnd;
    const SendResult result = send(std::span(&up, 1));
    if ((before && GetForegroundWindow() == hwnd) || !IsWindow(hwnd)) return result;
    if (up.type == InputEvent::Type::key)
        post_key_up(hwnd, up);
    else
        post_button_up(hwnd, up);
    return result;
}

std::uint16_t Win32Input::scan_code(std::uint16_t vk) {
    return static_cast<std::uint16_t>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
}

}  // namespace zelto::platform::win32
