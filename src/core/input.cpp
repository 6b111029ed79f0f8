/*
 * Turns a click, a key press or a typed number into injected input records, and gives up with an
 * exception when the game would not be what receives them. Key actions resolve names and build
 * their down and up records first; an action then checks the kill switch, brings the game forward,
 * pauses, and looks at the front again before anything goes down. Once a down record is out, a
 * Held owns the matching up record, so normal returns and exceptions both end in a release. Random
 * times and offsets come from one generator, so a seeded run repeats only while the order of the
 * draws stays the same.
 */
#include "core/input.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "base/errors.hpp"
#include "base/format.hpp"
#include "core/coords.hpp"
#include "core/dpi.hpp"
#include "core/game_window.hpp"
#include "core/logger.hpp"
#include "core/loggers.hpp"
#include "core/values.hpp"
#include "platform/keys.hpp"

namespace zelto::core {

namespace {

// Changes A to Z only. The bytes of other UTF-8 characters stay as they are and the locale plays
// no part, so 'I' becomes 'i' under a Turkish locale too.
std::string ascii_lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A clock of any other type counts as one that stands still between sleeps; precise_sleep() would
// spin forever on such a clock if it did not sleep on it.
bool is_real_time(const Clock& clock) { return dynamic_cast<const SteadyClock*>(&clock) != nullptr; }

// A partial send counts as a failure, but the records that did go out are not taken back.
void require_sent(std::size_t count, const platform::SendResult& r) {
    if (r.sent == count) return;
    throw InputError("SendInput " + std::to_string(count) + " olaydan " + std::to_string(r.sent) +
                     " tanesini gonderdi (hata " + std::to_string(r.error) + "). Bot yonetici mi?");
}

void check_range(const char* name, const Range& r) {
    // Written as a negated condition so that NaN, for which every comparison is false, is refused
    // along with negative and reversed ranges. Equal ends pass and give a fixed time.
    if (!(0 <= r.first && r.first <= r.second))
        throw ConfigError(std::string("input.") + name + "_min_s / _max_s hatali: " + format_real(r.first) + " > " +
                          format_real(r.second) + "?");
}

// No list stays no list, which is not the same as an empty one: for the allowed keys the first
// permits the whole key table and the second permits nothing. Names are stored in lower case, so
// "F1" and "f1" become one entry.
std::optional<std::set<std::string, std::less<>>> key_set(const std::optional<std::vector<std::string>>& names,
                                                          const char* setting) {
    if (!names) return std::nullopt;
    std::vector<std::string> unknown;
    std::set<std::string, std::less<>> out;
    for (const auto& n : *names) {
        const std::string lower = ascii_lower(n);
        // Unknown names are gathered in their original spelling, so that one error can list them
        // all.
        if (!key_table().contains(lower))
            unknown.push_back(n);
        else
            out.insert(lower);
    }
    if (!unknown.empty()) throw ConfigError(std::string(setting) + " icinde bilinmeyen tus: " + format_list(unknown));
    return out;
}

// An empty array gives an empty list rather than none, so an empty input.allowed_keys forbids
// every key that goes through vk().
std::vector<std::string> text_list(const Json& value, const char* key) {
    if (!value.is_array()) throw InvalidValueError(std::string(key) + " bir liste olmali: " + value.dump());
    std::vector<std::string> out;
    for (const auto& item : value) out.push_back(text_value(item));
    return out;
}

// The characters of a UTF-8 text, each as its own text; none when the text is
// not valid UTF-8 or a character is not a digit in any script.
std::optional<std::vector<std::string>> digit_chars(const std::string& text) {
    std::vector<std::string> out;
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    while (i < length) {
        const std::int32_t start = i;
        UChar32 c = 0;
        // Moves i past one whole character and makes c negative when the bytes are ill-formed, so
        // start and i then enclose exactly that character.
        U8_NEXT(s, i, length, c);
        if (c < 0) return std::nullopt;
        const auto type = u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE);
        // Passing here does not make a character typable: a superscript two has the digit type and
        // gets through, and type_digits() still has to find it in the key table. A fraction such
        // as one half is numeric but stops here.
        if (type != U_NT_DECIMAL && type != U_NT_DIGIT) return std::nullopt;
        out.emplace_back(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
    return out;
}

}  // namespace

// An input that went down and must come up in the game on every way out,
// also when the focus left the game meanwhile: the release goes to the game
// window itself too then. The up record is sent again on destruction unless
// release() got it out.
class GameInput::Held {
public:
    // Sends nothing itself. Create it straight after the down record has gone out, with the
    // matching up record; the input object must outlive it.
    Held(platform::Input& input, platform::WindowId game, platform::InputEvent up)
        : input_(input), game_(game), up_(up) {}
    ~Held() {
        if (!armed_) return;
        // An exception leaving a destructor would end the process, so everything is caught here
        // and the count of sent records is not examined.
        try {
            input_.release(game_, up_);
        } catch (...) {
            // Best effort on the way out; the error that brought us here wins.
        }
    }
    // A copy would send the same up record a second time.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    void release() {
        if (!armed_) return;
        // Disarmed only after the count is confirmed: if this throws, the destructor tries once
        // more. After a success, further calls and the destructor do nothing.
        require_sent(1, input_.release(game_, up_));
        armed_ = false;
    }

private:
    platform::Input& input_;
    platform::WindowId game_;
    platform::InputEvent up_;
    bool armed_ = true;
};

// ---------------------------------------------------------------- primitives

const std::map<std::string, int, std::less<>>& key_table() {
    // Built on the first call and kept for the life of the program, so references and iterators
    // into it stay valid.
    static const auto table = [] {
        // Keys the game has no use for; a name outside the list is refused.
        constexpr std::string_view never_sent[] = {"home", "end", "insert"};
        std::map<std::string, int, std::less<>> t;
        for (const auto& key : platform::all_keys())
            if (std::find(std::begin(never_sent), std::end(never_sent), key.name) == std::end(never_sent))
                t.emplace(key.name, key.vk);
        return t;
    }();
    return table;
}

platform::InputEvent mouse_event(bool up) { return platform::InputEvent::mouse(platform::MouseButton::left, up); }

// The scan code is looked up on each call. A zero result is refused before any record exists, and
// a code the platform's table does not know is sent as not extended.
platform::InputEvent key_event(platform::Input& input, int vk, bool up) {
    const auto code = static_cast<std::uint16_t>(vk);
    const std::uint16_t scan = input.scan_code(code);
    if (scan == 0)
        throw InputError("Tus kodu " + std::to_string(vk) +
                         " icin klavye duzeninde tarama kodu yok; tus gonderilmedi.");
    const auto key = platform::key_of_vk(code);
    return platform::InputEvent::key(code, scan, key && key->extended, up);
}

void send(platform::Input& input, std::span<const platform::InputEvent> events) {
    require_sent(events.size(), input.send(events));
}

// Since click() compares this with its aim, an unreadable cursor reads as (0, 0) and stops a click
// aimed anywhere else.
std::pair<int, int> cursor(platform::Input& input) {
    const auto p = input.cursor();
    if (!p) return {0, 0};
    return {p->x, p->y};
}

// A wait of 0.05 s sleeps for 0.048 s and spins through the rest, while one of 0.002 s spins
// throughout. Zero or negative seconds return at once. The kill switch is not consulted, so this
// suits short holds only.
double precise_sleep(Clock& clock, double seconds) {
    const double start = clock.now();
    const double end = start + seconds;
    if (seconds > 0.003) clock.sleep(seconds - 0.002);
    const bool real = is_real_time(clock);
    while (clock.now() < end) {
        // A test clock moves only when slept on.
        if (!real) clock.sleep(end - clock.now());
    }
    return clock.now() - start;
}

double ease(double t) {
    if (t < 0.5) return 2 * t * t;
    const double u = -2 * t + 2;
    return 1 - u * u / 2;
}

bool own_window_in_front(platform::Platform& os, Clock& clock) {
    try {
        auto fg = os.windows().foreground();
        // The wait applies only while there is no foreground window at all; another program's
        // window is judged at once. If the front is still empty at the end, is_own_window()
        // answers false.
        const double until = clock.now() + EMPTY_FRONT_WAIT_S;
        while (fg == 0 && clock.now() < until) {
            clock.sleep(EMPTY_FRONT_POLL_S);
            fg = os.windows().foreground();
        }
        return is_own_window(os, fg);
    } catch (const std::exception&) {
        return false;
    }
}

bool is_own_window(platform::Platform& os, platform::WindowId window) {
    if (window == 0) return false;
    try {
        const auto pid = os.windows().process_of(window);
        // Compares process ids, so any window of this program counts, whichever thread or class it
        // has.
        return pid && *pid == os.process().process_id();
    } catch (const std::exception&) {
        return false;
    }
}

// Goes by the dynamic type, so the exception must arrive by reference as it was caught; a copy
// sliced to std::exception would match neither type.
bool user_stop(const std::exception& e) {
    if (dynamic_cast<const MouseMoved*>(&e)) return true;
    if (const auto* lost = dynamic_cast<const FocusLost*>(&e)) return lost->by_user();
    return false;
}

// ---------------------------------------------------------------- game input

GameInput::GameInput(platform::Platform& os, platform::WindowId hwnd, KillSwitch& kill_switch, const InputSettings& s,
                     Clock& clock, std::optional<std::uint64_t> seed, double scale)
    : view_scale(scale), os_(os), hwnd_(hwnd), kill_switch_(kill_switch), clock_(clock) {
    // Without this awareness Windows may report and accept scaled coordinates on monitors with
    // display scaling, and every position computed here would be off.
    if (current_awareness(os.process()) != PER_MONITOR_V2)
        throw InputError("DPI v2 acik degil; koordinatlar kayar. enable_dpi_awareness() en basta cagrilmali.");
    check_range("delay", s.delay_s);
    check_range("move", s.move_s);
    check_range("hold", s.hold_s);
    jitter_px_ = s.jitter_px;
    delay_s_ = s.delay_s;
    move_s_ = s.move_s;
    hold_s_ = s.hold_s;
    move_step_s_ = s.move_step_s;
    foreground_timeout_s_ = s.foreground_timeout_s;
    foreground_poll_s_ = s.foreground_poll_s;
    allowed_keys_ = key_set(s.allowed_keys, "input.allowed_keys");
    hold_poll_s_ = s.hold_poll_s;
    // A missing list becomes an empty set, so no key is guarded by default, whereas a missing
    // allowed list permits every key. The value is always present because the argument always
    // holds a list.
    guarded_keys_ = key_set(s.guarded_keys ? s.guarded_keys : std::vector<std::string>{}, "input.guarded_keys").value();
    rng_.seed(seed ? *seed : std::random_device{}());
}

// Fills every field of InputSettings, so none of the struct's defaults remains in effect. The view
// scale is not among them: it stays 1.0 until the caller sets the public member.
std::unique_ptr<GameInput> GameInput::from_config(platform::Platform& os, const Config& cfg, platform::WindowId hwnd,
                                                  KillSwitch& kill_switch, Clock& clock,
                                                  std::optional<std::uint64_t> seed) {
    InputSettings s;
    s.jitter_px = static_cast<int>(int_value(cfg.get("input.click_jitter_px")));
    s.delay_s.first = real_value(cfg.get("input.delay_min_s"));
    s.delay_s.second = real_value(cfg.get("input.delay_max_s"));
    s.move_s.first = real_value(cfg.get("input.move_min_s"));
    s.move_s.second = real_value(cfg.get("input.move_max_s"));
    s.hold_s.first = real_value(cfg.get("input.hold_min_s"));
    s.hold_s.second = real_value(cfg.get("input.hold_max_s"));
    s.move_step_s = real_value(cfg.get("input.move_step_s"));
    s.foreground_timeout_s = real_value(cfg.get("input.foreground_timeout_s"));
    s.foreground_poll_s = real_value(cfg.get("input.foreground_poll_s"));
    s.allowed_keys = text_list(cfg.get("input.allowed_keys"), "input.allowed_keys");
    s.guarded_keys = text_list(cfg.get("input.guarded_keys"), "input.guarded_keys");
    s.hold_poll_s = real_value(cfg.get("input.hold_poll_s"));
    return std::make_unique<GameInput>(os, hwnd, kill_switch, s, clock, seed);
}

// The generator gives a fraction from 0 up to 1: with 0.5, the range 0.25 to 0.7 yields 0.475. A
// range of zero width still uses up a draw, which matters for seeded runs.
double GameInput::uniform(const Range& range) {
    return range.first + (range.second - range.first) * std::generate_canonical<double, 53>(rng_);
}

void GameInput::ensure_foreground() {
    auto& windows = os_.windows();
    if (windows.foreground() == hwnd_) return;
    // A closed game is no window to bring forward.
    require_game_window(os_, hwnd_);
    input_log().info("Oyun onde degil, one getiriliyor");
    // Windows restricts which process may take the foreground, and having produced the last input
    // is one way to qualify. The Alt tap provides that, so it must come before set_foreground().
    const platform::InputEvent alt[] = {key_event(os_.input(), VK_ALT, false), key_event(os_.input(), VK_ALT, true)};
    send(os_.input(), alt);
    windows.set_foreground(hwnd_);
    const double deadline = clock_.now() + foreground_timeout_s_;
    while (windows.foreground() != hwnd_) {
        if (clock_.now() >= deadline) {
            // The game may have closed during the wait, which deserves its own error rather than
            // the timeout's.
            require_game_window(os_, hwnd_);
            throw InputError("Oyun one getirilemedi; tus/tiklama baska pencereye gidebilirdi, islem yapilmadi.");
        }
        kill_switch_.sleep(foreground_poll_s_);
    }
}

bool GameInput::point_is_game(int sx, int sy) {
    auto& windows = os_.windows();
    // The window under the point can be a child of the game, so its top-level window is what gets
    // compared.
    return windows.root_of(windows.window_at({sx, sy})) == hwnd_;
}

void GameInput::human_pause(const std::optional<Range>& delay_s) {
    kill_switch_.sleep(uniform(delay_s.value_or(delay_s_)));
}

void GameInput::move_to(int sx, int sy, const std::optional<Range>& move_s) {
    const auto [x0, y0] = cursor(os_.input());
    const double duration = uniform(move_s.value_or(move_s_));
    int steps = 1;
    // A duration of 0.1 s with steps of 0.008 s gives 12 steps. The clamp keeps at least one step
    // and bounds the value before it becomes an int; a step time of zero or less means a single
    // jump.
    if (move_step_s_ > 0) steps = static_cast<int>(std::clamp(std::trunc(duration / move_step_s_), 1.0, 1e6));
    for (int i = 1; i <= steps; ++i) {
        kill_switch_.check();
        const double t = ease(static_cast<double>(i) / steps);
        // Each point is computed from the start of the path, so rounding does not add up. From 100
        // to 200 in four steps, the first eased value is 0.125 and the point 112.5 before
        // rounding.
        os_.input().set_cursor({static_cast<int>(round_half_even(x0 + (sx - x0) * t)),
                                static_cast<int>(round_half_even(y0 + (sy - y0) * t))});
        clock_.sleep(move_step_s_);
    }
    os_.input().set_cursor({sx, sy});
}

// If the release fails, its exception leaves from here before the front is judged, and the Held
// stays armed for its destructor.
void GameInput::require_front(const char* message, Held* held) {
    if (os_.windows().foreground() == hwnd_) return;
    // Up at once: the judgement below may wait for the front to settle.
    if (held) held->release();
    // When the game has closed, whatever came to the front (our panel, say)
    // is no sign of the user's hand.
    require_game_window(os_, hwnd_);
    throw FocusLost(message, own_window_in_front(os_, clock_));
}

void GameInput::hold_button(Held& button, int sx, int sy, double seconds) {
    // Counted steps, so that the hold ends whatever the clock's resolution.
    const double steps = std::ceil(seconds / BUTTON_WATCH_STEP_S);
    for (double i = 0; i < steps; ++i) {
        clock_.sleep(seconds / steps);
        // The pointer is looked at before the front, so when both changed, MouseMoved is what the
        // caller sees. On a normal end the button is still down and click() releases it.
        if (const auto at = cursor(os_.input()); at != std::make_pair(sx, sy)) {
            button.release();
            throw MouseMoved("Tiklarken fare hedeften kaydi (" + format_point(at.first, at.second) +
                             " != " + format_point(sx, sy) + "); fare tusu birakildi.");
        }
        require_front("Tiklarken oyun arkaya dustu; fare tusu birakildi.", &button);
    }
}

Rect GameInput::client_area() {
    if (window_) return window_->client();
    require_game_window(os_, hwnd_);
    return get_client_rect(os_, hwnd_);
}

std::pair<int, int> GameInput::click(double x, double y, const std::string& reason, bool jitter, const Pace& pace) {
    kill_switch_.check();
    ensure_foreground();
    const Rect client = client_area();
    const double k = view_scale;
    const int spread = jitter ? jitter_px_ : 0;
    // The distribution needs its lower bound first, so the absolute value keeps a negative jitter
    // setting valid.
    std::uniform_int_distribution<int> offset(-std::abs(spread), std::abs(spread));
    // Two separate statements fix which draw goes to which axis; as arguments of one call their
    // order would be unspecified and a seed might not repeat.
    const int jx = offset(rng_);
    const int jy = offset(rng_);
    // Clamped in image pixels after the jitter. With a client width of 800 and a scale of 1.5 the
    // image is 1200 wide, so 1199 plus a jitter of 3 comes back to 1199.
    const auto ix = static_cast<int>(std::min<std::int64_t>(std::max<std::int64_t>(round_half_even(x) + jx, 0),
                                                            round_half_even(client.width * k) - 1));
    const auto iy = static_cast<int>(std::min<std::int64_t>(std::max<std::int64_t>(round_half_even(y) + jy, 0),
                                                            round_half_even(client.height * k) - 1));
    // Dividing by the scale can land past the last client pixel: 1199 / 1.5 is about 799.33, which
    // the second limit brings down to 799.
    const auto [sx, sy] = image_to_screen(client, std::min<double>(ix / k, client.width - 1),
                                          std::min<double>(iy / k, client.height - 1));
    const std::string covered = "(" + std::to_string(sx) + "," + std::to_string(sy) +
                                ") noktasinda oyun gorunmuyor (ustunde baska pencere?); tiklanmadi.";
    // Checked before the pause and the path, so a covered point fails without moving the user's
    // cursor.
    if (!point_is_game(sx, sy)) throw InputError(covered);
    human_pause(pace.delay_s);
    move_to(sx, sy, pace.move_s);
    kill_switch_.check();
    const auto require_on_aim = [&] {
        if (cursor(os_.input()) == std::make_pair(sx, sy)) return;
        const auto again = cursor(os_.input());
        throw MouseMoved("Fare hedefte degil (" + format_point(again.first, again.second) +
                         " != " + format_point(sx, sy) + "); biri fareyi oynatti mi? Tiklanmadi.");
    };
    require_on_aim();
    require_front("Hareket sirasinda oyun arkaya dustu; tiklanmadi.");
    // A window may have opened over the point during the pause and the path,
    // or the game's window moved or changed size under it.
    if (!point_is_game(sx, sy)) throw InputError(covered);
    // Read directly rather than through client_area(), which may resize a placed window: this look
    // must only measure, or a change would be undone instead of noticed.
    if (const Rect now = get_client_rect(os_, hwnd_); now != client)
        throw InputError("Oyun penceresi tiklama sirasinda degisti (ic alan " + client.text() + " -> " + now.text() +
                         "); tiklanmadi.");
    // The checks above take round trips to the desktop, time enough for a
    // hand to take the pointer: the button goes down only where it was aimed.
    require_on_aim();
    const platform::InputEvent down = mouse_event(false);
    send(os_.input(), std::span(&down, 1));
    // Created only once the down record is out; if that send throws, there is nothing to release.
    Held button(os_.input(), hwnd_, mouse_event(true));
    hold_button(button, sx, sy, uniform(hold_s_));
    button.release();
    input_log().info("TIK (" + std::to_string(ix) + "," + std::to_string(iy) + ") -> ekran (" + std::to_string(sx) +
                     "," + std::to_string(sy) + ") | neden: " + reason);
    // The result is in image pixels, the caller's own coordinates, not in screen pixels.
    return {ix, iy};
}

int GameInput::vk(const std::string& key) const {
    const std::string lower = ascii_lower(key);
    const auto& table = key_table();
    const auto it = table.find(lower);
    if (it == table.end()) {
        std::string names;
        for (const auto& [name, code] : table) names += (names.empty() ? "" : ", ") + name;
        throw InputError("Bilinmeyen tus: '" + key + "'. Gecerli: " + names);
    }
    // press_guarded() does not pass through here, so a guarded key need not be on the allowed
    // list.
    if (allowed_keys_ && !allowed_keys_->contains(lower))
        throw InputError("'" + key + "' izinli tus listesinde yok (input.allowed_keys); basilmadi.");
    return it->second;
}

// The pause comes after the game is brought forward, and the stop and the front are checked again
// behind it, because either may have changed while waiting. Callers send their first record
// straight afterwards.
void GameInput::ready_for_key(const std::optional<Range>& delay_s) {
    kill_switch_.check();
    ensure_foreground();
    human_pause(delay_s);
    kill_switch_.check();
    require_front("Beklerken oyun arkaya dustu; tus basilmadi.");
}

// The returned time covers the hold alone, without the sends. The front is not watched during the
// hold, so callers check it just before.
double GameInput::tap(const std::pair<platform::InputEvent, platform::InputEvent>& key, const Range& hold) {
    send(os_.input(), std::span(&key.first, 1));
    Held held(os_.input(), hwnd_, key.second);
    const double took = precise_sleep(clock_, uniform(hold));
    held.release();
    return took;
}

void GameInput::press(const std::string& key, const std::string& reason, std::optional<Range> hold_s) {
    const Range range = hold_s.value_or(hold_s_);
    // A range given by the caller has not been through the constructor's check, so it is tested
    // here in the same NaN-proof form.
    if (!(0 <= range.first && range.first <= range.second))
        throw InputError("Basili tutma araligi hatali: " + format_real(range.first) + " > " +
                         format_real(range.second) + "?");
    const int code = vk(key);
    // Both records exist before the key goes down, so a missing scan code cannot leave it pressed
    // with no way to release it.
    const auto events = std::make_pair(key_event(os_.input(), code, false), key_event(os_.input(), code, true));
    ready_for_key(std::nullopt);
    const double held = tap(events, range);
    input_log().info(fmt::format("TUS '{}' ({:.1f} ms) | neden: {}", key, held * 1000, reason));
}

void GameInput::type_digits(const std::string& text, const std::string& reason, Range gap_s,
                            std::optional<Range> delay_s, int clear) {
    // Empty text is refused separately, because digit_chars() would return an empty list for it
    // and that would pass as valid.
    const auto chars = text.empty() ? std::nullopt : digit_chars(text);
    if (!chars) throw InputError("Sadece rakam yazilabilir: '" + text + "'");
    // The clearing keys must be allowed even when none is sent.
    const int del = vk("delete");
    const int back = vk("backspace");
    // Deletes remove what follows the caret and backspaces what precedes it, so the field can be
    // cleared wherever the caret stands. With clear = 2 and the text "15" the result is six taps:
    // two deletes, two backspaces, 1 and 5. A negative count adds none.
    std::vector<int> codes(static_cast<std::size_t>(std::max(clear, 0)), del);
    codes.insert(codes.end(), static_cast<std::size_t>(std::max(clear, 0)), back);
    for (const auto& c : *chars) codes.push_back(vk(c));
    std::vector<std::pair<platform::InputEvent, platform::InputEvent>> keys;
    // Every record is built before the first tap, so a key that is not allowed or has no scan code
    // stops the call before anything is typed.
    for (const int code : codes)
        keys.emplace_back(key_event(os_.input(), code, false), key_event(os_.input(), code, true));
    ready_for_key(delay_s);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // The first key already had its pause in ready_for_key(). An exception from the checks
        // between keys leaves the digits typed so far in the field.
        if (i > 0) {
            clock_.sleep(uniform(gap_s));
            kill_switch_.check();
            require_front("Yazarken oyun arkaya dustu; yazma yarida kesildi.");
        }
        tap(keys[i], hold_s_);
    }
    input_log().info("YAZ '" + text + "'" + (clear != 0 ? " (once " + std::to_string(clear) + " sil)" : std::string()) +
                     " | neden: " + reason);
}

bool GameInput::press_guarded(const std::string& key, const std::string& reason,
                              const std::function<bool()>& still_needed) {
    const std::string lower = ascii_lower(key);
    if (!guarded_keys_.contains(lower))
        throw InputError("'" + key + "' korumali tus listesinde yok (input.guarded_keys); basilmadi.");
    // The lookup cannot fail, since key_set() admitted only names found in this same table.
    const int code = key_table().at(lower);
    const auto events = std::make_pair(key_event(os_.input(), code, false), key_event(os_.input(), code, true));
    // No random pause, so that little time lies between the caller's decision and the key.
    ready_for_key(Range{0.0, 0.0});
    // Asked only after the game is in front, since bringing it there can take up to the foreground
    // timeout and the need may have passed. A false result means the guarded key was not sent.
    if (!still_needed()) {
        input_log().info("TUS '" + key + "' basilmadi: artik gerek yok | neden: " + reason);
        return false;
    }
    // The callback may have taken time of its own, so the stop and the front are checked once more
    // right before the tap.
    kill_switch_.check();
    require_front("Oyun arkaya dustu; korumali tus basilmadi.");
    tap(events, hold_s_);
    input_log().info("TUS '" + key + "' (korumali) | neden: " + reason);
    return true;
}

void GameInput::hold(const std::string& key, double seconds, const std::string& reason,
                     const std::function<void()>& on_poll, double poll_every_s) {
    const int code = vk(key);
    const platform::InputEvent down = key_event(os_.input(), code, false);
    const platform::InputEvent up = key_event(os_.input(), code, true);
    ready_for_key(std::nullopt);
    send(os_.input(), std::span(&down, 1));
    // Declared outside the block because the log line after the release still needs it.
    double start = 0;
    {
        Held held(os_.input(), hwnd_, up);
        start = clock_.now();
        double last_poll = start;
        // Checked once per round, so the hold can overrun by a poll interval or by a slow
        // callback. Zero or negative seconds still press the key and release it at once.
        while (clock_.now() - start < seconds) {
            kill_switch_.check();
            require_front("Tus basiliyken oyun arkaya dustu; birakildi.", &held);
            if (on_poll && clock_.now() - last_poll >= poll_every_s) {
                // Set before the callback runs, so the interval counts from one call's start to
                // the next. The first call comes no sooner than poll_every_s after the press, and
                // an exception from the callback still releases the key through the Held.
                last_poll = clock_.now();
                on_poll();
            }
            clock_.sleep(hold_poll_s_);
        }
        held.release();
    }
    input_log().info(fmt::format("BASILI TUT '{}' {:.2f} sn | neden: {}", key, clock_.now() - start, reason));
}

}  // namespace zelto::core
