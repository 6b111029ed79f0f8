/*
 * Gets rid of windows that interrupt node collection: warnings by their no button, the alliance
 * test by its X, the chat by Esc. dismiss_warning passes the alliance test on to
 * close_alliance_test and handles the other warnings itself. After acting, the methods look again
 * through the shared ScreenWait until the window is gone or a deadline passes. A warning or
 * alliance test that stays raises CollectError, while a chat that stays only makes close_chat
 * return false.
 */
#include "bot/collect/dialogs.hpp"

#include <optional>
#include <string>

#include "base/errors.hpp"
#include "base/format.hpp"
#include "vision/crop.hpp"
#include "vision/template.hpp"

namespace zelto::bot {

namespace {

constexpr const char* EXAM_REFUSED = "Eleme Sinavi penceresinde HAYIR guvenle bulunamadi; hicbir yere tiklanmadi";
constexpr const char* EXAM_LINE = "Eleme Sinavi penceresi: HAYIR'a basiliyor (sinav sayfasina gidilmez)";
constexpr const char* EXAM_REASON = "eleme sinavi penceresi: HAYIR";
constexpr const char* WAR_REFUSED = "Uyari penceresinde HAYIR guvenle bulunamadi; hicbir yere tiklanmadi";
constexpr const char* WAR_LINE = "Savas/taarruz uyari penceresi: HAYIR'a basiliyor (asla EVET)";
constexpr const char* WAR_REASON = "uyari penceresi: HAYIR (onaylanmaz)";
constexpr const char* WARNING_STAYED = "HAYIR'a basildi ama uyari penceresi kapanmadi";
constexpr const char* TEST_CLOSED = "Birlik Testi penceresi kapandi";
constexpr const char* TEST_NO_X =
    "Birlik Testi penceresi: X gorunmuyor (bildirim ortuyor olabilir); kendiliginden gitmesi bekleniyor";
constexpr const char* CHAT_REASON = "sohbet panelini kapat";
constexpr const char* CHAT_CLOSED = "Sohbet paneli kapandi";
constexpr const char* CHAT_STAYED = "Sohbet paneli Esc ile kapanmadi";

// The limit is printed as a whole number, rounded half to even: 90.0 gives 90, 2.5 gives 2.
std::string test_stayed(double timeout_s) {
    return "Birlik Testi penceresi " + std::to_string(round_half_even(timeout_s)) + " sn icinde kapanmadi";
}
std::string test_x_reason(int clicks) { return "Birlik Testi: X (kapat, GIT'e basilmaz) " + std::to_string(clicks); }

}  // namespace

// The click goes where the button was matched in `screen`, so pass a current look. An unrecognised
// layout throws before any click.
void Dialogs::dismiss_warning(const vision::Screen& screen) {
    if (screen.name == vision::ALLIANCE_TEST) {
        close_alliance_test();
        return;
    }
    const vision::Match* no = nullptr;
    const char* reason = nullptr;
    if (screen.name == vision::EXAM_DIALOG) {
        no = match_of(screen.buttons, "hayir_kirmizi");
        // With the text at y 200 and 30 high, the no button must start at 231 or lower on the
        // screen.
        const vision::Match* text = match_of(screen.anchors, "eleme_sinavi");
        // The red no sits under the exam text; anything else may be the exam's own button.
        if (!no || !text || !(no->y > text->y + text->h)) throw CollectError(EXAM_REFUSED);
        collect_log().warning(EXAM_LINE);
        reason = EXAM_REASON;
    } else {
        no = match_of(screen.buttons, "hayir");
        // A yes at x 100 that is 80 wide ends at 180: a no starting at 180 passes, one at 179 is
        // refused.
        const vision::Match* yes = match_of(screen.buttons, "evet");
        // No lies wholly right of yes; yes itself is only the reference.
        if (!no || !yes || !(yes->x + yes->w <= no->x)) throw CollectError(WAR_REFUSED);
        collect_log().warning(WAR_LINE);
        reason = WAR_REASON;
    }
    const cv::Point at = no->center();
    wait_.ctx().input->click(at.x, at.y, reason, false);
    const double deadline = wait_.now() + wait_.settings().ui_timeout_s;
    for (;;) {
        // Any other screen name counts as closed, even that of another dialog. Looking before the
        // deadline test guarantees at least one look.
        if (wait_.look().screen.name != screen.name) return;
        if (wait_.now() >= deadline) throw CollectError(WARNING_STAYED);
        wait_.sleep(wait_.settings().ui_poll_s);
    }
}

void Dialogs::close_alliance_test() {
    const AllianceTestSettings& a = wait_.settings().alliance;
    const auto& templates = wait_.ctx().screens->templates();
    const auto found = templates.find("birlik_kapat");
    // Without a loaded template tpl stays null: nothing is clicked and the loop only waits for the
    // window to go by itself.
    const std::vector<vision::Template>* tpl =
        found != templates.end() && !found->second.empty() ? &found->second : nullptr;
    int clicks = 0;
    bool told = false;
    const double deadline = wait_.now() + a.timeout_s;
    for (;;) {
        const Look seen = wait_.look();
        if (seen.screen.name != vision::ALLIANCE_TEST) {
            collect_log().info(TEST_CLOSED);
            return;
        }
        if (wait_.now() >= deadline) throw CollectError(test_stayed(a.timeout_s));
        const vision::Match* emblem = match_of(seen.screen.anchors, "birlik_amblem");
        std::optional<vision::Match> m;
        int x0 = 0;
        int y0 = 0;
        if (emblem && tpl && clicks < a.max_clicks) {
            // An emblem at x 400 with dx 227 and x_tol 12 starts the search at 615. The window is
            // the template's size plus the margin on both sides, so the X may be off by 12 pixels
            // either way.
            x0 = std::max(0, emblem->x + a.dx - a.x_tol);
            y0 = std::max(0, emblem->y + a.dy - a.x_tol);
            const cv::Size t = tpl->front().size();
            const cv::Mat window = vision::crop(seen.frame, x0, y0, t.width + 2 * a.x_tol, t.height + 2 * a.x_tol);
            if (!window.empty()) m = vision::best_match(window, *tpl);
        }
        // Once max_clicks is used up, m stays empty, so the remaining time is spent waiting only.
        if (m && m->score >= a.x_min_score) {
            ++clicks;
            // The match is relative to the cropped window, so its origin is added back to get
            // frame coordinates.
            wait_.ctx().input->click(x0 + m->x + m->w / 2.0, y0 + m->y + m->h / 2.0, test_x_reason(clicks), false);
        } else if (!told) {
            // Told once per call, not at every poll.
            collect_log().info(TEST_NO_X);
            told = true;
        }
        wait_.sleep(a.poll_s);
    }
}

bool Dialogs::close_chat() {
    // Takes a fresh look at each call; it serves both as the guard of the key press and as the
    // test in the loop.
    const auto still_open = [this] { return wait_.look().screen.name == vision::CHAT_PANEL; };
    wait_.ctx().input->press_guarded("esc", CHAT_REASON, still_open);
    const double deadline = wait_.now() + wait_.settings().ui_timeout_s;
    while (wait_.now() < deadline) {
        // The pause comes before the look, so the panel has time to close.
        wait_.sleep(wait_.settings().ui_poll_s);
        if (!still_open()) {
            collect_log().info(CHAT_CLOSED);
            return true;
        }
    }
    collect_log().warning(CHAT_STAYED);
    return false;
}

}  // namespace zelto::bot
