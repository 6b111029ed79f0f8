#pragma once
// An in-memory desktop for tests: monitors, windows, cursor, foreground,
// keyboard and screen pixels. It records every call made through the platform
// interfaces, can be scripted to fail any of them, and never really waits.
//
// Call names used by calls(), count(), fail() and on():
//   windows:  top_level is_visible title class_name client_rect frame_rect
//             set_frame_rect is_minimized show_state restore window_at root_of
//             foreground set_foreground process_of
//   monitors: monitors.list monitors.monitor_of
//   capture:  capture.open.first capture.open.fallback capture.grab.first
//             capture.grab.fallback capture.close.first capture.close.fallback
//             capture.enter_thread
//   input:    cursor set_cursor send scan_code
//   keys:     keys.scan_codes keys.add keys.remove
//   process:  is_admin set_dpi_awareness dpi_awareness ui_language message_box
//             set_app_id error_beep processor_name memory os_version
//             desktop_folder
// A failing call throws OsError with the scripted message (cursor() then gives
// none, set_foreground and set_cursor give false, send sends nothing).
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace zelto::platform::sim {

struct SimWindow {
    WindowId id = 0;  // 0: the desktop gives the next free id
    std::string title;
    std::string class_name;
    bool visible = true;
    Box frame;                                   // outer rectangle
    Box insets{8, 31, 8, 8};                     // frame thickness: left, top, right, bottom
    ShowState state = ShowState::normal;
    std::int64_t pid = 5000;                     // another program's process
    WindowId parent = 0;                         // a child window's parent
    // The outer rectangle the window takes when asked for one (as asked when unset).
    std::function<Box(const Box& requested)> accept;

    Box client() const {
        return {frame.left + insets.left, frame.top + insets.top, frame.right - insets.right,
                frame.bottom - insets.bottom};
    }
};

// One injected input record with the desktop state at that moment.
struct SentInput {
    InputEvent event;
    Point cursor;
    WindowId foreground = 0;
    WindowId target = 0;  // the top-level window under the cursor
};

// The facts the process queries report.
struct SimProcessFacts {
    bool admin = true;
    std::string awareness = "unaware";
    bool awareness_locked = false;  // set_dpi_awareness() does not take
    std::optional<int> ui_language = 0x041F;
    std::int64_t pid = 1000;
    std::string processor = "Sim CPU 3000";
    unsigned processors = 8;
    MemoryStatus memory{17179869184ull, 8589934592ull};
    OsVersion os{"Sim OS 1", "10.0.19045"};
    std::filesystem::path desktop = "/home/sim/Desktop";
};

struct SimMessageBox {
    std::string text;
    std::string caption;
    MessageIcon icon;
};

// A monitor whose work area is its area less a taskbar at the bottom.
MonitorInfo make_monitor(std::string device, Box area, bool primary, double scale = 1.0, int taskbar = 40);

class SimPlatform final : public Platform,
                          private Windows,
                          private Monitors,
                          private Capture,
                          private Input,
                          private KeyListener,
                          private Process {
public:
    // Pixels of the virtual screen: fill `out` (region.height() rows of
    // `stride` bytes, BGR) for a screen box. `serial` counts grabs from 1.
    using Painter = std::function<void(const Box& region, std::uint8_t* out, std::size_t stride,
                                       int serial)>;

    SimPlatform();
    ~SimPlatform() override;

    // ---- the platform
    std::string_view name() const override { return "sim"; }
    Windows& windows() override { return *this; }
    Monitors& monitors() override { return *this; }
    Capture& capture() override { return *this; }
    Input& input() override { return *this; }
    KeyListener& keys() override { return *this; }
    Process& process() override { return *this; }

    // ---- scripting the desktop (not recorded)
    void add_monitor(MonitorInfo m);
    void set_monitors(std::vector<MonitorInfo> ms);
    // Adds a window in front of all others and returns its id.
    WindowId add_window(SimWindow w);
    // A game-like window: class "UnityWndClass", title "Rise of Kingdoms",
    // client `client` in screen pixels.
    WindowId add_game_window(Box client, std::string title = "Rise of Kingdoms",
                             std::string class_name = "UnityWndClass");
    SimWindow window(WindowId id) const;
    void update_window(WindowId id, const std::function<void(SimWindow&)>& change);
    void remove_window(WindowId id);
    void raise_window(WindowId id);  // to the front of the z-order
    void set_active(WindowId id);    // foreground, without recording
    // set_foreground() then refuses (and the foreground stays as it is).
    void refuse_foreground(bool refuse);
    void move_cursor(Point p);  // the user moves the mouse
    Point cursor_position() const;
    void set_scan_code(std::uint16_t vk, std::uint16_t scan);
    // The next send injects only `count` records and reports `error`.
    void short_send(std::size_t count, long error);
    SimProcessFacts& facts() { return facts_; }

    // ---- capture scripting
    void set_painter(Painter painter);
    // The next `times` grabs of that kind give no frame (-1: every grab).
    void no_frame(CaptureKind kind, int times = -1);
    // A capture kind's note when it opens.
    void set_open_note(CaptureKind kind, std::string note);
    int open_captures() const;  // opened and not yet closed
    int grabs() const;          // frames painted so far
    int thread_scopes() const;  // enter_thread scopes alive

    // ---- keyboard
    // A press of the named key anywhere on the desktop: every handler of that
    // key is called on the caller's thread.
    void press_key(std::string_view key_name);
    std::size_t key_handlers() const;

    // ---- what happened
    std::vector<std::string> calls() const;
    std::size_t count(std::string_view call) const;
    void clear_calls();
    std::vector<SentInput> sent() const;
    // Keys (virtual-key codes) and mouse buttons that went down and not up.
    std::vector<std::uint16_t> held_keys() const;
    std::vector<MouseButton> held_buttons() const;
    std::vector<Point> cursor_path() const;  // every set_cursor target
    std::vector<SimMessageBox> message_boxes() const;
    std::string app_id() const;

    // ---- failures and hooks
    // The next `times` calls of that name fail with OsError(message) (-1: all).
    void fail(std::string_view call, std::string message, int times = -1);
    void clear_failures();
    // Runs `hook` after every call of that name, outside the desktop's lock
    // (so the hook may change the desktop).
    void on(std::string_view call, std::function<void()> hook);
    void clear_hooks();

private:
    class SimSession;

    // Windows
    std::vector<WindowId> top_level() override;
    bool is_visible(WindowId w) override;
    std::string title(WindowId w) override;
    std::string class_name(WindowId w) override;
    Box client_rect(WindowId w) override;
    Box frame_rect(WindowId w) override;
    void set_frame_rect(WindowId w, int x, int y, int width, int height) override;
    bool is_minimized(WindowId w) override;
    ShowState show_state(WindowId w) override;
    void restore(WindowId w) override;
    WindowId window_at(Point p) override;
    WindowId root_of(WindowId w) override;
    WindowId foreground() override;
    bool set_foreground(WindowId w) override;
    std::optional<std::int64_t> process_of(WindowId w) override;
    // Monitors
    std::vector<MonitorInfo> list() override;
    std::optional<std::string> monitor_of(WindowId w) override;
    // Capture
    std::unique_ptr<CaptureSession> open(CaptureKind kind, const MonitorInfo& monitor) override;
    std::string backend_name(CaptureKind kind) const override;
    std::unique_ptr<ThreadScope> enter_thread() override;
    // Input
    std::optional<Point> cursor() override;
    bool set_cursor(Point p) override;
    SendResult send(std::span<const InputEvent> events) override;
    std::uint16_t scan_code(std::uint16_t vk) override;
    // KeyListener
    std::vector<int> scan_codes(std::string_view key_name) override;
    Handle add(std::string_view key_name, std::function<void()> on_press) override;
    void remove(Handle handle) override;
    // Process
    bool is_admin() override;
    void set_dpi_awareness() override;
    std::string dpi_awareness() override;
    std::optional<int> ui_language() override;
    void message_box(const std::string& text, const std::string& caption, MessageIcon icon) override;
    bool set_app_id(const std::string& id) override;
    void error_beep() override;
    std::int64_t process_id() override;
    std::string processor_name() override;
    unsigned logical_processors() override;
    MemoryStatus memory() override;
    OsVersion os_version() override;
    std::filesystem::path desktop_folder() override;

    // Records a call and returns the failure scripted for it, if any.
    std::optional<std::string> record(std::string call, std::string args = {});
    // Records, runs hooks, throws a scripted failure.
    void enter(std::string call, std::string args = {});
    void run_hooks(const std::string& call);
    SimWindow* find(WindowId id);
    const SimWindow* find(WindowId id) const;
    SimWindow& need(WindowId id);
    WindowId root_locked(WindowId id) const;
    WindowId window_at_locked(Point p) const;
    bool grab(CaptureKind kind, const Box& region, std::uint8_t* out, std::size_t stride);
    void closed(CaptureKind kind);

    struct Failure {
        std::string message;
        int times;
    };

    mutable std::recursive_mutex lock_;
    std::vector<MonitorInfo> monitors_;
    std::vector<SimWindow> windows_;  // front to back
    WindowId next_id_ = 0x10010;
    WindowId foreground_ = 0;
    bool refuse_foreground_ = false;
    Point cursor_{960, 540};
    std::map<std::uint16_t, std::uint16_t> scan_codes_;
    std::optional<std::pair<std::size_t, long>> short_send_;
    SimProcessFacts facts_;
    Painter painter_;
    int no_frame_[2] = {0, 0};
    std::string open_note_[2];
    int open_captures_ = 0;
    int grabs_ = 0;
    int thread_scopes_ = 0;
    std::map<Handle, std::pair<std::string, std::function<void()>>> key_handlers_;
    Handle next_handle_ = 1;
    std::vector<std::string> calls_;
    std::vector<SentInput> sent_;
    std::vector<std::uint16_t> held_keys_;
    std::vector<MouseButton> held_buttons_;
    std::vector<Point> cursor_path_;
    std::vector<SimMessageBox> boxes_;
    std::string app_id_;
    std::map<std::string, Failure, std::less<>> failures_;
    std::map<std::string, std::vector<std::function<void()>>, std::less<>> hooks_;
};

}  // namespace zelto::platform::sim
