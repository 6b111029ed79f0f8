/*
 * Picks a monitor and a window layout for the game, then moves and sizes the game's window until
 * its client area has exactly the layout's size. prepare_game_window runs the whole path: it finds
 * the window, lets select_display list the monitors and choose among them, refuses a layout that
 * is not ready, and only then has place_window touch the window. The choice itself, in
 * choose_display, works on plain records and asks the system nothing. No state is kept between
 * calls; settings come from Config, and failures to find, fit or place the window leave as
 * WindowError.
 */
#include "core/window.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "core/errors.hpp"
#include "core/format.hpp"
#include "core/i18n.hpp"
#include "core/logger.hpp"
#include "core/values.hpp"

namespace zelto::core {

namespace {

Logger& log() { return get_logger("window"); }

// Locale-independent lower case, as the title match and the settings use it.
std::string lower(const std::string& text) {
    std::string out;
    // The root locale keeps the result the same on every machine: under Turkish rules 'I' would
    // become a dotless i, and titles or settings would stop matching.
    icu::UnicodeString::fromUTF8(text).toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

std::string trimmed_lower(const Json& value) { return lower(trimmed(text_value(value))); }

int as_int(const Json& value) { return static_cast<int>(int_value(value)); }

// Halving that rounds toward minus infinity (-17 -> -9).
int floor_half(int d) { return d >= 0 ? d / 2 : -((-d + 1) / 2); }

// The tolerance of 0.01 absorbs floating-point noise: 1.0 counts as 100%, 1.25 does not.
bool off_100(double scale) { return std::fabs(scale - 1.0) > 0.01; }

bool is_small_forced(const Config& cfg) { return trimmed_lower(cfg.get("window.resolution")) == "small"; }

bool fits(const Monitor& m, const Layout& lay) {
    return m.fits(lay.client.width, lay.client.height, lay.title_offscreen);
}

void set_window_pos(platform::Platform& os, platform::WindowId hwnd, int x, int y, int w, int h) {
    try {
        os.windows().set_frame_rect(hwnd, x, y, w, h);
    } catch (const platform::OsError& e) {
        // The system error travels along as the current exception, so the cause stays available to
        // callers that only handle WindowError.
        throw WindowError(std::string("Pencere tasinamadi (") + e.what() + "). Bot yonetici olarak mi calisiyor?",
                          std::current_exception());
    }
}

}  // namespace

// ---------------------------------------------------------------- records

std::string Rect::text() const {
    return std::to_string(width) + "x" + std::to_string(height) + " @ (" + std::to_string(left) + "," +
           std::to_string(top) + ")";
}

std::ostream& operator<<(std::ostream& out, const Rect& r) { return out << r.text(); }

std::string Monitor::number() const {
    std::string digits;
    // Digits are collected from the whole name and joined, so "\\.\DISPLAY12" gives "12".
    for (char c : device)
        if (c >= '0' && c <= '9') digits += c;
    return digits.empty() ? "?" : digits;
}

std::string Monitor::label() const {
    const auto pct = round_half_even(scale * 100.0);
    std::string text = i18n::t("monitor.label", {{"n", number()}, {"w", rect.width}, {"h", rect.height}, {"pct", pct}});
    if (primary) text += i18n::t("monitor.primary");
    return text;
}

bool Monitor::fits(int client_w, int client_h, bool title_offscreen) const {
    // The frame allowance grows with the monitor's scale. A 1600x900 client needs a work area of
    // 1616x940 at 100%, and 1624x960 at 150%. This is an estimate made before the window is moved;
    // place_window measures the real frame.
    if (work.width < client_w + round_half_even(16.0 * scale)) return false;
    // With the title bar pushed off the screen only the client height has to fit.
    const std::int64_t room = title_offscreen ? 0 : round_half_even(40.0 * scale);
    return work.height >= client_h + room;
}

std::string Layout::label() const { return std::to_string(client.width) + "x" + std::to_string(client.height); }

// ---------------------------------------------------------------- display choice

std::pair<Layout, Layout> layouts(const Config& cfg) {
    // Both layouts share this reference size. In the normal layout it equals the client size, so
    // its scale() is 1; the small layout has its own client size and a scale that makes up the
    // difference.
    const Size eye{as_int(cfg.get("window.client_width")), as_int(cfg.get("window.client_height"))};
    const Json& small_client = cfg.get("window.small.client");
    // Checked before indexing, since the entries 0 and 1 are read below.
    if (!small_client.is_array() || small_client.size() != 2)
        throw InvalidValueError("window.small.client iki sayi olmali: " + small_client.dump());
    Layout normal{"normal", eye, eye, false, "900", true};
    Layout small{"small",
                 {as_int(small_client[0]), as_int(small_client[1])},
                 eye,
                 false,
                 text_value(cfg.get("window.small.ocr_profile")),
                 truthy(cfg.get("window.small.ready"))};
    return {normal, small};
}

std::vector<Monitor> list_monitors(platform::Platform& os) {
    std::vector<Monitor> monitors;
    for (const auto& info : os.monitors().list())
        monitors.push_back(
            Monitor{info.device, Rect::from_box(info.area), Rect::from_box(info.work), info.primary, info.scale});
    auto display_number = [](const Monitor& m) {
        // At most nine digits reach stoi, and 999999999 still fits an int, so the conversion
        // cannot throw.
        const std::string n = m.number();
        if (n == "?" || n.size() > 9) return 999;
        return std::stoi(n);
    };
    // Numbers are compared as integers, which puts DISPLAY2 before DISPLAY10; a plain string order
    // would swap them. This order also settles ties later in choose_display.
    std::stable_sort(monitors.begin(), monitors.end(), [&](const Monitor& a, const Monitor& b) {
        const int na = display_number(a), nb = display_number(b);
        if (na != nb) return na < nb;
        return a.device < b.device;
    });
    return monitors;
}

std::optional<Monitor> window_monitor(platform::Platform& os, platform::WindowId hwnd,
                                      const std::vector<Monitor>& monitors) {
    const auto device = os.monitors().monitor_of(hwnd);
    if (!device) return std::nullopt;
    for (const auto& m : monitors)
        if (m.device == *device) return m;
    return std::nullopt;
}

// A configured monitor is tried first, and the automatic choice follows when the setting is "auto"
// or names a monitor that is not connected. In both cases the normal layout is preferred to the
// small one, unless the settings force small.
std::pair<Monitor, Layout> choose_display(const Config& cfg, const std::vector<Monitor>& monitors,
                                          const std::optional<Monitor>& current) {
    const auto [normal, small] = layouts(cfg);
    const bool force_small = is_small_forced(cfg);
    std::vector<Layout> options;
    // When small is forced the normal layout is never a candidate, even on a monitor with room for
    // it.
    if (!force_small) options.push_back(normal);
    options.push_back(small);
    const std::string need = "Oyun penceresi en az " + small.label() +
                             " (kucuk ekran modu) bir ekran istiyor (Windows olcegi yuksekse gorev cubugu da yer "
                             "kaplar).";

    const std::string choice = trimmed(text_value(cfg.get("window.monitor")));
    if (lower(choice) != "auto") {
        const std::string wanted = lower(choice);
        const Monitor* chosen = nullptr;
        for (const auto& m : monitors)
            if (lower(m.device) == wanted) {
                chosen = &m;
                break;
            }
        if (!chosen) {
            log().warning("Secili monitor '" + choice + "' bulunamadi (takili degil mi?); otomatik secime geciliyor");
        } else {
            // A monitor the user picked is never swapped for another one: if no layout fits it,
            // the call throws instead of going on to the automatic choice.
            for (const auto& lay : options)
                if (fits(*chosen, lay)) return {*chosen, lay};
            throw WindowError("Secili monitor (" + chosen->label() + ") cok kucuk. " + need);
        }
    }

    // Layouts form the outer loop, so the normal layout on another monitor beats the small layout
    // on the current one. With a 1600x900 normal client, a game on a 1366x768 screen moves to a
    // 2560x1440 one beside it.
    for (const auto& lay : options) {
        // Staying on the game's present monitor wins over scale and primary status, which only
        // rank the others.
        if (current && fits(*current, lay)) return {*current, lay};
        std::vector<const Monitor*> fitting;
        for (const auto& m : monitors)
            if (fits(m, lay)) fitting.push_back(&m);
        // false sorts before true, so monitors at 100% come first and the primary one leads within
        // each group: a secondary screen at 100% beats a primary one at 150%. Equal monitors keep
        // their display-number order because the sort is stable.
        std::stable_sort(fitting.begin(), fitting.end(), [](const Monitor* a, const Monitor* b) {
            return std::make_pair(off_100(a->scale), !a->primary) < std::make_pair(off_100(b->scale), !b->primary);
        });
        if (!fitting.empty()) return {*fitting.front(), lay};
    }
    throw WindowError("Hicbir monitore sigmiyor. " + need);
}

std::pair<Monitor, Layout> select_display(platform::Platform& os, const Config& cfg, platform::WindowId hwnd) {
    const auto monitors = list_monitors(os);
    const auto current = window_monitor(os, hwnd, monitors);
    auto [chosen, lay] = choose_display(cfg, monitors, current);
    std::string how;
    if (trimmed_lower(cfg.get("window.monitor")) != "auto")
        how = "secili";
    else if (current && chosen == *current)
        how = "otomatik: oyunun bulundugu ekran";
    else
        how = "otomatik: oyunun ekrani kucuk";
    log().info("Monitor (" + how + "): " + chosen.label());
    if (lay.name == "small")
        log().info("Kucuk ekran modu: oyun " + lay.label() + ", goz " + std::to_string(lay.eye.width) + "x" +
                   std::to_string(lay.eye.height));
    if (off_100(chosen.scale))
        log().warning(chosen.label() +
                      ": Windows olcegi %100 degil. Bot %100 olcekte hazirlandi; tanima sorun cikarirsa bu "
                      "monitorun olcegini %100 yap ya da baska monitor sec.");
    return {chosen, lay};
}

Monitor select_monitor(platform::Platform& os, const Config& cfg, platform::WindowId hwnd) {
    // Runs the full choice, log lines included, and drops the layout.
    return select_display(os, cfg, hwnd).first;
}

// ---------------------------------------------------------------- the game window

platform::WindowId find_game_window(platform::Platform& os, const std::string& title_contains,
                                    const std::string& class_name) {
    const std::string wanted = lower(title_contains);
    auto& windows = os.windows();
    std::vector<platform::WindowId> found;
    for (const auto w : windows.top_level()) {
        if (!windows.is_visible(w)) continue;
        if (lower(windows.title(w)).find(wanted) == std::string::npos) continue;
        if (windows.class_name(w) != class_name) continue;
        found.push_back(w);
    }
    if (found.empty())
        throw WindowError("Oyun penceresi bulunamadi (baslik '" + title_contains + "', sinif '" + class_name +
                          "'). Oyun acik mi?");
    // Several matches are refused rather than guessed at, since the wrong window would be moved
    // and resized; the handles are listed in the message.
    if (found.size() > 1) {
        std::string list = "[";
        for (std::size_t i = 0; i < found.size(); ++i) list += (i ? ", " : "") + std::to_string(found[i]);
        throw WindowError(std::to_string(found.size()) + " oyun penceresi bulundu, tek olmali: " + list + "]");
    }
    return found.front();
}

Rect get_client_rect(platform::Platform& os, platform::WindowId hwnd) {
    return Rect::from_box(os.windows().client_rect(hwnd));
}

std::vector<std::pair<int, int>> covered_points(platform::Platform& os, platform::WindowId hwnd,
                                                const Rect& client) {
    // right() and bottom() lie one past the last pixel, hence the extra -1. For a client at left
    // 160 and 1600 wide, the outer probes sit at x 162 and 1757, each two pixels in from columns
    // 160 and 1759.
    const std::pair<int, int> probes[] = {
        {client.left + client.width / 2, client.top + client.height / 2},
        {client.left + 2, client.top + 2},
        {client.right() - 1 - 2, client.top + 2},
        {client.left + 2, client.bottom() - 1 - 2},
        {client.right() - 1 - 2, client.bottom() - 1 - 2},
    };
    std::vector<std::pair<int, int>> covered;
    auto& windows = os.windows();
    // The window at a point may be a child of the game, so its root is compared; otherwise the
    // game's own controls would count as covering it.
    for (const auto& [x, y] : probes)
        if (windows.root_of(windows.window_at({x, y})) != hwnd) covered.emplace_back(x, y);
    return covered;
}

// Each attempt measures the frame, asks for an outer size that should give the wanted client,
// waits, and reads back what the game accepted. A refused move throws at once; only a wrong size
// leads to another attempt.
Rect place_window(platform::Platform& os, Clock& clock, platform::WindowId hwnd, const Monitor& monitor,
                  int client_w, int client_h, int offset_x, int offset_y, double settle_s, int attempts,
                  bool title_offscreen) {
    auto& windows = os.windows();
    // A minimized or maximized window must return to its normal state first, because the frame
    // thickness is worked out below from its present outer and client sizes.
    if (windows.is_minimized(hwnd) || windows.show_state(hwnd) == platform::ShowState::maximized) {
        log().info("Pencere simge durumunda/buyutulmus, normal boyuta getiriliyor");
        windows.restore(hwnd);
        clock.sleep(settle_s);
    }
    const Rect& work = monitor.work;
    Rect client = get_client_rect(os, hwnd);
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        const platform::Box outer = windows.frame_rect(hwnd);
        // Measured anew on each attempt, as the frame can change when the window lands on a
        // monitor with another scale. An outer width of 1616 around a 1600 client gives a border
        // of 16.
        const int border_w = outer.width() - client.width;
        const int border_h = outer.height() - client.height;
        const int outer_w = client_w + border_w;
        const int outer_h = client_h + border_h;
        // On a work area 1920 wide starting at 0, an outer width of 1616 gives x = 152 before the
        // offset.
        const int x = work.left + floor_half(work.width - outer_w) + offset_x;
        // With the title off screen, the window is raised by the height above its client, so the
        // client starts at the top of the work area and offset_y has no effect. Otherwise y is
        // centred but never above the work area, which keeps the title bar reachable when the
        // window is taller than the space or the offset is negative.
        const int y = title_offscreen ? work.top - (client.top - outer.top)
                                      : std::max(work.top, work.top + floor_half(work.height - outer_h) + offset_y);
        set_window_pos(os, hwnd, x, y, outer_w, outer_h);
        clock.sleep(settle_s);
        client = get_client_rect(os, hwnd);
        log().info("Yerlestirme denemesi " + std::to_string(attempt) + "/" + std::to_string(attempts) +
                   ": ic alan " + client.text());
        if (client.width != client_w || client.height != client_h) continue;
        // The game may resize itself a moment after accepting a size, so the size has to hold
        // through a second wait before it counts.
        clock.sleep(settle_s);
        const Rect again = get_client_rect(os, hwnd);
        if (again.width != client_w || again.height != client_h) {
            log().info("Oyun pencereyi sonradan degistirdi: " + client.text() + " -> " + again.text());
            // The next attempt derives the border from this value, so it must match the window as
            // it is now.
            client = again;
            continue;
        }
        client = again;
        // Tested against the whole monitor, not the work area, so a client reaching under the
        // taskbar is accepted. A client of the right size that crosses the monitor's edge fails
        // without another attempt.
        if (monitor.rect.contains(client)) return client;
        throw WindowError("Ic alan " + client.text() + " hedef monitorun " + monitor.rect.text() + " disina tasiyor.");
    }
    // Also reached when attempts is zero or less, in which case the window was never resized.
    throw WindowError("Oyun istenen boyutu kabul etmedi: istenen " + std::to_string(client_w) + "x" +
                      std::to_string(client_h) + ", olan " + std::to_string(client.width) + "x" +
                      std::to_string(client.height) + " (" + std::to_string(attempts) + " deneme).");
}

GameWindow prepare_game_window(platform::Platform& os, const Config& cfg, Clock& clock) {
    const platform::WindowId hwnd = find_game_window(os, text_value(cfg.get("window.title_contains")),
                                                     text_value(cfg.get("window.class_name")));
    log().info("Oyun penceresi bulundu: hwnd=" + std::to_string(hwnd) + ", simdiki ic alan " +
               get_client_rect(os, hwnd).text());
    const auto [monitor, layout] = select_display(os, cfg, hwnd);
    log().info("Hedef monitor: " + monitor.label() + " (" + monitor.device + ") " + monitor.rect.text());
    const bool forced = is_small_forced(cfg);
    // Checked before the window is moved, so a refusal leaves it where it was. Only the small
    // layout can be unready, as layouts() marks the normal one ready; forcing small in the
    // settings turns the error into a warning.
    if (!layout.ready) {
        if (!forced)
            throw WindowError("Bu ekranda oyun " + layout.label() +
                              " calismali (kucuk ekran modu) ama bu mod henuz hazir degil: konum okuma " +
                              layout.label() + "'de guvenilir degil. 1920x1080 ya da daha buyuk bir monitor kullan.");
        log().warning("Kucuk ekran modu hazir degil ama config window.resolution = small (TEST): devam ediliyor");
    }
    const int offset_x = as_int(cfg.get("window.offset_x"));
    const int offset_y = as_int(cfg.get("window.offset_y"));
    const double settle_s = real_value(cfg.get("window.settle_s"));
    const int attempts = as_int(cfg.get("window.resize_attempts"));
    const Rect client = place_window(os, clock, hwnd, monitor, layout.client.width, layout.client.height, offset_x,
                                     offset_y, settle_s, attempts, layout.title_offscreen);
    log().info("Oyun hazir: ic alan " + client.text() + " (" +
               (layout.name == "small" ? "kucuk ekran modu" : "normal") + ")");
    return GameWindow{hwnd, monitor, client, layout};
}

}  // namespace zelto::core
