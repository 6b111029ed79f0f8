#pragma once
// An in-memory desktop for tests: monitors, windows, cursor, foreground,
// keyboard and screen pixels. Each capability is a class of its own (sim/
// windows, monitors, capture, input, key_listener, process) over one shared
// DesktopState; this bundle scripts that state and reports what happened. It
// records every call made through the platform interfaces, can be scripted to
// fail any of them, and never really waits.
//
// Calls are named for calls(), count(), fail() and on() as sim/calls.hpp lists
// them; a name it does not list does not compile.
// A failing call throws OsError with the scripted message (cursor() then gives
// none, set_foreground and set_cursor give false, send sends nothing).
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "platform/sim/calls.hpp"
#include "platform/sim/capture.hpp"
#include "platform/sim/desktop_state.hpp"
#include "platform/sim/input.hpp"
#include "platform/sim/key_listener.hpp"
#include "platform/sim/monitors.hpp"
#include "platform/sim/process.hpp"
#include "platform/sim/windows.hpp"

namespace zelto::platform::sim {

class SimPlatform final : public Platform {
public:
    using Painter = sim::Painter;

    SimPlatform();
    ~SimPlatform() override;
    SimPlatform(const SimPlatform&) = delete;
    SimPlatform& operator=(const SimPlatform&) = delete;

    // ---- the platform
    std::string_view name() const override { return "sim"; }
    Windows& windows() override { return windows_; }
    Monitors& monitors() override { return monitors_; }
    Capture& capture() override { return capture_; }
    Input& input() override { return input_; }
    KeyListener& keys() override { return keys_; }
    Process& process() override { return process_; }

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
    // Not locked: set the facts before the desktop is in use.
    SimProcessFacts& facts() { return state_.facts; }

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
    // Every recorded call, oldest first: its name, then its arguments after a space.
    std::vector<std::string> calls() const;
    std::size_t count(CallName call) const;
    void clear_calls();
    std::vector<SentInput> sent() const;
    // Keys (virtual-key codes) and mouse buttons that went down and not up.
    std::vector<std::uint16_t> held_keys() const;
    std::vector<MouseButton> held_buttons() const;
    std::vector<Point> cursor_path() const;  // every set_cursor target
    std::vector<SimMessageBox> message_boxes() const;
    std::vector<std::filesystem::path> shown_files() const;  // by show_in_file_manager
    std::string app_id() const;

    // ---- failures and hooks
    // The next `times` calls of that name fail with OsError(message) (-1: all).
    void fail(CallName call, std::string message, int times = -1);
    void clear_failures();
    // Runs `hook` after every call of that name, outside the desktop's lock
    // (so the hook may change the desktop).
    void on(CallName call, std::function<void()> hook);
    void clear_hooks();

private:
    DesktopState state_;
    SimWindows windows_{state_};
    SimMonitors monitors_{state_};
    SimCapture capture_{state_};
    SimInput input_{state_};
    SimKeyListener keys_{state_};
    SimProcess process_{state_};
};

}  // namespace zelto::platform::sim
