/*
 * Drives the step that clicks a node and decides what the click opened, against a scripted series
 * of screens. `run.script` sets what successive looks return, the collector reacts, and the tests
 * then compare the recorded clicks, keys, log lines and screenshots. Opening skips points under
 * the interface, tries the remaining click points in order and either returns the node box or
 * throws an error whose type tells how it failed. Boxes that are not wanted are closed by clicking
 * the opening pixel again, which is refused when a button lies there.
 */
#include "bot/collect/node_open.hpp"

#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "bot/collect/collect_fixture.hpp"

using namespace zelto;
using namespace zelto::testing;

namespace {

// The label is an anchor in both variants, so the position can be read from a full box too. What
// differs is the screen name and the `topla` button.
vision::Screen open_box_screen(bool topla = true) {
    if (!topla) return screen("node_kutusu_dolu", {}, {button("kaynak_noktasi", 600, 260, 90, 20)});
    return screen("node_kutusu", {button("topla", 640, 420, 120, 40)}, {button("kaynak_noktasi", 600, 260, 90, 20)});
}
// `hayir` stands to the right of `evet`. This order matters: a later row swaps the two and expects
// that nothing is pressed.
vision::Screen safe_war() {
    return screen("savas_uyarisi", {button("evet", 600, 500, 120, 40), button("hayir", 800, 500, 120, 40)});
}
// The answer button lies below the title anchor and within its width, x 700 to 799 inside 600 to
// 999.
vision::Screen safe_exam() {
    return screen("eleme_sinavi", {button("hayir_kirmizi", 700, 400, 100, 40)},
                  {button("eleme_sinavi", 600, 300, 400, 60)});
}

}  // namespace

TEST(OpenNode, UnderTheInterfaceNothingIsClicked) {
    CollectRun run;
    run.script({map_screen()});
    auto s = run.settings();
    // With no click points there is nothing to try, which ends in the same error as having every
    // point covered. The message names the node's centre, not a click point.
    s.click_points.clear();
    std::string kind;
    EXPECT_EQ(error_of([&] { run.collector(s).open_node(NODE); }, &kind),
              "Node (800, 450) arayuzun (sohbet/dugmeler) ustunde; tiklanmadi");
    EXPECT_EQ(kind, "UnderUI");

    // Both points in the bottom-left block.
    const vision::Blob low{100, 700, 50, 60, 900};
    // The centre in the message is 100 + 50 / 2 = 125 and 700 + 60 / 2 = 730.
    EXPECT_EQ(error_of([&] { run.collector().open_node(low); }),
              "Node (125, 730) arayuzun (sohbet/dugmeler) ustunde; tiklanmadi");
    EXPECT_TRUE(run.clicks().empty());
    // The refusal depends on geometry alone and comes before the first look at the screen.
    EXPECT_EQ(run.looks, 0);
}

TEST(OpenNode, SkippedPointsCountInTheAttemptNumber) {
    CollectRun run;
    auto s = run.settings();
    // The first point (320.5, 700.5) lies in the bottom-left block; the second, (320.5, 140.1), does not.
    s.click_points = {{0.5, 0.5}, {0.5, 0.1}};
    // The click points are fractions of the box: 300 + 0.5 * 41 = 320.5 and 0.5 * 1401 = 700.5 for
    // the first, 0.1 * 1401 = 140.1 for the second. The odd sizes give half pixels, which the log
    // shows as whole numbers.
    const vision::Blob node{300, 0, 41, 1401, 100};
    run.script(times(open_box_screen(), 2));
    const auto opened = run.collector(s).open_node(node);
    EXPECT_EQ(run.lines(core::Level::Info),
              (std::vector<std::string>{"Tiklama noktasi (320, 700) arayuzun ustunde, atlandi"}));
    EXPECT_EQ(run.click_reasons(), (std::vector<std::string>{"node'a tikla (deneme 2)"}));
    EXPECT_EQ(opened.screen.name, "node_kutusu");
    // Marks count from 0. The box is accepted on the second look, once it has been seen twice in
    // the same place, and that look's frame is the one returned.
    EXPECT_EQ(frame_mark(opened.frame), 1);
    // The returned pixel is the one really clicked, jitter included, so that a later closing click
    // can repeat it exactly.
    EXPECT_EQ(opened.clicked, std::make_pair(run.clicks()[0].x, run.clicks()[0].y));
}

TEST(OpenNode, WhatTheClickOpened) {
    // One row gives the looks and everything the collector may leave behind. The lists are
    // compared whole and in order, so an extra click or log line fails the row as well.
    struct Case {
        std::string label;
        std::vector<vision::Screen> looks;
        std::string kind;  // of the error; "" for none
        std::string error;
        std::vector<std::string> warnings;
        std::vector<std::string> infos;
        std::vector<std::string> shots;
        std::vector<std::string> clicks;
        std::vector<std::string> keys;
    };
    const std::string first = "node'a tikla (deneme 1)";
    const std::string second = "node'a tikla (deneme 2)";
    const vision::Screen chat = screen("sohbet_paneli");
    const vision::Screen attack = screen("saldiri_kutusu", {button("saldir_kale", 300, 300, 120, 40)});
    const vision::Screen unknown = screen("acik_kutu");
    const vision::Screen barbarian = screen("barbar_kutusu", {button("saldir", 300, 300, 120, 40)});
    const std::string nothing = "Tiklama bir sey acmadi, diger noktadan denenecek";
    const std::string barbar_line = "Barbar kutusu acildi (SALDIR'a dokunulmaz), kapatiliyor";
    // A settled box takes two looks. Where the box is closed by a repeated click, a further look
    // precedes that click, hence three looks before the map for the barbarian and city boxes. The
    // map itself is accepted at once. A barbarian box, an exam dialog or an empty click moves on
    // to the second point, while a war warning, a city box or an unknown card ends the attempt
    // after being dismissed.
    const std::vector<Case> cases = {
        {"node box", times(open_box_screen(), 2), "", "no error", {}, {}, {}, {first}, {}},
        {"full node box", times(open_box_screen(false), 5), "", "no error", {}, {}, {}, {first}, {}},
        {"chat panel",
         times(chat, 3) + std::vector<vision::Screen>{map_screen()},
         "UnderUI",
         "Tiklanan yer sohbet kutusuydu (panel acildi, Esc ile kapatildi)",
         {"Tiklama sohbet panelini acti; Esc ile kapatiliyor"},
         {"Sohbet paneli kapandi"},
         {"tiklama_sohbet"},
         {first},
         {"TUS 'esc' (korumali) | neden: sohbet panelini kapat"}},
        {"war warning",
         times(safe_war(), 2) + std::vector<vision::Screen>{map_screen()},
         "ClickMissed",
         "Savas/taarruz uyarisi cikti, HAYIR'a basildi",
         {"Savas/taarruz uyari penceresi: HAYIR'a basiliyor (asla EVET)"},
         {},
         {"tiklama_savas_uyarisi"},
         {first, "uyari penceresi: HAYIR (onaylanmaz)"},
         {}},
        {"city or fort box",
         times(attack, 3) + std::vector<vision::Screen>{map_screen()},
         "ClickMissed",
         "Tiklanan yer node degil (sehir/kale kutusu, kapatildi)",
         {"Tiklanan yer sehir/kale (saldiri kutusu): dugmelere dokunmadan kapatiliyor"},
         {},
         {"tiklama_saldiri_kutusu"},
         {first, "kapat (saldiri kutusu): ayni noktaya tekrar"},
         {}},
        {"unknown card",
         times(unknown, 6) + std::vector<vision::Screen>{map_screen()},
         "ClickMissed",
         "Tiklanan yer node degil (bilinmeyen kutu acildi, kapatildi)",
         {"Tiklanan yer node degil: bilinmeyen bir kutu acildi, dokunmadan kapatiliyor"},
         {},
         {"tiklama_bilinmeyen_kutu"},
         {first, "kapat (bilinmeyen kutu): ayni noktaya tekrar"},
         {}},
        {"barbarian box twice",
         times(barbarian, 3) + times(map_screen(), 1) + times(barbarian, 3) + times(map_screen(), 1),
         "ClickMissed",
         "Node kutusu acilamadi (barbar ya da bos tiklama)",
         {},
         {barbar_line, barbar_line},
         {"tiklama_kutu_acilmadi"},
         {first, "kapat (barbar kutusu): ayni noktaya tekrar", second, "kapat (barbar kutusu): ayni noktaya tekrar"},
         {}},
        {"nothing opened at either point",
         {map_screen()},
         "ClickMissed",
         "Node kutusu acilamadi (barbar ya da bos tiklama)",
         {},
         {nothing, nothing},
         {"tiklama_kutu_acilmadi"},
         {first, second},
         {}},
        {"exam, then nothing",
         times(safe_exam(), 2) + std::vector<vision::Screen>{map_screen()},
         "ClickMissed",
         "Node kutusu acilamadi (barbar ya da bos tiklama)",
         {"Eleme Sinavi penceresi: HAYIR'a basiliyor (sinav sayfasina gidilmez)"},
         {nothing},
         {"tiklama_kutu_acilmadi"},
         {first, "eleme sinavi penceresi: HAYIR", second},
         {}},
        {"unexpected screen",
         times(screen("kita_paneli", {button("yeni_kitalar", 900, 700)}), 2),
         "CollectError",
         "Node'a tiklayinca beklenmeyen ekran: kita_paneli",
         {},
         {},
         {},
         {first},
         {}},
        {"nothing known at the deadline",
         {screen("bilinmeyen")},
         "CollectError",
         "Node'a tiklayinca beklenmeyen ekran: bilinmeyen",
         {},
         {},
         {},
         {first},
         {}},
        {"city box that stays",
         {attack},
         "CollectError",
         "Kutu kapatilamadi, ekran: saldiri_kutusu",
         {"Tiklanan yer sehir/kale (saldiri kutusu): dugmelere dokunmadan kapatiliyor"},
         {},
         {"tiklama_saldiri_kutusu"},
         {first, "kapat (saldiri kutusu): ayni noktaya tekrar"},
         {}},
        {"war warning without a safe no",
         times(screen("savas_uyarisi", {button("evet", 800, 500, 120, 40), button("hayir", 600, 500, 120, 40)}), 2),
         "CollectError",
         "Uyari penceresinde HAYIR guvenle bulunamadi; hicbir yere tiklanmadi",
         {},
         {},
         {"tiklama_savas_uyarisi"},
         {first},
         {}},
    };
    // A fresh run for each row keeps the recorded clicks, keys and log lines of one case out of
    // the next.
    for (const auto& c : cases) {
        CollectRun run;
        run.script(c.looks);
        auto collector = run.collector();
        std::string kind;
        // `error_of` gives "no error" when nothing is thrown, and `kind` then stays empty. Both
        // are checked because a retryable miss and an unexpected screen have different types.
        const std::string error = error_of([&] { collector.open_node(NODE); }, &kind);
        EXPECT_EQ(kind, c.kind) << c.label;
        EXPECT_EQ(error, c.error) << c.label;
        EXPECT_EQ(run.lines(core::Level::Warning), c.warnings) << c.label;
        EXPECT_EQ(run.lines(core::Level::Info), c.infos) << c.label;
        EXPECT_EQ(run.shots(), c.shots) << c.label;
        EXPECT_EQ(run.click_reasons(), c.clicks) << c.label;
        EXPECT_EQ(run.keys(), c.keys) << c.label;
    }
}

TEST(OpenNode, ARowRunsLineScreenshotActionOutcome) {
    CollectRun run;
    run.script(times(safe_war(), 2) + std::vector<vision::Screen>{map_screen()});
    auto c = run.collector();
    EXPECT_THROW(c.open_node(NODE), ClickMissed);
    // The three events come from different calls but end up in one log, so their order there is
    // the order in which they happened.
    std::vector<std::string> order;
    for (const auto& r : run.log.records()) {
        if (r.message.rfind("Hata goruntusu kaydedildi", 0) == 0) order.push_back("shot");
        if (r.message.rfind("Savas/taarruz uyari penceresi", 0) == 0) order.push_back("line");
        // The click's reason sits inside a longer record, so this one is searched for anywhere in
        // the message, unlike the two prefix tests above.
        if (r.message.find("neden: uyari penceresi: HAYIR") != std::string::npos) order.push_back("no");
    }
    // The dialog's own line comes with its answer; the screenshot shows the dialog unanswered.
    EXPECT_EQ(order, (std::vector<std::string>{"shot", "line", "no"}));
}

TEST(OpenNode, BoxesCloseOnTheOpeningPixel) {
    CollectRun run;
    const vision::Screen barbarian = screen("barbar_kutusu", {button("saldir", 300, 300, 120, 40)});
    // The first point opens a barbarian box, which is closed, and the second opens the node box,
    // which the probe reads and closes as well. That makes four clicks: open, close, open, close.
    run.script(times(barbarian, 3) + times(map_screen(), 1) + times(open_box_screen(), 3) + times(map_screen(), 1));
    auto c = run.collector();
    const auto probed = c.probe_node(NODE);
    const auto clicks = run.clicks();
    ASSERT_EQ(clicks.size(), 4u);
    // The opening click is jittered, so aiming at the click point again could land a few pixels
    // away. Equality shows that the recorded pixel is reused without new jitter.
    EXPECT_EQ(std::make_pair(clicks[1].x, clicks[1].y), std::make_pair(clicks[0].x, clicks[0].y));
    EXPECT_EQ(std::make_pair(clicks[3].x, clicks[3].y), std::make_pair(clicks[2].x, clicks[2].y));
    EXPECT_EQ(clicks[3].reason, "kapat (node kutusu): ayni noktaya tekrar");
    // The jittered clicks stay within the input's spread of the click points.
    EXPECT_LE(std::abs(clicks[0].x - 800), 3);
    EXPECT_LE(std::abs(clicks[0].y - 465), 3);
    EXPECT_LE(std::abs(clicks[2].x - 780), 3);
    EXPECT_LE(std::abs(clicks[2].y - 480), 3);
    EXPECT_EQ(probed.name, "node_kutusu");
}

TEST(ProbeNode, ReadsThePositionBesideTheLabel) {
    struct Case {
        vision::Screen box;
        std::optional<MapPos> read;
        std::string line;
        int reads;
    };
    // Without anchors there is no label to read beside, although the `topla` button is still
    // there.
    vision::Screen unlabeled = open_box_screen();
    unlabeled.anchors.clear();
    const std::vector<Case> cases = {
        {open_box_screen(), MapPos{512, 377}, "Node kutusu: node_kutusu, node konumu (512, 377), TOPLA var", 1},
        {open_box_screen(false), MapPos{5, 1200}, "Node kutusu: node_kutusu_dolu, node konumu (5, 1200), TOPLA yok", 1},
        {open_box_screen(), std::nullopt, "Node kutusu: node_kutusu, node konumu None, TOPLA var", 1},
        {unlabeled, MapPos{1, 1}, "Node kutusu: node_kutusu, node konumu None, TOPLA var", 0},
    };
    for (const auto& c : cases) {
        CollectRun run;
        run.script(times(c.box, 5) + times(map_screen(), 2));
        int read_mark = -1;
        // The context is dropped before the reader callback is replaced and built again
        // afterwards, so the new one is created with this callback in place.
        run.ctx.reset();
        run.game.box_reads = [&](const cv::Mat& frame, const vision::Match& anchor) {
            read_mark = frame_mark(frame);
            EXPECT_EQ(anchor.name, "kaynak_noktasi");
            return c.read;
        };
        run.ctx = run.game.context();
        auto collector = run.collector();
        const auto probed = collector.probe_node(NODE);
        EXPECT_EQ(probed.name, c.box.name);
        // The unlabelled row offers (1, 1) to show that the reader is never asked: the position
        // stays empty because no read took place, not because a read failed. In the third row the
        // read does take place and finds nothing.
        EXPECT_EQ(probed.xy, c.reads ? c.read : std::nullopt);
        EXPECT_EQ(run.game.reader->box_reads, c.reads) << c.line;
        if (c.reads) {
            // Mark 0 would be the first sighting, when the box had not yet settled and its label
            // might still have been moving.
            EXPECT_GE(read_mark, 1) << "read from the frame the box was accepted in";
        }
        EXPECT_EQ(run.lines(core::Level::Info), (std::vector<std::string>{c.line}));
        EXPECT_EQ(run.click_reasons().back(), "kapat (node kutusu): ayni noktaya tekrar");
    }
}

TEST(CloseByReclick, RefusedWhenAButtonLiesUnderThePixel) {
    struct Case {
        std::string label;
        vision::Screen shown;
        bool refused;
    };
    // Button areas are half open around the pixel (800, 465). One starting at 760, 440 with size
    // 40 by 25 ends at 800 and 465 and leaves the pixel free, while one starting at 800, 465
    // contains it.
    const std::vector<Case> cases = {
        {"map", map_screen(), false},
        {"attack button on the pixel", screen("barbar_kutusu", {button("saldir", 790, 460, 20, 10)}), true},
        {"button ending at the pixel", screen("barbar_kutusu", {button("saldir", 760, 440, 40, 25)}), false},
        {"button starting at the pixel", screen("saldiri_kutusu", {button("kesif_yap", 800, 465, 40, 25)}), true},
    };
    for (const auto& c : cases) {
        CollectRun run;
        // The first look is the check made before clicking, the second shows the result of the
        // click.
        run.script({c.shown, map_screen()});
        auto collector = run.collector();
        const std::string error = error_of([&] { collector.close_by_reclick({800, 465}, "barbar kutusu"); });
        // A refusal gives the same error as a box that would not close, so the empty click list is
        // what proves that nothing was pressed.
        if (c.refused) {
            EXPECT_EQ(error, "Kutu kapatilamadi, ekran: " + c.shown.name) << c.label;
            EXPECT_TRUE(run.clicks().empty()) << c.label;
        } else {
            EXPECT_EQ(error, "no error") << c.label;
            ASSERT_EQ(run.clicks().size(), 1u) << c.label;
            // The pixel is hit exactly, with no jitter.
            EXPECT_EQ(run.clicks()[0].x, 800);
            EXPECT_EQ(run.clicks()[0].y, 465);
            EXPECT_EQ(run.clicks()[0].reason, "kapat (barbar kutusu): ayni noktaya tekrar");
        }
    }
}
