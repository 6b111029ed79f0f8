#pragma once
// What the bot needs of the operating system, one small interface per
// capability. Backends: sim/ (in memory, for tests), x11/ (Linux desktop),
// win32/ (Windows). Everything here speaks Windows' conventions: virtual-screen
// pixels with the primary monitor's top-left at (0, 0) (negative left of or
// above it), monitors named "\\.\DISPLAYn", keys by PC scan code with the
// Windows virtual-key code beside it.
//
// Nothing here depends on OpenCV or the rest of the core: this library is also
// built alone for Windows.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/geometry.hpp"
#include "platform/os_error.hpp"

namespace zelto::platform {

// A window handle: an HWND value on Windows, an X window id on Linux. 0 is none.
using WindowId = std::uint64_t;

// ---------------------------------------------------------------- windows

// How a top-level window is shown (GetWindowPlacement's show command).
enum class ShowState { normal, minimized, maximized };

class Windows {
public:
    virtual ~Windows() = default;
    // Every top-level window, in the system's enumeration order (front to back).
    virtual std::vector<WindowId> top_level() = 0;
    // Whether the window still exists (IsWindow); a closed window's id may
    // only be told apart from a hidden one this way.
    virtual bool exists(WindowId w) = 0;
    // The queries below answer false / "" for a window that no longer exists...
    virtual bool is_visible(WindowId w) = 0;
    virtual std::string title(WindowId w) = 0;       // UTF-8
    virtual std::string class_name(WindowId w) = 0;  // exact, case kept
    // ...while the rectangles raise OsError for it, since a made-up rectangle
    // would be acted on.
    // The client area in screen pixels (its origin through ClientToScreen);
    // a minimised window has an empty one.
    virtual Box client_rect(WindowId w) = 0;
    // The outer window rectangle, frame and title bar included.
    virtual Box frame_rect(WindowId w) = 0;
    // Moves and sizes the outer window without activating it or changing its
    // place in the z-order; OsError with the system's text when refused.
    virtual void set_frame_rect(WindowId w, int x, int y, int width, int height) = 0;
    virtual bool is_minimized(WindowId w) = 0;
    virtual ShowState show_state(WindowId w) = 0;
    // Brings a minimised or maximised window back to its normal size.
    virtual void restore(WindowId w) = 0;
    // The window under a screen point (0 when none) and a window's top-level
    // ancestor (itself for a top-level window, 0 when none).
    virtual WindowId window_at(Point p) = 0;
    virtual WindowId root_of(WindowId w) = 0;
    // The active window (0 when none) and a request to make a window active
    // (false when the system refused).
    virtual WindowId foreground() = 0;
    virtual bool set_foreground(WindowId w) = 0;
    // The id of the process that owns a window; none when it cannot be told.
    virtual std::optional<std::int64_t> process_of(WindowId w) = 0;
};

// ---------------------------------------------------------------- monitors

struct MonitorInfo {
    std::string device;  // "\\.\DISPLAY1"
    Box area;            // the whole monitor
    Box work;            // without the taskbar and docked bars
    bool primary = false;
    double scale = 1.0;  // effective DPI / 96; 1.0 when the system cannot tell
    friend bool operator==(const MonitorInfo&, const MonitorInfo&) = default;
};

class Monitors {
public:
    virtual ~Monitors() = default;
    // Every monitor of the desktop, in the system's enumeration order.
    virtual std::vector<MonitorInfo> list() = 0;
    // The device name of the monitor nearest to a window (MonitorFromWindow
    // with MONITOR_DEFAULTTONEAREST); none when there is no monitor at all.
    virtual std::optional<std::string> monitor_of(WindowId w) = 0;
};

// ---------------------------------------------------------------- capture

// An owned frame: rows of blue, green, red bytes, no padding (stride 3 * width).
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bgr;
};

// One open capture of one monitor.
class CaptureSession {
public:
    virtual ~CaptureSession() = default;
    // The backend's own name ("dxgi", "gdi", "xshm", "xgetimage", "sim-first"...).
    virtual std::string name() const = 0;
    // A line worth logging once the capture is open ("" when none), for
    // example which output of which adapter serves the monitor.
    virtual std::string opened_note() const { return {}; }
    // Copies the screen box (virtual-screen pixels, inside the monitor) into
    // `out`, which holds region.height() rows of `stride` bytes. False when no
    // frame is available yet; OsError when the capture failed or is closed.
    virtual bool grab_into(const Box& region, std::uint8_t* out, std::size_t stride) = 0;
    // Frees what the capture holds; a second call does nothing.
    virtual void close() = 0;

    // The same grab into a new owned frame; none when no frame is available.
    std::optional<Frame> grab(const Box& region);
};

// The two capture paths of each platform: the fast one first, the simple one
// as its fallback. The configuration's names map onto them ("dxgi" -> first,
// "gdi" -> fallback).
enum class CaptureKind { first, fallback };

// Per-thread set-up that a capturing thread holds for its whole work (COM on
// Windows); released by destroying it.
class ThreadScope {
public:
    virtual ~ThreadScope() = default;
};

class Capture {
public:
    virtual ~Capture() = default;
    // Opens a capture of one monitor; OsError (or another error) when it cannot.
    virtual std::unique_ptr<CaptureSession> open(CaptureKind kind, const MonitorInfo& monitor) = 0;
    // The name that open(kind, ...) will report.
    virtual std::string backend_name(CaptureKind kind) const = 0;
    // Enters the per-thread set-up of a capturing thread.
    virtual std::unique_ptr<ThreadScope> enter_thread() { return std::make_unique<ThreadScope>(); }
};

// ---------------------------------------------------------------- input

enum class MouseButton { left, right };

// One synthetic input record (a Win32 INPUT): a mouse button event where the
// cursor stands, or a key event by scan code with its virtual-key code beside it.
struct InputEvent {
    enum class Type { mouse, key };
    Type type = Type::key;
    bool up = false;
    MouseButton button = MouseButton::left;  // mouse only
    std::uint16_t vk = 0;                    // key only
    std::uint16_t scan = 0;                  // key only
    bool extended = false;                   // key only: the navigation key, not the keypad one

    static InputEvent mouse(MouseButton b, bool up) {
        InputEvent e;
        e.type = Type::mouse;
        e.button = b;
        e.up = up;
        return e;
    }
    static InputEvent key(std::uint16_t vk, std::uint16_t scan, bool extended, bool up) {
        InputEvent e;
        e.type = Type::key;
        e.vk = vk;
        e.scan = scan;
        e.extended = extended;
        e.up = up;
        return e;
    }
    friend bool operator==(const InputEvent&, const InputEvent&) = default;
};

// What one send achieved: how many records went out, and the system's error
// code when not all of them did.
struct SendResult {
    std::size_t sent = 0;
    long error = 0;
};

class Input {
public:
    virtual ~Input() = default;
    // The cursor in screen pixels; none when it cannot be read.
    virtual std::optional<Point> cursor() = 0;
    // Puts the cursor on a screen pixel; false when refused.
    virtual bool set_cursor(Point p) = 0;
    // Injects the records in order, in one call (one SendInput).
    virtual SendResult send(std::span<const InputEvent> events) = 0;
    // Releases a key or button that this program pressed, as a send() of the
    // one up record (so the system's own key state comes up), and makes sure
    // that `window` gets the release: the injected one goes to whichever
    // window has the keyboard then, so when `window` does not have it before
    // or after the injection, the release is also delivered to `window`
    // directly (a posted key-up message, a sent key event). A second release
    // reaching the window is harmless; the focus is never taken back. The
    // direct delivery is best effort (a window that is gone gets nothing);
    // the result is that of the injection.
    virtual SendResult release(WindowId window, const InputEvent& up) = 0;
    // The scan code of a virtual-key code in the current keyboard layout
    // (MapVirtualKeyW with MAPVK_VK_TO_VSC); 0 when it has none.
    virtual std::uint16_t scan_code(std::uint16_t vk) = 0;
};

// ---------------------------------------------------------------- key listener

// A global listener for key presses anywhere on the desktop. It never swallows
// the key: the focused program still receives it. Callbacks run on the
// listener's own thread, which runs while any handler is registered.
class KeyListener {
public:
    using Handle = std::uint64_t;
    virtual ~KeyListener() = default;
    // The scan codes of a key name of the key table (platform/keys.hpp);
    // InvalidValueError for a name the listener does not know.
    virtual std::vector<int> scan_codes(std::string_view key_name) = 0;
    // Calls `on_press` for every press of the key (auto-repeats included).
    // InvalidValueError for an unknown name, OsError when the listener cannot run.
    virtual Handle add(std::string_view key_name, std::function<void()> on_press) = 0;
    // Removes a handler; once remove() returns it is never called again.
    // Unknown handles are ignored.
    virtual void remove(Handle handle) = 0;
};

// ---------------------------------------------------------------- process facts

enum class MessageIcon { information, error };

struct MemoryStatus {
    std::uint64_t total_bytes = 0;
    std::uint64_t available_bytes = 0;
};

struct OsVersion {
    std::string description;  // "Windows 10 build 19045", "Linux 6.1.0 x86_64"...
    std::string version;      // "10.0.19045"
};

// Facts about this process and machine. Each query may fail on its own (OsError)
// where its comment does not say otherwise.
class Process {
public:
    virtual ~Process() = default;
    // Whether the process runs with administrator rights; false when unknown.
    virtual bool is_admin() = 0;
    // Whether this process's synthetic input reaches a game that runs
    // elevated. On Windows only an elevated process's does; a desktop where
    // input needs no privilege answers true without asking for one.
    virtual bool input_reaches_game() { return is_admin(); }
    // Asks for per-monitor-v2 DPI awareness; whether it took is read back
    // through dpi_awareness().
    virtual void set_dpi_awareness() = 0;
    // The calling thread's awareness: "per-monitor-v2", "per-monitor",
    // "system", "unaware" or "bilinmiyor". Never fails.
    virtual std::string dpi_awareness() = 0;
    // The user's UI language id (GetUserDefaultUILanguage); none when unknown.
    virtual std::optional<int> ui_language() = 0;
    // A modal message box without an owner window.
    virtual void message_box(const std::string& text, const std::string& caption, MessageIcon icon) = 0;
    // The explicit application user-model id; false when it could not be set.
    virtual bool set_app_id(const std::string& id) = 0;
    // The system beep of the error kind.
    virtual void error_beep() {}
    virtual std::int64_t process_id() = 0;
    virtual std::string processor_name() = 0;
    virtual unsigned logical_processors() = 0;
    virtual MemoryStatus memory() = 0;
    virtual OsVersion os_version() = 0;
    virtual std::filesystem::path desktop_folder() = 0;
    // Opens the system's file manager on a file's folder, with the file
    // selected where the system can select. The path reaches it as one
    // argument, never through a shell command line. False when nothing opened.
    virtual bool show_in_file_manager(const std::filesystem::path& file) {
        (void)file;
        return false;
    }
};

// Names the calling thread for debuggers and process lists ("corner-brake",
// "bot"); best effort, silently cut to what the system allows.
void name_current_thread(std::string_view name);

// ---------------------------------------------------------------- the bundle

// One desktop: every capability of one backend.
class Platform {
public:
    virtual ~Platform() = default;
    virtual std::string_view name() const = 0;  // "sim", "x11", "win32"
    virtual Windows& windows() = 0;
    virtual Monitors& monitors() = 0;
    virtual Capture& capture() = 0;
    virtual Input& input() = 0;
    virtual KeyListener& keys() = 0;
    virtual Process& process() = 0;
};

// The process-wide backend of the real desktop (X11 on Linux, Win32 on
// Windows), made on first use. OsError when this build has none or it cannot
// reach the desktop.
//
// A backend hooks in by its factory file alone: x11/x11_platform.cpp defines
// `std::unique_ptr<Platform> x11::make_platform()`, win32/win32_platform.cpp
// defines `win32::make_platform()`; the build sees the file and native() calls it.
Platform& native();

// The running program's executable as the system reports it (links resolved
// where the system does). OsError when it cannot be read.
std::filesystem::path executable_path();

namespace x11 {
std::unique_ptr<Platform> make_platform();
}
namespace win32 {
std::unique_ptr<Platform> make_platform();
}

}  // namespace zelto::platform
