#pragma once
// The calls the simulated desktop records, by name. A test names them as text
// ("set_frame_rect", "capture.open.first"...); the text is checked when the
// test is compiled, so a misspelt name is a compile error instead of a count
// that stays zero.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <string_view>

namespace zelto::platform::sim {

enum class Call : std::uint8_t {
    // windows
    top_level,
    exists,
    is_visible,
    title,
    class_name,
    client_rect,
    frame_rect,
    set_frame_rect,
    is_minimized,
    show_state,
    restore,
    window_at,
    root_of,
    foreground,
    set_foreground,
    process_of,
    // monitors
    monitors_list,
    monitors_monitor_of,
    // capture
    capture_open_first,
    capture_open_fallback,
    capture_grab_first,
    capture_grab_fallback,
    capture_close_first,
    capture_close_fallback,
    capture_enter_thread,
    // input
    cursor,
    set_cursor,
    send,
    scan_code,
    // key listener
    keys_scan_codes,
    keys_add,
    keys_remove,
    // process
    is_admin,
    set_dpi_awareness,
    dpi_awareness,
    ui_language,
    message_box,
    set_app_id,
    error_beep,
    processor_name,
    memory,
    os_version,
    desktop_folder,
    show_in_file_manager,
};

// The recorded names, in the order of Call.
inline constexpr std::string_view kCallNames[] = {
    "top_level",
    "exists",
    "is_visible",
    "title",
    "class_name",
    "client_rect",
    "frame_rect",
    "set_frame_rect",
    "is_minimized",
    "show_state",
    "restore",
    "window_at",
    "root_of",
    "foreground",
    "set_foreground",
    "process_of",
    "monitors.list",
    "monitors.monitor_of",
    "capture.open.first",
    "capture.open.fallback",
    "capture.grab.first",
    "capture.grab.fallback",
    "capture.close.first",
    "capture.close.fallback",
    "capture.enter_thread",
    "cursor",
    "set_cursor",
    "send",
    "scan_code",
    "keys.scan_codes",
    "keys.add",
    "keys.remove",
    "is_admin",
    "set_dpi_awareness",
    "dpi_awareness",
    "ui_language",
    "message_box",
    "set_app_id",
    "error_beep",
    "processor_name",
    "memory",
    "os_version",
    "desktop_folder",
    "show_in_file_manager",
};
static_assert(std::size(kCallNames) == static_cast<std::size_t>(Call::show_in_file_manager) + 1);

constexpr std::string_view call_name(Call call) { return kCallNames[static_cast<std::size_t>(call)]; }

// A call as a test names it: a Call, or its name as a literal.
class CallName {
public:
    constexpr CallName(Call call) : call_(call) {}
    // Compiled only for a name the desktop records.
    consteval CallName(const char* name) : call_(parse(name)) {}

    constexpr Call call() const { return call_; }

private:
    static consteval Call parse(std::string_view name) {
        for (std::size_t i = 0; i < std::size(kCallNames); ++i)
            if (kCallNames[i] == name) return static_cast<Call>(i);
        throw std::invalid_argument("the simulated desktop records no call of this name");
    }

    Call call_;
};

}  // namespace zelto::platform::sim
