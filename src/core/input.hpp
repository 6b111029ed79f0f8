#pragma once
// The one door through which the bot acts on the game: clicks and keys with
// human pacing (random pauses, eased cursor paths, random holds) and safety
// checks (emergency stop between steps, the game in front, nothing covering
// the click point, the cursor where the path left it, configured keys only).
// Every action logs one line ending with its reason; the panel reads them.
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/clock.hpp"
#include "core/config.hpp"
#include "core/game_window.hpp"
#include "core/killswitch.hpp"
#include "platform/platform.hpp"

namespace zelto::core {

// ---------------------------------------------------------------- primitives

// The keys the game input may send, names (lower case) to Windows virtual-key
// codes, in name order: the platform's key table without home, end and insert
// (15 named keys, the letters, the digits and F1-F12, 63 in all).
const std::map<std::string, int, std::less<>>& key_table();
inline constexpr int VK_ALT = 18;

// A left-button record (pressed where the cursor stands).
platform::InputEvent mouse_event(bool up);
// A key record by scan code with the virtual-key code beside it, extended as
// the key table marks it; InputError when the keyboard layout has no scan code
// for it (it would reach nothing).
platform::InputEvent key_event(platform::Input& input, int vk, bool up);
// Injects the records in one call; InputError when fewer went out.
void send(platform::Input& input, std::span<const platform::InputEvent> events);
// The cursor in screen pixels; (0, 0) when it cannot be read.
std::pair<int, int> cursor(platform::Input& input);
// Waits exactly: a plain sleep up to 2 ms before the end (only for waits over
// 3 ms), then spins on the clock. Returns the time that really passed.
double precise_sleep(Clock& clock, double seconds);
// Quadratic ease-in-out over [0, 1].
double ease(double t);
// Whether a window of this process is the foreground window; false when unknown.
// An empty foreground is read again for up to EMPTY_FRONT_WAIT_S first: while
// the front passes from one window to another the system can report none for
// a few ms (an X11 window manager clears its active window, Windows gives no
// foreground window), and the window that comes after is the one that counts.
inline constexpr double EMPTY_FRONT_WAIT_S = 0.25;
inline constexpr double EMPTY_FRONT_POLL_S = 0.005;
bool own_window_in_front(platform::Platform& os, Clock& clock);
// Whether the window belongs to this process; false for none or when unknown.
bool is_own_window(platform::Platform& os, platform::WindowId window);
// Whether an error is the user's own interruption (the mouse moved, or the
// focus went to the program's own window) rather than a fault.
bool user_stop(const std::exception& e);

// ---------------------------------------------------------------- game input

using Range = std::pair<double, double>;

// A click's own pacing; an entry left empty takes the instance's range.
struct Pace {
    std::optional<Range> delay_s;
    std::optional<Range> move_s;
};

struct InputSettings {
    int jitter_px = 3;
    Range delay_s{0.25, 0.7};
    Range move_s{0.12, 0.35};
    double move_step_s = 0.008;
    Range hold_s{0.04, 0.12};
    double foreground_timeout_s = 1.5;
    double foreground_poll_s = 0.05;
    // None: every name of the key table.
    std::optional<std::vector<std::string>> allowed_keys;
    std::optional<std::vector<std::string>> guarded_keys;
    double hold_poll_s = 0.02;
};

class GameInput {
public:
    // InputError when the process is not per-monitor-v2 DPI aware (first),
    // ConfigError for a bad range or an unknown key name. Without a seed the
    // random generator is seeded unpredictably.
    GameInput(platform::Platform& os, platform::WindowId hwnd, KillSwitch& kill_switch, const InputSettings& settings,
              Clock& clock = steady_clock(), std::optional<std::uint64_t> seed = std::nullopt, double view_scale = 1.0);
    // The settings of the "input" section; a seed makes the run's randomness repeatable.
    static std::unique_ptr<GameInput> from_config(platform::Platform& os, const Config& cfg, platform::WindowId hwnd,
                                                  KillSwitch& kill_switch, Clock& clock = steady_clock(),
                                                  std::optional<std::uint64_t> seed = std::nullopt);

    // Brings the game to the front when it is not; InputError when it will not come.
    void ensure_foreground();
    // A left click at an image pixel of the reference frame; returns the pixel
    // clicked after rounding, jitter and clamping.
    std::pair<int, int> click(double x, double y, const std::string& reason, bool jitter = true, const Pace& pace = {});
    // One key press held for a random time from hold_s (the instance's when none).
    void press(const std::string& key, const std::string& reason, std::optional<Range> hold_s = std::nullopt);
    // Types digits into a field, after `clear` deletes and `clear` backspaces.
    void type_digits(const std::string& text, const std::string& reason, Range gap_s,
                     std::optional<Range> delay_s = std::nullopt, int clear = 0);
    // Presses a guarded key unless still_needed() says it is no longer needed.
    bool press_guarded(const std::string& key, const std::string& reason, const std::function<bool()>& still_needed);
    // Holds a key down for `seconds`, calling on_poll every poll_every_s.
    void hold(const std::string& key, double seconds, const std::string& reason,
              const std::function<void()>& on_poll = {}, double poll_every_s = 0.1);

    // From now on every click reads the client area through the run's placed
    // window, which puts a resized window back at its placed size first.
    void keep_window(std::shared_ptr<PlacedWindow> window) { window_ = std::move(window); }

    platform::WindowId hwnd() const { return hwnd_; }
    // Image pixels per client pixel (the layout's scale).
    double view_scale = 1.0;

    // How often the pointer and the front are looked at while a click's
    // button is down. A hand that leaves the aim for another window needs a
    // tenth of a second and more to get there and press; released within a
    // few ms, the button comes up near the aim, and the user's own click
    // finds no button of ours still down (which on X11 would hand it to the
    // game).
    static constexpr double BUTTON_WATCH_STEP_S = 0.005;

private:
    class Held;
    bool point_is_game(int sx, int sy);
    void human_pause(const std::optional<Range>& delay_s);
    void move_to(int sx, int sy, const std::optional<Range>& move_s);
    int vk(const std::string& key) const;
    void ready_for_key(const std::optional<Range>& delay_s);
    // FocusLost unless the game is in front; what is held comes up first,
    // then whose window took the front is judged.
    void require_front(const char* message, Held* held = nullptr);
    // The click's button hold, watched: MouseMoved or FocusLost, released.
    void hold_button(Held& button, int sx, int sy, double seconds);
    Rect client_area();
    double uniform(const Range& range);
    // Down, a precise hold, up; the key goes up in the game on every way out.
    double tap(const std::pair<platform::InputEvent, platform::InputEvent>& key, const Range& hold);

    platform::Platform& os_;
    platform::WindowId hwnd_;
    KillSwitch& kill_switch_;
    Clock& clock_;
    int jitter_px_;
    Range delay_s_;
    Range move_s_;
    double move_step_s_;
    Range hold_s_;
    double foreground_timeout_s_;
    double foreground_poll_s_;
    std::optional<std::set<std::string, std::less<>>> allowed_keys_;
    std::set<std::string, std::less<>> guarded_keys_;
    double hold_poll_s_;
    std::mt19937_64 rng_;
    std::shared_ptr<PlacedWindow> window_;
};

}  // namespace zelto::core
