/*
 * Finds the one window that matches the configured title and class, picks a display for it, and
 * moves and sizes it until its client area has the size the layout asks for. prepare_game_window
 * runs those steps in order and returns a snapshot that a PlacedWindow can hold during a run.
 * PlacedWindow::client reads the live area on each call and goes back through place_window, with
 * the same monitor and settings, when the size has drifted. Sizes are set on the outer frame but
 * judged on the client area, so place_window measures the border between the two anew in each
 * attempt.
 */
#include "core/game_window.hpp"

#include <algorithm>
#include <cmath>

#include "base/errors.hpp"
#include "base/format.hpp"
#include "core/logger.hpp"
#include "core/loggers.hpp"
#include "core/values.hpp"

namespace zelto::core {

namespace {

// Halving that rounds toward minus infinity (-17 -> -9).
int floor_half(int d) { return d >= 0 ? d / 2 : -((-d + 1) / 2); }

void set_window_pos(platform::Platform& os, platform::WindowId hwnd, int x, int y, int w, int h) {
    try {
        os.windows().set_frame_rect(hwnd, x, y, w, h);
    } catch (const platform::OsError& e) {
        // current_exception() has to be taken inside this handler; it hands the OS error on with
        // the WindowError, so the cause is not lost.
        throw WindowError(std::string("Pencere tasinamadi (") + e.what() + "). Bot yonetici olarak mi calisiyor?",
                          std::current_exception());
    }
}
}  // namespace

// ---------------------------------------------------------------- the game window

platform::WindowId find_game_window(platform::Platform& os, const std::string& title_contains,
                                    const std::string& class_name) {
    // Both titles are lowered before the search, while the class name below must match exactly. An
    // empty title_contains is found in every title and leaves the choice to the class.
    const std::string wanted = lower_text(title_contains);
    auto& windows = os.windows();
    std::vector<platform::WindowId> found;
    for (const auto w : windows.top_level()) {
        if (!windows.is_visible(w)) continue;
        if (lower_text(windows.title(w)).find(wanted) == std::string::npos) continue;
        if (windows.class_name(w) != class_name) continue;
        found.push_back(w);
    }
    if (found.empty())
        throw WindowError("Oyun penceresi bulunamadi (baslik '" + title_contains + "', sinif '" + class_name +
                          "'). Oyun acik mi?");
    // Several matches are refused rather than guessed at, because everything later acts on this
    // one handle. Ids 17 and 42 are listed as "[17, 42]".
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

std::vector<std::pair<int, int>> covered_points(platform::Platform& os, platform::WindowId hwnd, const Rect& client) {
    // right() and bottom() lie one past the last pixel, hence the extra -1: with left 100 and
    // width 1280 the probes are at x 102 and 1377, each 2 pixels inside.
    const std::pair<int, int> probes[] = {
        {client.left + client.width / 2, client.top + client.height / 2},
        {client.left + 2, client.top + 2},
        {client.right() - 1 - 2, client.top + 2},
        {client.left + 2, client.bottom() - 1 - 2},
        {client.right() - 1 - 2, client.bottom() - 1 - 2},
    };
    std::vector<std::pair<int, int>> covered;
    auto& windows = os.windows();
    // The hit may be a child window of the game, so its root is compared, not the window itself.
    for (const auto& [x, y] : probes)
        if (windows.root_of(windows.window_at({x, y})) != hwnd) covered.emplace_back(x, y);
    return covered;
}

Rect place_window(platform::Platform& os, Clock& clock, platform::WindowId hwnd, const Monitor& monitor, int client_w,
                  int client_h, int offset_x, int offset_y, double settle_s, int attempts, bool title_offscreen) {
    auto& windows = os.windows();
    // A minimized or maximized window is brought back to normal first, and given time to settle,
    // so that the frame and client sizes read below belong to the normal state.
    if (windows.is_minimized(hwnd) || windows.show_state(hwnd) == platform::ShowState::maximized) {
        window_log().info("Pencere simge durumunda/buyutulmus, normal boyuta getiriliyor");
        windows.restore(hwnd);
        clock.sleep(settle_s);
    }
    const Rect& work = monitor.work;
    Rect client = get_client_rect(os, hwnd);
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        const Box outer = windows.frame_rect(hwnd);
        // The border is what the frame adds around the client area: a frame of 816x639 around
        // 800x600 gives 16 and 39, so a wanted client of 1280x720 needs a frame of 1296x759. This
        // relies on client being the latest reading when the frame is read.
        const int border_w = outer.width() - client.width;
        const int border_h = outer.height() - client.height;
        const int outer_w = client_w + border_w;
        const int outer_h = client_h + border_h;
        // With a work area 1920 wide starting at 0 and a frame of 1296, x is 624 / 2 = 312 plus
        // the offset.
        const int x = work.left + floor_half(work.width - outer_w) + offset_x;
        // With the title offscreen, the frame moves up by the height above the client area, so the
        // client starts at the top of the work area and offset_y plays no part. Otherwise the top
        // is clamped: a frame of 1119 in a work height of 1040 would start at -40, and max() keeps
        // the title bar reachable.
        const int y = title_offscreen ? work.top - (client.top - outer.top)
                                      : std::max(work.top, work.top + floor_half(work.height - outer_h) + offset_y);
        set_window_pos(os, hwnd, x, y, outer_w, outer_h);
        clock.sleep(settle_s);
        // The game may answer the request with a size of its own, so the result is read back
        // instead of assumed.
        client = get_client_rect(os, hwnd);
        window_log().info("Yerlestirme denemesi " + std::to_string(attempt) + "/" + std::to_string(attempts) +
                          ": ic alan " + client.text());
        if (client.width != client_w || client.height != client_h) continue;
        // The right size must still hold after a second pause, since the game can resize its
        // window shortly after accepting. A success therefore takes at least two settle periods, 1
        // second at the default 0.5.
        clock.sleep(settle_s);
        const Rect again = get_client_rect(os, hwnd);
        if (again.width != client_w || again.height != client_h) {
            window_log().info("Oyun pencereyi sonradan degistirdi: " + client.text() + " -> " + again.text());
            // The next attempt computes its border from this newer size.
            client = again;
            continue;
        }
        client = again;
        // Checked against the whole monitor, not its work area. A size that held but lies partly
        // outside ends the call at once, without using up the remaining attempts; a large offset
        // can cause this.
        if (monitor.rect.contains(client)) return client;
        throw WindowError("Ic alan " + client.text() + " hedef monitorun " + monitor.rect.text() + " disina tasiyor.");
    }
    // Reached when no attempt kept the wanted size, or at once when attempts is below 1; the
    // message gives the last size seen.
    throw WindowError("Oyun istenen boyutu kabul etmedi: istenen " + std::to_string(client_w) + "x" +
                      std::to_string(client_h) + ", olan " + std::to_string(client.width) + "x" +
                      std::to_string(client.height) + " (" + std::to_string(attempts) + " deneme).");
}

Placement Placement::from_config(const Config& cfg) {
    Placement p;
    p.offset_x = whole_int(cfg.get("window.offset_x"));
    p.offset_y = whole_int(cfg.get("window.offset_y"));
    p.settle_s = real_value(cfg.get("window.settle_s"));
    p.attempts = whole_int(cfg.get("window.resize_attempts"));
    return p;
}

GameWindow prepare_game_window(platform::Platform& os, const Config& cfg, Clock& clock) {
    const platform::WindowId hwnd =
        find_game_window(os, text_value(cfg.get("window.title_contains")), text_value(cfg.get("window.class_name")));
    window_log().info("Oyun penceresi bulundu: hwnd=" + std::to_string(hwnd) + ", simdiki ic alan " +
                      get_client_rect(os, hwnd).text());
    const auto [monitor, layout] = select_display(os, cfg, hwnd);
    window_log().info("Hedef monitor: " + monitor.label() + " (" + monitor.device + ") " + monitor.rect.text());
    const bool forced = small_layout_forced(cfg);
    // Decided before the window is touched, so a refused layout leaves it where it was. Forcing
    // the small layout turns the refusal into a warning.
    if (!layout.ready) {
        if (!forced)
            throw WindowError("Bu ekranda oyun " + layout.label() +
                              " calismali (kucuk ekran modu) ama bu mod henuz hazir degil: konum okuma " +
                              layout.label() + "'de guvenilir degil. 1920x1080 ya da daha buyuk bir monitor kullan.");
        window_log().warning(
            "Kucuk ekran modu hazir degil ama config window.resolution = small (TEST): devam ediliyor");
    }
    const Placement p = Placement::from_config(cfg);
    const Rect client = place_window(os, clock, hwnd, monitor, layout.client.width, layout.client.height, p.offset_x,
                                     p.offset_y, p.settle_s, p.attempts, layout.title_offscreen);
    window_log().info("Oyun hazir: ic alan " + client.text() + " (" +
                      (layout.name == "small" ? "kucuk ekran modu" : "normal") + ")");
    // client is the area place_window confirmed; it is not updated when the window moves later.
    return GameWindow{hwnd, monitor, client, layout};
}

// ---------------------------------------------------------------- during a run

std::string window_gone_text(platform::WindowId hwnd) {
    return "Oyun penceresi bulunamadi: calisirken kapandi (hwnd=" + std::to_string(hwnd) + "). Oyun acik mi?";
}

void require_game_window(platform::Platform& os, platform::WindowId hwnd) {
    if (!os.windows().exists(hwnd)) throw WindowError(window_gone_text(hwnd));
}

// os and clock are kept as references and must outlive this object. The game snapshot and the
// placement are constant, so each repair aims at the same target.
PlacedWindow::PlacedWindow(platform::Platform& os, Clock& clock, GameWindow game, Placement placement)
    : os_(os), clock_(clock), game_(std::move(game)), placement_(placement) {}

Rect PlacedWindow::client() {
    require_game_window(os_, game_.hwnd);
    const Rect now = get_client_rect(os_, game_.hwnd);
    const Size& wanted = game_.layout.client;
    // Only the size is compared. A window that was moved but kept its size is left there, and its
    // new position is returned.
    if (now.width == wanted.width && now.height == wanted.height) return now;
    // The frames are scaled and the clicks mapped for the placed size; any
    // other size would put both out of step with the game's own layout.
    window_log().warning("Oyun penceresinin boyutu degisti (ic alan " + now.text() + "); yerlestirilen " +
                         std::to_string(wanted.width) + "x" + std::to_string(wanted.height) +
                         " boyutuna geri getiriliyor");
    // This blocks the caller through the settle pauses, and throws WindowError when the size
    // cannot be won back.
    return place_window(os_, clock_, game_.hwnd, game_.monitor, wanted.width, wanted.height, placement_.offset_x,
                        placement_.offset_y, placement_.settle_s, placement_.attempts, game_.layout.title_offscreen);
}

}  // namespace zelto::core
