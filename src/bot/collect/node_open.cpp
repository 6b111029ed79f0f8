/*
 * Clicks a gem node at one configured point after another until a node box opens, and sorts every
 * other screen into "try the next point" or "give up with an exception". The exception type tells
 * the caller why: the interface was in the way, the click missed, or the game is in an unexpected
 * state. The pixel hit by the opening click travels with the opened box, because closing by a
 * second click depends on it. Warnings and chat go to the shared Dialogs object, and all looks go
 * through the shared ScreenWait.
 */
#include "bot/collect/node_open.hpp"

#include <vector>

#include "base/errors.hpp"
#include "base/format.hpp"
#include "bot/runtime/snapshot.hpp"

namespace zelto::bot {

namespace {

constexpr const char* CHAT_LINE = "Tiklama sohbet panelini acti; Esc ile kapatiliyor";
constexpr const char* CHAT_ERROR = "Tiklanan yer sohbet kutusuydu (panel acildi, Esc ile kapatildi)";
constexpr const char* WARNING_ERROR = "Savas/taarruz uyarisi cikti, HAYIR'a basildi";
constexpr const char* ATTACK_LINE = "Tiklanan yer sehir/kale (saldiri kutusu): dugmelere dokunmadan kapatiliyor";
constexpr const char* ATTACK_ERROR = "Tiklanan yer node degil (sehir/kale kutusu, kapatildi)";
constexpr const char* UNKNOWN_LINE = "Tiklanan yer node degil: bilinmeyen bir kutu acildi, dokunmadan kapatiliyor";
constexpr const char* UNKNOWN_ERROR = "Tiklanan yer node degil (bilinmeyen kutu acildi, kapatildi)";
constexpr const char* BARBARIAN_LINE = "Barbar kutusu acildi (SALDIR'a dokunulmaz), kapatiliyor";
constexpr const char* NOTHING_LINE = "Tiklama bir sey acmadi, diger noktadan denenecek";
constexpr const char* NOT_OPENED_ERROR = "Node kutusu acilamadi (barbar ya da bos tiklama)";

std::string under_ui_error(cv::Point center) {
    return "Node " + format_point(center.x, center.y) + " arayuzun (sohbet/dugmeler) ustunde; tiklanmadi";
}
std::string skipped_line(double x, double y) {
    return "Tiklama noktasi " + format_point(round_half_even(x), round_half_even(y)) + " arayuzun ustunde, atlandi";
}
std::string click_reason(int attempt) { return "node'a tikla (deneme " + std::to_string(attempt) + ")"; }
std::string unexpected_error(const std::string& name) { return "Node'a tiklayinca beklenmeyen ekran: " + name; }
std::string probe_line(const std::string& name, const std::optional<MapPos>& xy, bool topla) {
    return "Node kutusu: " + name + ", node konumu " +
           format_optional(xy, [](MapPos p) { return format_point(p.x, p.y); }) + ", TOPLA " + (topla ? "var" : "yok");
}
std::string reclick_reason(const std::string& reason) { return "kapat (" + reason + "): ayni noktaya tekrar"; }
std::string not_closed_error(const std::string& name) { return "Kutu kapatilamadi, ekran: " + name; }

}  // namespace

// The map is not among these names, so the wait in open_node does not stop at it: "harita" comes
// back only when the time limit passes with none of these screens taken. A name added here also
// needs a branch in open_node, or it ends there as an unexpected screen.
const Names& node_click_screens() {
    static const Names names = {NODE_SCREENS[0],       NODE_SCREENS[1],       "barbar_kutusu",
                                vision::POPUP_UNKNOWN, vision::ATTACK_BOX,    vision::WARNING_DIALOG,
                                vision::EXAM_DIALOG,   vision::ALLIANCE_TEST, vision::CHAT_PANEL};
    return names;
}

// The label match tells the reader where in the frame to look, so `screen` must be the recognition
// of this same frame.
std::optional<MapPos> box_position(BotContext& ctx, const vision::Screen& screen, const cv::Mat& frame) {
    const vision::Match* label = match_of(screen.anchors, "kaynak_noktasi");
    if (!label) return std::nullopt;
    return ctx.reader->read_box_coords(frame, *label);
}

// Inside the loop, `continue` means the screen was dealt with and the next point may be tried,
// while a throw ends all attempts on this node.
OpenedNode NodeOpener::open_node(const vision::Blob& node) {
    const CollectSettings& s = wait_.settings();
    BotContext& ctx = wait_.ctx();
    std::vector<std::pair<double, double>> points;
    bool any_free = false;
    for (const auto& [fx, fy] : s.click_points) {
        // Click points are fractions of the blob's box: x 100, width 40 and fx 0.5 give 120.
        points.emplace_back(node.x + fx * node.w, node.y + fy * node.h);
        any_free = any_free || !s.in_ui(points.back().first, points.back().second);
    }
    // This runs before the first click. It also guarantees that at least one point passes the same
    // test in the loop, so last_frame comes from a real look when the loop runs out.
    if (!any_free) throw UnderUI(under_ui_error(node.center()));

    cv::Mat last_frame;
    int attempt = 0;
    for (const auto& [x, y] : points) {
        ++attempt;
        if (s.in_ui(x, y)) {
            collect_log().info(skipped_line(x, y));
            continue;
        }
        // The pixel actually hit is kept, since jitter can move it away from the planned x and y.
        const Pixel clicked = ctx.input->click(x, y, click_reason(attempt), true);
        const Look seen = wait_.wait_for(node_click_screens());
        last_frame = seen.frame;
        const std::string& name = seen.screen.name;
        if (vision::holds(NODE_SCREENS, name)) return {seen.screen, seen.frame, clicked};
        if (name == vision::CHAT_PANEL) {
            collect_log().warning(CHAT_LINE);
            save_error_screenshot(ctx.cfg, seen.frame, "tiklama_sohbet");
            dialogs_.close_chat();
            throw UnderUI(CHAT_ERROR);
        }
        // These two dialogs say nothing about the node itself, so once they are closed the next
        // point is tried; the war warning below gives the node up instead.
        if (name == vision::EXAM_DIALOG || name == vision::ALLIANCE_TEST) {
            dialogs_.dismiss_warning(seen.screen);
            continue;
        }
        if (name == vision::WARNING_DIALOG) {
            save_error_screenshot(ctx.cfg, seen.frame, "tiklama_savas_uyarisi");
            dialogs_.dismiss_warning(seen.screen);
            throw ClickMissed(WARNING_ERROR);
        }
        if (name == vision::ATTACK_BOX) {
            collect_log().warning(ATTACK_LINE);
            save_error_screenshot(ctx.cfg, seen.frame, "tiklama_saldiri_kutusu");
            close_by_reclick(clicked, "saldiri kutusu");
            throw ClickMissed(ATTACK_ERROR);
        }
        if (name == vision::POPUP_UNKNOWN) {
            collect_log().warning(UNKNOWN_LINE);
            save_error_screenshot(ctx.cfg, seen.frame, "tiklama_bilinmeyen_kutu");
            close_by_reclick(clicked, "bilinmeyen kutu");
            throw ClickMissed(UNKNOWN_ERROR);
        }
        if (name == "barbar_kutusu") {
            collect_log().info(BARBARIAN_LINE);
            close_by_reclick(clicked, "barbar kutusu");
            continue;
        }
        // Reached only after a full wait, so a box that is merely slow to appear is given its time
        // before the next click.
        if (name == "harita") {
            collect_log().info(NOTHING_LINE);
            continue;
        }
        throw CollectError(unexpected_error(name));
    }
    save_error_screenshot(ctx.cfg, last_frame, "tiklama_kutu_acilmadi");
    throw ClickMissed(NOT_OPENED_ERROR);
}

// The position is read from the frame open_node accepted, so nothing has to be looked at again
// before the box is closed. A failed close throws, and then no result is returned.
ProbedNode NodeOpener::probe_node(const vision::Blob& node) {
    const OpenedNode box = open_node(node);
    const auto xy = box_position(wait_.ctx(), box.screen, box.frame);
    collect_log().info(probe_line(box.screen.name, xy, match_of(box.screen.buttons, "topla") != nullptr));
    close_by_reclick(box.clicked, "node kutusu");
    return {box.screen.name, xy};
}

// Shared by the node box, the foreign boxes above and the troop panel's exit. `point` must be the
// pixel that opened the box, not the point that was planned.
void NodeOpener::close_by_reclick(Pixel point, const std::string& reason) {
    // A box drawn over the old pixel would take the click on its button.
    const Look before = wait_.look();
    // The test uses a fresh look rather than the screen the caller knew, and any button under the
    // pixel counts, whatever its name.
    for (const auto& [name, button] : before.screen.buttons)
        if (inside(point, button)) throw CollectError(not_closed_error(before.screen.name));
    wait_.ctx().input->click(point.first, point.second, reclick_reason(reason), false);
    const Look after = wait_.wait_for({"harita"});
    // Only the map counts as closed; another screen at the end of the wait is an error naming that
    // screen.
    if (after.screen.name != "harita") throw CollectError(not_closed_error(after.screen.name));
}

}  // namespace zelto::bot
