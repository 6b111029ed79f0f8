#pragma once
// What the simulated desktop holds: monitors, windows, cursor, foreground,
// keyboard, screen pixels, process facts, and the record of every call with
// the failures and hooks scripted for them. One lock guards it all; the
// capability classes and the scripting side share one instance.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.hpp"
#include "platform/sim/calls.hpp"

namespace zelto::platform::sim {

struct SimWindow {
    WindowId id = 0;  // 0: the desktop gives the next free id
    std::string title;
    std::string class_name;
    bool visible = true;
    Box frame;                // outer rectangle
    Box insets{8, 31, 8, 8};  // frame thickness: left, top, right, bottom
    ShowState state = ShowState::normal;
    std::int64_t pid = 5000;  // another program's process
    WindowId parent = 0;      // a child window's parent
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
    bool file_manager = true;  // show_in_file_manager answers this
};

struct SimMessageBox {
    std::string text;
    std::string caption;
    MessageIcon icon;
};

// A monitor whose work area is its area less a taskbar at the bottom.
MonitorInfo make_monitor(std::string device, Box area, bool primary, double scale = 1.0, int taskbar = 40);

// Pixels of the virtual screen: fills `out` (region.height() rows of `stride`
// bytes, BGR) for a screen box. `serial` counts grabs from 1.
using Painter = std::function<void(const Box& region, std::uint8_t* out, std::size_t stride, int serial)>;

// The default screen: every pixel tells where it is and which grab painted it,
// so copies and offsets show in tests.
void default_paint(const Box& region, std::uint8_t* out, std::size_t stride, int serial);

// Index of a capture kind in the per-kind fields.
constexpr int kind_index(CaptureKind kind) { return kind == CaptureKind::first ? 0 : 1; }

struct DesktopState {
    struct RecordedCall {
        Call call;
        std::string args;
    };
    struct Failure {
        std::string message;
        int times;  // -1: every call
    };

    // Records a call and returns the failure scripted for it, if any.
    std::optional<std::string> record(Call call, std::string args = {});
    // Runs the hooks of a call, outside the lock (so a hook may change the desktop).
    void run_hooks(Call call);
    // Records, runs hooks, throws a scripted failure as OsError.
    void enter(Call call, std::string args = {});

    // The helpers below expect the lock held.
    SimWindow* find(WindowId id);
    const SimWindow* find(WindowId id) const;
    // OsError "Gecersiz pencere tanitici." (1400) for a window that is gone.
    SimWindow& need(WindowId id);
    WindowId root_of(WindowId id) const;
    WindowId window_at(Point p) const;
    void raise(WindowId id);

    mutable std::recursive_mutex lock;
    // desktop
    std::vector<MonitorInfo> monitors;
    std::vector<SimWindow> windows;  // front to back
    WindowId next_id = 0x10010;
    WindowId foreground = 0;
    bool refuse_foreground = false;
    // input
    Point cursor{960, 540};
    std::vector<Point> cursor_path;
    std::map<std::uint16_t, std::uint16_t> scan_codes;
    std::optional<std::pair<std::size_t, long>> short_send;
    std::vector<SentInput> sent;
    std::vector<std::uint16_t> held_keys;
    std::vector<MouseButton> held_buttons;
    // capture, per kind (first, fallback)
    Painter painter = default_paint;
    int no_frame[2] = {0, 0};
    std::string open_note[2];
    int open_captures = 0;
    int grabs = 0;
    int thread_scopes = 0;
    // key listener
    std::map<KeyListener::Handle, std::pair<std::string, std::function<void()>>> key_handlers;
    KeyListener::Handle next_handle = 1;
    // process
    SimProcessFacts facts;
    std::vector<SimMessageBox> boxes;
    std::vector<std::filesystem::path> shown_files;  // by show_in_file_manager
    std::string app_id;
    // what happened and what is scripted
    std::vector<RecordedCall> calls;
    std::map<Call, Failure> failures;
    std::map<Call, std::vector<std::function<void()>>> hooks;
};

}  // namespace zelto::platform::sim
