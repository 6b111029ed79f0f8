/*
 * Lists the display monitors and finds the one a window is on. The enumeration runs through a
 * callback that appends to a Listing passed by address; a failure inside it stops the enumeration,
 * and list() throws it as an OsError. Both queries read a monitor through monitor_info, so the
 * device names they return can be matched with each other.
 */
#include "platform/win32/monitors.hpp"

#include "platform/win32/util.hpp"

namespace zelto::platform::win32 {

namespace {

// shcore's GetDpiForMonitor exists from Windows 8.1 on; MDT_EFFECTIVE_DPI = 0.
using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);

double monitor_scale(HMONITOR monitor) {
    static const auto get_dpi = system_fn<GetDpiForMonitorFn>(L"shcore.dll", "GetDpiForMonitor");
    if (!get_dpi) return 1.0;
    UINT dpi_x = 0, dpi_y = 0;
    if (get_dpi(monitor, 0, &dpi_x, &dpi_y) != S_OK || dpi_x == 0) return 1.0;
    // 96 DPI is a scale of 100 percent, so 144 gives 1.5; a missing function, a failed call or a
    // zero DPI counts as 1.0.
    return static_cast<double>(dpi_x) / 96.0;
}

bool monitor_info(HMONITOR monitor, MONITORINFOEXW& info) {
    info = MONITORINFOEXW{};
    // Windows tells this structure from the shorter MONITORINFO by cbSize, and fills in szDevice
    // only for the longer one.
    info.cbSize = sizeof info;
    return GetMonitorInfoW(monitor, &info) != FALSE;
}

struct Listing {
    std::vector<MonitorInfo> monitors;
    DWORD error = ERROR_SUCCESS;
};

BOOL CALLBACK collect_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    auto& listing = *reinterpret_cast<Listing*>(data);
    MONITORINFOEXW info;
    if (!monitor_info(monitor, info)) {
        // Saved at once: FALSE makes EnumDisplayMonitors fail as well, and by then the last error
        // may have changed.
        listing.error = GetLastError();
        return FALSE;
    }
    MonitorInfo m;
    m.device = to_utf8(info.szDevice);
    m.area = to_box(info.rcMonitor);
    m.work = to_box(info.rcWork);
    m.primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
    m.scale = monitor_scale(monitor);
    listing.monitors.push_back(std::move(m));
    return TRUE;
}

}  // namespace

std::vector<MonitorInfo> Win32Monitors::list() {
    Listing listing;
    if (!EnumDisplayMonitors(nullptr, nullptr, collect_monitor, reinterpret_cast<LPARAM>(&listing))) {
        const DWORD code = listing.error != ERROR_SUCCESS ? listing.error : GetLastError();
        throw OsError("EnumDisplayMonitors: " + error_text(code), static_cast<long>(code));
    }
    return listing.monitors;
}

std::optional<std::string> Win32Monitors::monitor_of(WindowId w) {
    HMONITOR monitor = MonitorFromWindow(to_hwnd(w), MONITOR_DEFAULTTONEAREST);
    if (!monitor) return std::nullopt;
    MONITORINFOEXW info;
    if (!monitor_info(monitor, info)) throw_last_error("GetMonitorInfoW");
    return to_utf8(info.szDevice);
}

}  // namespace zelto::platform::win32
