#include "platform/win32/windows.hpp"

#include "platform/win32/util.hpp"

namespace zelto::platform::win32 {

namespace {

BOOL CALLBACK collect_window(HWND hwnd, LPARAM out) {
    reinterpret_cast<std::vector<WindowId>*>(out)->push_back(to_id(hwnd));
    return TRUE;  // always go on
}

// The rectangle calls fail quietly on a vanished window on some systems; ask
// first so that the caller gets an error instead of an empty rectangle.
HWND existing(WindowId w, const char* what) {
    HWND hwnd = to_hwnd(w);
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        throw_last_error(what);
    }
    return hwnd;
}

}  // namespace

std::vector<WindowId> Win32Windows::top_level() {
    std::vector<WindowId> out;
    SetLastError(ERROR_SUCCESS);
    if (!EnumWindows(collect_window, reinterpret_cast<LPARAM>(&out)) && GetLastError() != ERROR_SUCCESS)
        throw_last_error("EnumWindows");
    return out;
}

bool Win32Windows::exists(WindowId w) { return IsWindow(to_hwnd(w)) != FALSE; }

bool Win32Windows::is_visible(WindowId w) { return IsWindowVisible(to_hwnd(w)) != FALSE; }

std::string Win32Windows::title(WindowId w) {
    HWND hwnd = to_hwnd(w);
    const int length = GetWindowTextLengthW(hwnd);
    if (length <= 0) return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int n = GetWindowTextW(hwnd, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(n > 0 ? n : 0));
    return to_utf8(text);
}

std::string Win32Windows::class_name(WindowId w) {
    wchar_t name[257] = {};  // class names are at most 256 characters
    const int n = GetClassNameW(to_hwnd(w), name, 257);
    return n > 0 ? to_utf8(std::wstring_view(name, static_cast<std::size_t>(n))) : std::string();
}

Box Win32Windows::client_rect(WindowId w) {
    HWND hwnd = existing(w, "GetClientRect");
    RECT r{};
    if (!GetClientRect(hwnd, &r)) throw_last_error("GetClientRect");
    POINT origin{0, 0};
    if (!ClientToScreen(hwnd, &origin)) throw_last_error("ClientToScreen");
    return Box{origin.x, origin.y, origin.x + (r.right - r.left), origin.y + (r.bottom - r.top)};
}

Box Win32Windows::frame_rect(WindowId w) {
    HWND hwnd = existing(w, "GetWindowRect");
    RECT r{};
    if (!GetWindowRect(hwnd, &r)) throw_last_error("GetWindowRect");
    return to_box(r);
}

void Win32Windows::set_frame_rect(WindowId w, int x, int y, int width, int height) {
    if (!SetWindowPos(to_hwnd(w), nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE)) {
        const DWORD code = GetLastError();
        throw OsError(error_text(code), static_cast<long>(code));
    }
}

bool Win32Windows::is_minimized(WindowId w) { return IsIconic(to_hwnd(w)) != FALSE; }

ShowState Win32Windows::show_state(WindowId w) {
    HWND hwnd = existing(w, "GetWindowPlacement");
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (!GetWindowPlacement(hwnd, &placement)) throw_last_error("GetWindowPlacement");
    switch (placement.showCmd) {
        case SW_SHOWMAXIMIZED: return ShowState::maximized;
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
        case SW_SHOWMINNOACTIVE: return ShowState::minimized;
        default: return ShowState::normal;
    }
}

void Win32Windows::restore(WindowId w) {
    HWND hwnd = existing(w, "ShowWindow");
    // The result tells the previous visibility, not success.
    ShowWindow(hwnd, SW_RESTORE);
}

WindowId Win32Windows::window_at(Point p) { return to_id(WindowFromPoint(POINT{p.x, p.y})); }

WindowId Win32Windows::root_of(WindowId w) { return to_id(GetAncestor(to_hwnd(w), GA_ROOT)); }

WindowId Win32Windows::foreground() { return to_id(GetForegroundWindow()); }

bool Win32Windows::set_foreground(WindowId w) {
    const HWND hwnd = to_hwnd(w);
    if (!SetForegroundWindow(hwnd)) return false;
    // Activation raises the window on its own thread, later; Wine skips the
    // raise when that thread still counts the window as its active one. The
    // explicit raise puts it on top before the call returns.
    BringWindowToTop(hwnd);
    return true;
}

std::optional<std::int64_t> Win32Windows::process_of(WindowId w) {
    DWORD pid = 0;
    if (!GetWindowThreadProcessId(to_hwnd(w), &pid) || pid == 0) return std::nullopt;
    return static_cast<std::int64_t>(pid);
}

}  // namespace zelto::platform::win32
