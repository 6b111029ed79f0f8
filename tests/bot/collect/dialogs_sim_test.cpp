/*
 * Checks how the collector answers windows that get in its way: the war warning, the exam, the
 * alliance test and the chat panel. A CollectRun plays a scripted list of looks on a fake clock
 * and records clicks, keys, log lines and look times; a list with one look shows that screen for
 * as long as the collector keeps looking. The warnings use hand-built screens because their answer
 * depends on button positions alone. The alliance tests render a real frame, since the X is
 * searched for in its pixels.
 */
#include "bot/collect/dialogs.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "base/errors.hpp"
#include "base/format.hpp"
#include "bot/collect/collect_fixture.hpp"
#include "support/scene.hpp"
#include "vision/crop.hpp"

using namespace zelto;
using namespace zelto::testing;

namespace {

// Spans x from 600 to 720; the cases for HAYIR are placed around that right edge.
const vision::Match YES = button("evet", 600, 500, 120, 40);
const vision::Match TEXT = button("eleme_sinavi", 600, 300, 400, 60);  // bottom edge at 360

// A button given as nullopt is left out of the screen, as if the recogniser had not seen it.
vision::Screen war(std::optional<vision::Match> yes, std::optional<vision::Match> no) {
    vision::Screen s = screen("savas_uyarisi", {}, {button("bildirim_baslik", 650, 300, 300, 40)});
    if (yes) s.buttons["evet"] = *yes;
    if (no) s.buttons["hayir"] = *no;
    return s;
}
// The red HAYIR is a button but the exam text is an anchor, so the two go into different maps.
vision::Screen exam(std::optional<vision::Match> no, std::optional<vision::Match> text) {
    vision::Screen s = screen("eleme_sinavi");
    if (no) s.buttons["hayir_kirmizi"] = *no;
    if (text) s.anchors["eleme_sinavi"] = *text;
    return s;
}

}  // namespace

// HAYIR of the war warning must start at or after the right edge of EVET: 720 is accepted, 719
// refused. In the exam the red HAYIR must start below the text's bottom edge: 361 is accepted, 360
// refused. If either of the two parts is not seen, nothing is clicked.
TEST(Dialogs, WarningsAreAnsweredOnlyWhereNoIsSafe) {
    const std::string war_refused = "Uyari penceresinde HAYIR guvenle bulunamadi; hicbir yere tiklanmadi";
    const std::string exam_refused = "Eleme Sinavi penceresinde HAYIR guvenle bulunamadi; hicbir yere tiklanmadi";
    struct Case {
        std::string label;
        vision::Screen dialog;
        std::optional<std::string> refusal;  // none: no is clicked
    };
    const std::vector<Case> cases = {
        {"yes ends where no begins", war(YES, button("hayir", 720, 500, 120, 40)), std::nullopt},
        {"no well right of yes", war(YES, button("hayir", 900, 480, 120, 40)), std::nullopt},
        {"no overlapping yes by a pixel", war(YES, button("hayir", 719, 500, 120, 40)), war_refused},
        {"no left of yes", war(YES, button("hayir", 400, 500, 120, 40)), war_refused},
        {"yes not seen", war(std::nullopt, button("hayir", 900, 500, 120, 40)), war_refused},
        {"no not seen", war(YES, std::nullopt), war_refused},
        {"red no top on the text's bottom", exam(button("hayir_kirmizi", 700, 360, 100, 40), TEXT), exam_refused},
        {"red no one pixel lower", exam(button("hayir_kirmizi", 700, 361, 100, 40), TEXT), std::nullopt},
        {"red no above the text", exam(button("hayir_kirmizi", 700, 200, 100, 40), TEXT), exam_refused},
        {"exam text not seen", exam(button("hayir_kirmizi", 700, 400, 100, 40), std::nullopt), exam_refused},
        {"red no not seen", exam(std::nullopt, TEXT), exam_refused},
    };
    for (const auto& c : cases) {
        CollectRun run;
        // The map shows from the first look on, so an accepted answer ends after one look.
        run.script({map_screen()});
        auto collector = run.collector();
        const std::string error = error_of([&] { collector.dismiss_warning(c.dialog); });
        const auto clicks = run.clicks();
        if (c.refusal) {
            EXPECT_EQ(error, *c.refusal) << c.label;
            EXPECT_TRUE(clicks.empty()) << c.label;
            // A refusal is decided from the screen passed in, without looking again.
            EXPECT_EQ(run.looks, 0) << c.label;
            continue;
        }
        EXPECT_EQ(error, "no error") << c.label;
        const bool is_exam = c.dialog.name == "eleme_sinavi";
        const auto& no = c.dialog.buttons.at(is_exam ? "hayir_kirmizi" : "hayir");
        ASSERT_EQ(clicks.size(), 1u) << c.label;
        EXPECT_EQ(clicks[0].x, no.center().x) << c.label;  // no jitter
        EXPECT_EQ(clicks[0].y, no.center().y) << c.label;
        EXPECT_EQ(clicks[0].reason, is_exam ? "eleme sinavi penceresi: HAYIR" : "uyari penceresi: HAYIR (onaylanmaz)");
        EXPECT_EQ(
            run.lines(core::Level::Warning),
            (std::vector<std::string>{is_exam ? "Eleme Sinavi penceresi: HAYIR'a basiliyor (sinav sayfasina gidilmez)"
                                              : "Savas/taarruz uyari penceresi: HAYIR'a basiliyor (asla EVET)"}));
        EXPECT_EQ(run.looks, 1) << c.label << ": the first look comes right after the click";
    }
}

// The answer is finished once the dialog it was given has gone, even if another has taken its
// place. The exam has no red HAYIR here, so an attempt to answer it as well would end in a
// refusal.
TEST(Dialogs, AnotherDialogAfterNoEndsTheAnswer) {
    CollectRun run;
    const auto dialog = war(YES, button("hayir", 800, 500, 120, 40));
    run.script({dialog, exam(std::nullopt, TEXT)});
    auto c = run.collector();
    c.dismiss_warning(dialog);
    EXPECT_EQ(run.looks, 2);
    EXPECT_EQ(run.clicks().size(), 1u);
}

TEST(Dialogs, ADialogThatStaysIsPressedOnceAndTimedFromTheClick) {
    CollectRun run;
    const auto dialog = war(YES, button("hayir", 800, 500, 120, 40));
    run.script({dialog});
    double clicked_at = 0;
    // Look 0 comes right after the click, so its time marks the end of the click.
    run.before_look = [&](int i) {
        if (i == 0) clicked_at = run.now();
    };
    auto c = run.collector();
    const double start = run.now();
    EXPECT_EQ(error_of([&] { c.dismiss_warning(dialog); }), "HAYIR'a basildi ama uyari penceresi kapanmadi");
    EXPECT_EQ(run.clicks().size(), 1u);
    EXPECT_GT(clicked_at, start) << "the click itself takes time";
    const auto& t = run.look_times;
    // The 3 seconds run from the click: the last look is at or past the limit and the one before
    // it still within it. A limit counted from the start of the call would run out earlier, as the
    // click takes time too.
    EXPECT_GE(t.back() - clicked_at, 3.0);
    EXPECT_LT(t[t.size() - 2] - clicked_at, 3.0);
    for (std::size_t i = 1; i < t.size(); ++i) EXPECT_NEAR(t[i] - t[i - 1], 0.3, 1e-9);
}

// A lost network or a stop request during the wait must reach the caller under its own type, not
// as a dialog that failed to close.
TEST(Dialogs, ServiceErrorsPassThrough) {
    CollectRun run;
    const auto dialog = war(YES, button("hayir", 800, 500, 120, 40));
    run.script({dialog});
    run.before_look = [](int i) {
        if (i == 1) throw NetworkLost(bot::NETWORK_LOST_TEXT);
    };
    auto c = run.collector();
    EXPECT_THROW(c.dismiss_warning(dialog), NetworkLost);

    run.script({dialog});
    run.before_look = [&](int i) {
        if (i == 2) run.game.kill_switch->request_stop("f12");
    };
    EXPECT_THROW(c.dismiss_warning(dialog), KillSwitchTriggered);
    // The clicks of the first call are still counted, so two calls give two.
    EXPECT_EQ(run.clicks().size(), 2u) << "one press per call";
}

// Renders the alliance test window and offers two looks to script: the window open and the map
// after it. Members are initialised in the order they are declared, so run and scene must stay
// above the looks that are made from them.
class AllianceTest : public ::testing::Test {
protected:
    CollectRun run;
    Rendered scene = [] {
        Scene s;
        s.add(alliance_test());
        return render(s);
    }();
    bot::Look test = run.look_at(scene.frame);
    bot::Look gone = run.look_at(map_frame());

    void SetUp() override {
        // The tests rely on the recogniser finding both the window and its emblem in the rendered
        // frame; without the emblem x_score() would throw.
        ASSERT_EQ(test.screen.name, "birlik_testi");
        ASSERT_EQ(test.screen.anchors.count("birlik_amblem"), 1u);
        ASSERT_EQ(gone.screen.name, "harita");
    }
    // The X's score in the window the collector searches.
    double x_score() const {
        const auto& a = test.screen.anchors.at("birlik_amblem");
        const auto& tpl = run.ctx->screens->templates().at("birlik_kapat");
        // The X is expected at the emblem's corner plus (227, 50), give or take 12 pixels. For an
        // emblem at (600, 200) that is (827, 250), so the search starts at (815, 238) and is 24
        // pixels wider and higher than the template. The numbers repeat the built-in alliance
        // settings and must change with them.
        const int x0 = std::max(0, a.x + 227 - 12);
        const int y0 = std::max(0, a.y + 50 - 12);
        const cv::Size t = tpl.front().size();
        return vision::best_match(vision::crop(test.frame, x0, y0, t.width + 24, t.height + 24), tpl)->score;
    }
};

TEST_F(AllianceTest, ClosedByItsXAtTheExactHalfCentre) {
    run.script_looks({test, gone});
    auto c = run.collector();
    c.close_alliance_test();
    const auto x = scene.where("birlik_kapat");
    ASSERT_TRUE(x);
    const auto clicks = run.clicks();
    ASSERT_EQ(clicks.size(), 1u);
    // The centre is kept as a fraction and a half goes to the even neighbour: an X at 827 with
    // width 25 has its centre at 839.5, which gives 840, while 840.5 would give 840 as well.
    EXPECT_EQ(clicks[0].x, round_half_even(x->x + x->width / 2.0));
    EXPECT_EQ(clicks[0].y, round_half_even(x->y + x->height / 2.0));
    EXPECT_EQ(clicks[0].reason, "Birlik Testi: X (kapat, GIT'e basilmaz) 1");
    EXPECT_EQ(run.lines(), (std::vector<std::string>{"Birlik Testi penceresi kapandi"}));
}

// The limit is inclusive. nextafter gives the smallest double above the score, and that is already
// enough to refuse the click. The window then goes away by itself at the second look, so neither
// round ends in an error.
TEST_F(AllianceTest, XScoreAtTheLimitIsClicked) {
    const double score = x_score();
    for (const auto& [limit, clicked] :
         std::vector<std::pair<double, bool>>{{score, true}, {std::nextafter(score, 2.0), false}}) {
        // Both limits share one run, and the counts below are meant for a single round.
        run.log.clear();
        run.script_looks({test, gone});
        auto s = run.settings();
        s.alliance.x_min_score = limit;
        auto c = run.collector(s);
        c.close_alliance_test();
        EXPECT_EQ(run.clicks().size(), clicked ? 1u : 0u) << limit;
        EXPECT_EQ(run.log.count("X gorunmuyor"), clicked ? 0u : 1u);
    }
}

// After max_clicks presses the X is left alone and the collector only watches until the time
// limit. The notice comes once, not at each look.
TEST_F(AllianceTest, AWindowThatStaysGetsThreeClicksAndOneNotice) {
    run.script_looks({test});
    auto c = run.collector();
    const double start = run.now();
    EXPECT_EQ(error_of([&] { c.close_alliance_test(); }), "Birlik Testi penceresi 90 sn icinde kapanmadi");
    EXPECT_EQ(run.click_reasons(), (std::vector<std::string>{"Birlik Testi: X (kapat, GIT'e basilmaz) 1",
                                                             "Birlik Testi: X (kapat, GIT'e basilmaz) 2",
                                                             "Birlik Testi: X (kapat, GIT'e basilmaz) 3"}));
    EXPECT_EQ(run.lines(),
              (std::vector<std::string>{"Birlik Testi penceresi: X gorunmuyor (bildirim ortuyor olabilir); "
                                        "kendiliginden gitmesi bekleniyor"}));
    EXPECT_GE(run.look_times.back() - start, 90.0);
}

TEST_F(AllianceTest, WithoutTheEmblemNothingIsClickedAndTheNoticeComesOnce) {
    bot::Look hidden = test;
    // The emblem is what the X's place is measured from, so without it there is nowhere to click.
    // The name stays, so the window still counts as open.
    hidden.screen.anchors.erase("birlik_amblem");
    hidden.screen.name = "birlik_testi";
    // Five looks without the emblem must still give a single notice; the sixth finds the window
    // gone.
    std::vector<bot::Look> looks(5, hidden);
    looks.push_back(gone);
    run.script_looks(looks);
    auto c = run.collector();
    c.close_alliance_test();
    EXPECT_TRUE(run.clicks().empty());
    EXPECT_EQ(run.log.count("X gorunmuyor"), 1u);
    EXPECT_EQ(run.lines().back(), "Birlik Testi penceresi kapandi");
    for (std::size_t i = 1; i < run.look_times.size(); ++i)
        EXPECT_NEAR(run.look_times[i] - run.look_times[i - 1], 0.5, 1e-9);
}

TEST_F(AllianceTest, TimeLimitPrintsWithoutDecimals) {
    // The limit is printed as a whole number with halves going to the even side: 90.5 prints as 90
    // but 91.5 as 92.
    for (const auto& [limit, text] :
         std::vector<std::pair<double, std::string>>{{90.4, "90"}, {90.5, "90"}, {91.5, "92"}, {0.0, "0"}}) {
        run.script_looks({test});
        auto s = run.settings();
        s.alliance.timeout_s = limit;
        // With no clicks allowed, the X is not pressed although it can be seen.
        s.alliance.max_clicks = 0;
        auto c = run.collector(s);
        EXPECT_EQ(error_of([&] { c.close_alliance_test(); }),
                  "Birlik Testi penceresi " + text + " sn icinde kapanmadi");
    }
    EXPECT_TRUE(run.clicks().empty());
}

// dismiss_warning recognises this window too and hands it to the same closing steps, so callers
// need not tell the dialogs apart.
TEST_F(AllianceTest, DismissWarningClosesTheTest) {
    run.script_looks({test, gone});
    auto c = run.collector();
    c.dismiss_warning(test.screen);
    EXPECT_EQ(run.clicks().size(), 1u);
}

// Esc is sent only if a look just before it still finds the panel, and at most once. That look
// counts: chat, chat, map makes three, one for the guard and two for the wait. With a timeout of 0
// only the guard's look is made.
TEST(ChatPanel, OneGuardedEsc) {
    const auto chat = screen("sohbet_paneli");
    struct Case {
        std::string label;
        std::vector<vision::Screen> looks;
        double timeout;
        bool closed;
        std::vector<std::string> keys;
        int looks_made;
    };
    const std::string esc = "TUS 'esc' (korumali) | neden: sohbet panelini kapat";
    // A press that the guard drops is recorded as well, so keys() shows the difference between
    // skipped and not tried.
    const std::string skipped = "TUS 'esc' basilmadi: artik gerek yok | neden: sohbet panelini kapat";
    const std::vector<Case> cases = {
        {"closes after the Esc", {chat, chat, map_screen()}, 3.0, true, {esc}, 3},
        {"gone before the Esc", {map_screen()}, 3.0, true, {skipped}, 2},
        {"stays", {chat}, 3.0, false, {esc}, -1},
        {"no time to look", {chat}, 0.0, false, {esc}, 1},
    };
    for (const auto& c : cases) {
        CollectRun run;
        run.script(c.looks);
        auto s = run.settings();
        s.ui_timeout_s = c.timeout;
        auto collector = run.collector(s);
        EXPECT_EQ(collector.close_chat(), c.closed) << c.label;
        EXPECT_EQ(run.keys(), c.keys) << c.label;
        // A count of -1 means that the number of looks is not checked.
        if (c.looks_made >= 0) {
            EXPECT_EQ(run.looks, c.looks_made) << c.label;
        }
        EXPECT_EQ(run.lines(),
                  (std::vector<std::string>{c.closed ? "Sohbet paneli kapandi" : "Sohbet paneli Esc ile kapanmadi"}))
            << c.label;
        EXPECT_EQ(run.lines(core::Level::Warning).size(), c.closed ? 0u : 1u) << c.label;
        EXPECT_TRUE(run.clicks().empty());
    }
}
