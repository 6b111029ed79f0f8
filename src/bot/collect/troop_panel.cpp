/*
 * Takes a node from its first click to a march on its way, or backs out at a chosen stage for the
 * probes. Control runs from the node box through the troop panel to the new-troops window, and
 * each step checks that the expected screen arrived before the next click. PanelOutcome carries
 * the panel's screen and the last pixel clicked, because leaving the panel means clicking that
 * pixel again. Button positions come from the screen recognised in the step before, so the steps
 * must run in this order. A layout that does not fit raises CollectError instead of a click.
 */
#include "bot/collect/troop_panel.hpp"

#include <cmath>
#include <cstdlib>

#include "base/errors.hpp"
#include "base/format.hpp"

namespace zelto::bot {

namespace {

constexpr const char* TROOPS_OUT_LINE = "Kitalar 5/5: gonderilemez, panelden cikiliyor";
constexpr const char* EXIT_REASON = "panelden cik: fare oldugu yere";
constexpr const char* NO_NEW_TROOPS = "'Yeni Kitalar' butonu yok (kitalar 5/5 dolu olabilir)";
constexpr const char* MOUSE_ON_NEW_TROOPS = "Fare zaten 'Yeni Kitalar' ustunde; beklenmeyen durum";
constexpr const char* NEW_TROOPS_REASON = "Yeni Kitalar";
constexpr const char* MARCH_MISSING = "INTIKAL ET butonu ya da pencere basligi bulunamadi";
constexpr const char* MARCH_REASON = "INTIKAL ET (kita gonderiliyor)";
constexpr const char* SENT_LINE = "Kita gonderildi, haritaya donuldu";
constexpr const char* X_MISSING = "Pencerenin X butonu ya da basligi bulunamadi";
constexpr const char* X_REASON = "Yeni Kitalar penceresini kapat (X)";
// How far the march button may sit beside the title, and the X from the title's end.
constexpr int MARCH_SPAN_PX = 120;
// These limits are compared with pixel positions of matches in the frame, so they depend on the
// scale at which the screen is recognised.
constexpr int X_LEFT_PX = 20;
constexpr int X_TOP_PX = 40;

std::string xy_text(const std::optional<MapPos>& xy) {
    return format_optional(xy, [](MapPos p) { return format_point(p.x, p.y); });
}
std::string full_line(const std::string& name, const std::optional<MapPos>& xy) {
    return "Node dolu (" + name + ", konum " + xy_text(xy) + "), TOPLA yok: kutu kapatiliyor";
}
std::string topla_reason(const std::optional<MapPos>& xy) { return "TOPLA (node " + xy_text(xy) + ")"; }
std::string no_panel_error(const std::string& name) { return "TOPLA sonrasi kita paneli gelmedi, ekran: " + name; }
std::string panel_line(const std::string& name) {
    return "Kita paneli: " + name + " (" + (name == "kita_paneli" ? "bos kita var" : "5/5, bos kita yok") + ")";
}
std::string danger_error(std::string_view button) {
    return "Fare '" + std::string(button) + "' butonunun ustunde; panelden cikmak icin tiklanmadi";
}
std::string popup_line(const std::string& name) { return "Cikis tiklamasi haritada " + name + " acti, kapatiliyor"; }
std::string exit_error(const std::string& name) { return "Panelden cikilamadi, ekran: " + name; }
std::string window_error(const std::string& name) { return "'Yeni Kitalar' penceresi acilmadi, ekran: " + name; }
std::string march_outside(const vision::Match& b) {
    return "INTIKAL ET (" + std::to_string(b.x) + "," + std::to_string(b.y) + ") pencerenin icinde degil; basilmadi";
}
std::string not_back_error(const std::string& name) { return "Gonderim sonrasi haritaya donulmedi, ekran: " + name; }
std::string x_misaligned(const vision::Match& x) {
    return "X (" + std::to_string(x.x) + "," + std::to_string(x.y) + ") baslikla ayni hizada degil; basilmadi";
}
std::string closed_but(const std::string& name) { return "Pencere kapandi ama ekran: " + name; }
std::string left_panel_line(const std::string& name) { return "Acik kalan kita paneli kapatiliyor (" + name + ")"; }
constexpr const char* LEFT_WINDOW_LINE = "Acik kalan 'Yeni Kitalar' penceresi kapatiliyor";
std::string panel_esc_line(std::string_view why) { return std::string(why) + "; panel Esc ile kapatiliyor"; }
constexpr const char* MOUSE_UNKNOWN = "Farenin yeri bilinmiyor";
constexpr const char* PANEL_ESC_REASON = "acik kalan kita panelini kapat";
std::string window_line(bool march) {
    return std::string("Yeni Kitalar penceresi acildi (INTIKAL ET ") + (march ? "gorunuyor" : "YOK") + ")";
}

// The first dangerous panel button under the point, or none.
std::optional<std::string_view> danger_under(Pixel point, const vision::Screen& panel) {
    // Names that were not matched on this panel are skipped, so only buttons recognised on the
    // screen passed in can block a click.
    for (std::string_view danger : PANEL_DANGER) {
        const vision::Match* button = match_of(panel.buttons, danger);
        if (button && inside(point, *button)) return danger;
    }
    return std::nullopt;
}

// Returns the pixel really hit, not the centre; open_panel keeps it as the place where the mouse
// now rests.
Pixel click_center(BotContext& ctx, const vision::Match& m, const std::string& reason) {
    const cv::Point c = m.center();
    return ctx.input->click(c.x, c.y, reason, true);
}

}  // namespace

// SENT is returned only after send_troops has seen the map again; a failure on the way leaves as
// an exception, possibly with a panel or window still open.
Collected TroopPanel::collect_node(const vision::Blob& node) {
    const PanelOutcome panel = open_panel(node);
    if (auto early = stop_early(panel)) return *early;
    send_troops(open_troops(panel.screen, panel.point));
    return {std::string(SENT), panel.xy};
}

// An empty result means the panel is open and the caller may go on. With a result the overlay is
// already gone: open_panel closed the full node's box, and the panel without free troops is left
// here.
std::optional<Collected> TroopPanel::stop_early(const PanelOutcome& panel) {
    if (panel.name == FULL) return Collected{std::string(FULL), panel.xy};
    if (panel.name == TROOPS_OUT) {
        collect_log().info(TROOPS_OUT_LINE);
        exit_panel(panel.point, panel.screen);
        return Collected{std::string(TROOPS_OUT), panel.xy};
    }
    return std::nullopt;
}

// The position is read before TOPLA is clicked, from the box that the click replaces.
PanelOutcome TroopPanel::open_panel(const vision::Blob& node) {
    BotContext& ctx = wait_.ctx();
    const OpenedNode box = opener_.open_node(node);
    const auto xy = box_position(ctx, box.screen, box.frame);
    const vision::Match* topla = match_of(box.screen.buttons, "topla");
    // A node box without a recognised TOPLA is treated like a full node, since there is nothing to
    // click.
    if (box.screen.name != "node_kutusu" || !topla) {
        collect_log().info(full_line(box.screen.name, xy));
        opener_.close_by_reclick(box.clicked, "dolu node kutusu");
        // Here `screen` and `point` belong to the box just closed, not to a panel, so callers must
        // check the name before using them.
        return {std::string(FULL), xy, box.screen, box.clicked};
    }
    const Pixel point = click_center(ctx, *topla, topla_reason(xy));
    const Look panel = wait_.wait_for(Names(PANEL_SCREENS.begin(), PANEL_SCREENS.end()));
    if (!vision::holds(PANEL_SCREENS, panel.screen.name)) throw CollectError(no_panel_error(panel.screen.name));
    collect_log().info(panel_line(panel.screen.name));
    return {panel.screen.name, xy, panel.screen, point};
}

// The panel is left by clicking where the mouse already is. `point` must be that place and `panel`
// the screen now shown, because the danger test compares the two.
void TroopPanel::exit_panel(Pixel point, const vision::Screen& panel) {
    if (const auto danger = danger_under(point, panel)) throw CollectError(danger_error(*danger));
    // No jitter here: the click has to hit exactly the pixel that was just tested against the
    // dangerous buttons.
    wait_.ctx().input->click(point.first, point.second, EXIT_REASON, false);
    // The click can also open a box on the map, so those boxes are awaited too; otherwise the wait
    // would run to its limit on them.
    Names names = {"harita"};
    names.insert(names.end(), POPUP_SCREENS.begin(), POPUP_SCREENS.end());
    const Look seen = wait_.wait_for(names);
    const std::string& name = seen.screen.name;
    if (vision::holds(POPUP_SCREENS, name)) {
        collect_log().info(popup_line(name));
        // The same pixel opened this box, so it is also the one that closes it.
        opener_.close_by_reclick(point, name);
        return;
    }
    if (name != "harita") throw CollectError(exit_error(name));
}

// Both checks come before the click. `point` is where the TOPLA click left the mouse, and finding
// the button there means the layout is not the expected one.
vision::Screen TroopPanel::open_troops(const vision::Screen& panel, Pixel point) {
    const vision::Match* button = match_of(panel.buttons, "yeni_kitalar");
    if (!button) throw CollectError(NO_NEW_TROOPS);
    if (inside(point, *button)) throw CollectError(MOUSE_ON_NEW_TROOPS);
    click_center(wait_.ctx(), *button, NEW_TROOPS_REASON);
    Look window = wait_.wait_for({"yeni_kitalar"});
    if (window.screen.name != "yeni_kitalar") throw CollectError(window_error(window.screen.name));
    return std::move(window.screen);
}

// This is the click that sends the troops, so the button must be in a plausible place relative to
// the window's title, not merely recognised.
void TroopPanel::send_troops(const vision::Screen& window) {
    const vision::Match* button = match_of(window.buttons, "intikal_et");
    const vision::Match* title = match_of(window.anchors, "yeni_kitalar_baslik");
    if (!button || !title) throw CollectError(MARCH_MISSING);
    // With the title at x 400 and 200 wide, the button's left edge may lie from 280 to 720; it
    // must also start lower than the title.
    const bool in_span = title->x - MARCH_SPAN_PX <= button->x && button->x <= title->x + title->w + MARCH_SPAN_PX;
    if (!in_span || !(button->y > title->y)) throw CollectError(march_outside(*button));
    click_center(wait_.ctx(), *button, MARCH_REASON);
    const Look seen = wait_.wait_for({"harita"});
    // The return to the map is the only sign of success tested. If it does not come, the march may
    // still have been ordered, so the error does not prove that nothing was sent.
    if (seen.screen.name != "harita") throw CollectError(not_back_error(seen.screen.name));
    collect_log().info(SENT_LINE);
}

// Used both by the probe and for a window left open, so it relies only on the screen passed in.
void TroopPanel::close_troops(const vision::Screen& window) {
    const vision::Match* close = match_of(window.buttons, "yeni_kitalar_kapat");
    const vision::Match* title = match_of(window.anchors, "yeni_kitalar_baslik");
    if (!close || !title) throw CollectError(X_MISSING);
    // With the title at x 400, y 100 and 200 wide, the X must start at x 580 or further right and
    // at y 60 to 140.
    const bool aligned = close->x >= title->x + title->w - X_LEFT_PX && std::abs(close->y - title->y) <= X_TOP_PX;
    if (!aligned) throw CollectError(x_misaligned(*close));
    click_center(wait_.ctx(), *close, X_REASON);
    const Look seen = wait_.wait_for({"harita"});
    if (seen.screen.name != "harita") throw CollectError(closed_but(seen.screen.name));
}

// Goes as far as collect_node does but only reports whether the march button is there, then closes
// the window by its X instead of sending.
Collected TroopPanel::probe_troops(const vision::Blob& node) {
    const PanelOutcome panel = open_panel(node);
    if (auto early = stop_early(panel)) return *early;
    const vision::Screen window = open_troops(panel.screen, panel.point);
    collect_log().info(window_line(match_of(window.buttons, "intikal_et") != nullptr));
    close_troops(window);
    return {"yeni_kitalar", panel.xy};
}

Collected TroopPanel::probe_panel(const vision::Blob& node) {
    const PanelOutcome panel = open_panel(node);
    // A full node's box was already closed by open_panel, so another click would land on the bare
    // map. Both kinds of panel are left the same way.
    if (panel.name != FULL) exit_panel(panel.point, panel.screen);
    return {panel.name, panel.xy};
}

// Gives the cursor in the pixel coordinates that clicks and matches use, or nothing when it is
// unknown or outside the game's client area.
std::optional<Pixel> mouse_point(BotContext& ctx) {
    const auto at = ctx.os.input().cursor();
    if (!at) return std::nullopt;
    // The window's current client area is preferred, with the stored game rectangle used when
    // there is no window object.
    const Rect client = ctx.window ? ctx.window->client() : ctx.game.client;
    if (!client.box().contains(*at)) return std::nullopt;
    // Desktop pixels are made relative to the client area and then scaled: cursor x 300, left 100
    // and scale 0.5 give 100.
    const double k = ctx.input->view_scale;
    return Pixel{static_cast<int>(std::lround((at->x - client.left) * k)),
                 static_cast<int>(std::lround((at->y - client.top) * k))};
}

// Clears a panel or window that is already on screen, with no click of this class to refer to, so
// the caller supplies the mouse position. False means `shown` was neither and nothing was done; a
// close that fails throws.
bool TroopPanel::close_left_open(const vision::Screen& shown, std::optional<Pixel> mouse) {
    if (vision::holds(PANEL_SCREENS, shown.name)) {
        collect_log().info(left_panel_line(shown.name));
        // The stored optional separates the two reasons for using Esc, an unknown mouse position
        // and a dangerous button under it, and the log line names the one that applies.
        const auto danger = mouse ? danger_under(*mouse, shown) : std::nullopt;
        if (mouse && !danger) {
            exit_panel(*mouse, shown);
            return true;
        }
        // No click can leave it safely: Esc, pressed only while the panel shows.
        collect_log().warning(panel_esc_line(danger ? danger_error(*danger) : MOUSE_UNKNOWN));
        // The guard takes a fresh look, because `shown` may be out of date by the time the key is
        // due.
        wait_.ctx().input->press_guarded("esc", PANEL_ESC_REASON,
                                         [this] { return vision::holds(PANEL_SCREENS, wait_.look().screen.name); });
        const Look seen = wait_.wait_for({"harita"});
        if (seen.screen.name != "harita") throw CollectError(exit_error(seen.screen.name));
        return true;
    }
    if (shown.name != "yeni_kitalar") return false;
    collect_log().info(LEFT_WINDOW_LINE);
    close_troops(shown);
    return true;
}

}  // namespace zelto::bot
