/*
 * Follows a troop from the node box through the panel and the window to the map, and covers the
 * ways this path is cut short. `collect_node` presses TOPLA, opens the window and sends, while the
 * two probes walk the same path and leave before sending. A step waits for its screen before the
 * next click, so the scripts list the looks in the order the steps use them. Clicks that would
 * send or open something by mistake are guarded by position checks, and a refused click leaves the
 * click list empty.
 */
#include "bot/collect/troop_panel.hpp"

#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "bot/collect/collect_fixture.hpp"

using namespace zelto;
using namespace zelto::testing;

namespace {

const vision::Match TITLE = button("yeni_kitalar_baslik", 600, 150, 300, 40);  // spans x 600..899

// Name, button and label vary independently, so a box can contradict itself, such as a full one
// that still shows `topla`.
vision::Screen box_screen(bool topla = true, bool label = true, std::string name = "node_kutusu") {
    vision::Screen s = screen(std::move(name));
    if (topla) s.buttons["topla"] = button("topla", 640, 600, 120, 40);
    if (label) s.anchors["kaynak_noktasi"] = button("kaynak_noktasi", 600, 260, 90, 20);
    return s;
}
// The small march button is present in both variants, so only the name and `yeni_kitalar` tell
// whether a troop is free.
vision::Screen panel(bool free) {
    vision::Screen s =
        screen(free ? "kita_paneli" : "kita_paneli_dolu", {button("intikal_et_kucuk", 1200, 300, 100, 40)});
    if (free) s.buttons["yeni_kitalar"] = button("yeni_kitalar", 1200, 400, 140, 40);
    return s;
}
// The defaults satisfy both position checks: the march button lies below the title and within its
// reach, and the X at 890, 140 sits close to the title's right end at 900.
vision::Screen window(vision::Match march = button("intikal_et", 700, 700, 160, 50),
                      vision::Match x = button("yeni_kitalar_kapat", 890, 140, 30, 30)) {
    return screen("yeni_kitalar", {march, x}, {TITLE});
}

class TroopPanel : public ::testing::Test {
protected:
    CollectRun run;
    void SetUp() override {
        // The reader callback is set while no context exists, then the context is built. The tests
        // can therefore expect (512, 377) whenever a label is present.
        run.ctx.reset();
        run.game.box_reads = [](const cv::Mat&, const vision::Match&) { return MapPos{512, 377}; };
        run.ctx = run.game.context();
    }
};

}  // namespace

TEST_F(TroopPanel, SendsTroops) {
    // Node box, troop panel, window, map: two looks each.
    run.script(times(box_screen(), 2) + times(panel(true), 2) + times(window(), 2) + times(map_screen(), 1));
    auto c = run.collector();
    const auto got = c.collect_node(NODE);
    EXPECT_EQ(got.result, "gonderildi");
    EXPECT_EQ(got.xy, (MapPos{512, 377}));
    EXPECT_EQ(run.click_reasons(), (std::vector<std::string>{"node'a tikla (deneme 1)", "TOPLA (node (512, 377))",
                                                             "Yeni Kitalar", "INTIKAL ET (kita gonderiliyor)"}));
    EXPECT_EQ(run.lines(), (std::vector<std::string>{"Kita paneli: kita_paneli (bos kita var)",
                                                     "Kita gonderildi, haritaya donuldu"}));
    // Pressed where recognised, with jitter.
    const auto clicks = run.clicks();
    // Clicks aim at a button's centre: TOPLA at 640 + 120 / 2 = 700 and 600 + 40 / 2 = 620, the
    // march button at 700 + 160 / 2 = 780 and 700 + 50 / 2 = 725. Up to 3 pixels of jitter are
    // allowed.
    EXPECT_LE(std::abs(clicks[1].x - 700), 3);
    EXPECT_LE(std::abs(clicks[1].y - 620), 3);
    EXPECT_LE(std::abs(clicks[3].x - 780), 3);
    EXPECT_LE(std::abs(clicks[3].y - 725), 3);
    EXPECT_TRUE(run.shots().empty());
}

TEST_F(TroopPanel, FullBoxesAreClosedWithoutTopla) {
    struct Case {
        std::string label;
        vision::Screen box;
        std::string line;
    };
    // Either sign is enough to call a node full: the name of the box or the absence of the button.
    // The third row has the button but a full name, and it must not be pressed.
    const std::vector<Case> cases = {
        {"full box", box_screen(false, true, "node_kutusu_dolu"),
         "Node dolu (node_kutusu_dolu, konum (512, 377)), TOPLA yok: kutu kapatiliyor"},
        {"box without topla", box_screen(false, true, "node_kutusu"),
         "Node dolu (node_kutusu, konum (512, 377)), TOPLA yok: kutu kapatiliyor"},
        {"topla on a full box", box_screen(true, true, "node_kutusu_dolu"),
         "Node dolu (node_kutusu_dolu, konum (512, 377)), TOPLA yok: kutu kapatiliyor"},
        {"no label", box_screen(false, false, "node_kutusu"),
         "Node dolu (node_kutusu, konum None), TOPLA yok: kutu kapatiliyor"},
    };
    for (const auto& c : cases) {
        run.log.clear();
        run.script(times(c.box, 6) + times(map_screen(), 1));
        auto collector = run.collector();
        const auto got = collector.collect_node(NODE);
        EXPECT_EQ(got.result, "dolu") << c.label;
        EXPECT_EQ(run.lines(), (std::vector<std::string>{c.line})) << c.label;
        const auto clicks = run.clicks();
        // One click opens the box and one closes it, so a press on TOPLA would show up as a third.
        ASSERT_EQ(clicks.size(), 2u) << c.label;
        EXPECT_EQ(clicks[1].reason, "kapat (dolu node kutusu): ayni noktaya tekrar");
        EXPECT_EQ(std::make_pair(clicks[1].x, clicks[1].y), std::make_pair(clicks[0].x, clicks[0].y));
    }
}

TEST_F(TroopPanel, NoLabelNoPosition) {
    run.script(times(box_screen(true, false), 2) + times(panel(true), 2) + times(window(), 2) + times(map_screen(), 1));
    auto c = run.collector();
    const auto got = c.collect_node(NODE);
    // The callback from the set-up would return a position. It stays empty because there is no
    // label to read beside, and collecting goes on without it.
    EXPECT_EQ(got.xy, std::nullopt);
    EXPECT_EQ(run.click_reasons()[1], "TOPLA (node None)");
    EXPECT_EQ(run.game.reader->box_reads, 0);
}

TEST_F(TroopPanel, AllTroopsOut) {
    // The full panel is unsure: five looks; then the exit click brings the map.
    run.script(times(box_screen(), 2) + times(panel(false), 5) + times(map_screen(), 1));
    auto c = run.collector();
    const auto got = c.collect_node(NODE);
    EXPECT_EQ(got.result, "kita_paneli_dolu");
    const auto clicks = run.clicks();
    ASSERT_EQ(clicks.size(), 3u);
    EXPECT_EQ(clicks[2].reason, "panelden cik: fare oldugu yere");
    // The exit click goes to where the mouse already is. As TOPLA was the last thing pressed, that
    // is its jittered pixel and not the button's centre.
    EXPECT_EQ(std::make_pair(clicks[2].x, clicks[2].y), std::make_pair(clicks[1].x, clicks[1].y))
        << "the exit click lands where TOPLA's did";
    EXPECT_EQ(run.lines(), (std::vector<std::string>{"Kita paneli: kita_paneli_dolu (5/5, bos kita yok)",
                                                     "Kitalar 5/5: gonderilemez, panelden cikiliyor"}));
}

TEST_F(TroopPanel, ExitClickThatOpensABoxClosesIt) {
    const auto barbarian = screen("barbar_kutusu", {button("saldir", 300, 300, 120, 40)});
    // The panel is gone after the exit click, but the same click has opened a box on the map
    // below. Two looks settle that box, one more precedes the closing click, and then the map
    // returns.
    run.script(times(box_screen(), 2) + times(panel(false), 5) + times(barbarian, 3) + times(map_screen(), 1));
    auto c = run.collector();
    EXPECT_EQ(c.collect_node(NODE).result, "kita_paneli_dolu");
    const auto clicks = run.clicks();
    ASSERT_EQ(clicks.size(), 4u);
    EXPECT_EQ(clicks[3].reason, "kapat (barbar_kutusu): ayni noktaya tekrar");
    // The box was opened by the exit click, so its pixel is the one to repeat.
    EXPECT_EQ(std::make_pair(clicks[3].x, clicks[3].y), std::make_pair(clicks[2].x, clicks[2].y));
    EXPECT_EQ(run.lines().back(), "Cikis tiklamasi haritada barbar_kutusu acti, kapatiliyor");
}

TEST_F(TroopPanel, ExitRefusedOverDangerousButtons) {
    struct Case {
        std::pair<int, int> mouse;
        std::string error;
    };
    // Button areas include their left and top edges and exclude the right and bottom ones.
    // `yeni_kitalar` covers x 1200 to 1339 and y 400 to 439, so (1339, 439) is refused and (1340,
    // 420) is accepted. The small march button is 100 wide and ends before x 1300.
    const std::vector<Case> cases = {
        {{1200, 400}, "Fare 'yeni_kitalar' butonunun ustunde; panelden cikmak icin tiklanmadi"},
        {{1339, 439}, "Fare 'yeni_kitalar' butonunun ustunde; panelden cikmak icin tiklanmadi"},
        {{1250, 320}, "Fare 'intikal_et_kucuk' butonunun ustunde; panelden cikmak icin tiklanmadi"},
        {{1300, 300}, "no error"},  // right edge of the small march button
        {{1340, 420}, "no error"},
    };
    for (const auto& c : cases) {
        run.log.clear();
        run.script({map_screen()});
        auto collector = run.collector();
        EXPECT_EQ(error_of([&] { collector.exit_panel(c.mouse, panel(true)); }), c.error);
        EXPECT_EQ(run.clicks().size(), c.error == "no error" ? 1u : 0u) << c.mouse.first << "," << c.mouse.second;
    }
}

TEST_F(TroopPanel, ExitThatLeavesThePanelUp) {
    // The mouse position is clear of both buttons, so the click is made. The panel then repeats
    // until the wait for the map gives up.
    run.script({panel(false)});
    auto c = run.collector();
    EXPECT_EQ(error_of([&] {
                  c.exit_panel({700, 620}, panel(false));
              }),
              "Panelden cikilamadi, ekran: kita_paneli_dolu");
}

TEST_F(TroopPanel, OpenTroopsRefusals) {
    // The window would appear at the first look, so the two refusals below come from the panel and
    // mouse passed in, not from a failed wait.
    run.script({window()});
    auto c = run.collector();
    EXPECT_EQ(error_of([&] {
                  c.open_troops(panel(false), {700, 620});
              }),
              "'Yeni Kitalar' butonu yok (kitalar 5/5 dolu olabilir)");
    EXPECT_EQ(error_of([&] {
                  // (1210, 410) lies inside the `yeni_kitalar` area, which starts at (1200, 400).
                  // This state is treated as unexpected, and the button is not pressed.
                  c.open_troops(panel(true), {1210, 410});
              }),
              "Fare zaten 'Yeni Kitalar' ustunde; beklenmeyen durum");
    EXPECT_TRUE(run.clicks().empty());
    run.script({panel(true)});
    EXPECT_EQ(error_of([&] {
                  c.open_troops(panel(true), {700, 620});
              }),
              "'Yeni Kitalar' penceresi acilmadi, ekran: kita_paneli");
    // The button is pressed once and not again when the window stays away.
    EXPECT_EQ(run.click_reasons(), (std::vector<std::string>{"Yeni Kitalar"}));
}

TEST_F(TroopPanel, MarchButtonMustSitInTheWindow) {
    // Title x 600, w 300, y 150: the left edge may lie from 480 to 1020, the top below 150.
    struct Case {
        int x, y;
        bool pressed;
    };
    // The limits are inclusive at the sides, 480 and 1020, and exclusive at the top: a march
    // button level with the title at y 150 is refused, one pixel lower is accepted.
    const std::vector<Case> cases = {
        {480, 700, true}, {479, 700, false}, {1020, 700, true}, {1021, 700, false},
        {700, 151, true}, {700, 150, false}, {700, 100, false},
    };
    for (const auto& c : cases) {
        run.log.clear();
        run.script({map_screen()});
        auto collector = run.collector();
        const auto w = window(button("intikal_et", c.x, c.y, 160, 50));
        const std::string error = error_of([&] { collector.send_troops(w); });
        if (c.pressed) {
            EXPECT_EQ(error, "no error") << c.x << "," << c.y;
            EXPECT_EQ(run.click_reasons(), (std::vector<std::string>{"INTIKAL ET (kita gonderiliyor)"}));
        } else {
            // The message gives the button's top left corner, the values that were compared, not
            // the centre a click would aim for.
            EXPECT_EQ(error, "INTIKAL ET (" + std::to_string(c.x) + "," + std::to_string(c.y) +
                                 ") pencerenin icinde degil; basilmadi");
            EXPECT_TRUE(run.clicks().empty());
        }
    }
    // Without the title there is nothing to measure the button against, so a lost title stops the
    // press just as a lost button does, with the same message.
    vision::Screen untitled = window();
    untitled.anchors.clear();
    EXPECT_EQ(error_of([&] { run.collector().send_troops(untitled); }),
              "INTIKAL ET butonu ya da pencere basligi bulunamadi");
    vision::Screen no_march = window();
    no_march.buttons.erase("intikal_et");
    EXPECT_EQ(error_of([&] { run.collector().send_troops(no_march); }),
              "INTIKAL ET butonu ya da pencere basligi bulunamadi");
}

TEST_F(TroopPanel, WindowXMustLineUpWithTheTitle) {
    // Title right end 900, top 150: the X's left edge from 880 on, its top within 110..190.
    struct Case {
        int x, y;
        bool pressed;
    };
    // The X may start up to 20 pixels before the title's right end and up to 40 above or below its
    // top, limits included. The row at x 1400 shows that lying far to the right is accepted.
    const std::vector<Case> cases = {
        {880, 150, true},  {879, 150, false}, {1400, 150, true}, {880, 110, true},
        {880, 109, false}, {880, 190, true},  {880, 191, false},
    };
    for (const auto& c : cases) {
        run.log.clear();
        run.script({map_screen()});
        auto collector = run.collector();
        const auto w = window(button("intikal_et", 700, 700, 160, 50), button("yeni_kitalar_kapat", c.x, c.y, 30, 30));
        const std::string error = error_of([&] { collector.close_troops(w); });
        if (c.pressed) {
            EXPECT_EQ(error, "no error") << c.x << "," << c.y;
            EXPECT_EQ(run.click_reasons(), (std::vector<std::string>{"Yeni Kitalar penceresini kapat (X)"}));
        } else {
            EXPECT_EQ(error, "X (" + std::to_string(c.x) + "," + std::to_string(c.y) +
                                 ") baslikla ayni hizada degil; basilmadi");
            EXPECT_TRUE(run.clicks().empty());
        }
    }
    vision::Screen no_x = window();
    no_x.buttons.erase("yeni_kitalar_kapat");
    EXPECT_EQ(error_of([&] { run.collector().close_troops(no_x); }), "Pencerenin X butonu ya da basligi bulunamadi");
    // The window repeats in the script, so the X is found and pressed but the map does not follow.
    // The error names the screen still showing.
    run.script({window()});
    EXPECT_EQ(error_of([&] { run.collector().close_troops(window()); }), "Pencere kapandi ama ekran: yeni_kitalar");
}

TEST_F(TroopPanel, ScreensThatDoNotCome) {
    struct Case {
        std::string label;
        std::vector<vision::Screen> looks;
        std::string error;
    };
    // The last screen of a row repeats, so the awaited one never shows and the wait runs to its
    // deadline. The rows fail one step later each time: after TOPLA, after opening the window and
    // after sending.
    const std::vector<Case> cases = {
        {"panel never comes", times(box_screen(), 2) + times(box_screen(), 1),
         "TOPLA sonrasi kita paneli gelmedi, ekran: node_kutusu"},
        {"window never comes", times(box_screen(), 2) + times(panel(true), 2) + times(panel(true), 1),
         "'Yeni Kitalar' penceresi acilmadi, ekran: kita_paneli"},
        {"map never comes back", times(box_screen(), 2) + times(panel(true), 2) + times(window(), 1),
         "Gonderim sonrasi haritaya donulmedi, ekran: yeni_kitalar"},
    };
    for (const auto& c : cases) {
        run.script(c.looks);
        auto collector = run.collector();
        EXPECT_EQ(error_of([&] { collector.collect_node(NODE); }), c.error) << c.label;
    }
}

TEST_F(TroopPanel, LatePanelAndWindowStillArrive) {
    // The panel shows after two seconds, the window after one: both within the wait.
    run.script(times(box_screen(), 2) + times(map_screen(), 7) + times(panel(true), 2) + times(box_screen(), 3) +
               times(window(), 2) + times(map_screen(), 1));
    auto c = run.collector();
    EXPECT_EQ(c.collect_node(NODE).result, "gonderildi");
}

TEST_F(TroopPanel, ProbesNeverSend) {
    run.script(times(box_screen(), 2) + times(panel(true), 2) + times(window(), 2) + times(map_screen(), 1));
    auto c = run.collector();
    // This probe goes as far as the window and leaves through the X, so its fourth click stands
    // where `collect_node` would send.
    const auto got = c.probe_troops(NODE);
    EXPECT_EQ(got.result, "yeni_kitalar");
    EXPECT_EQ(got.xy, (MapPos{512, 377}));
    EXPECT_EQ(run.click_reasons(), (std::vector<std::string>{"node'a tikla (deneme 1)", "TOPLA (node (512, 377))",
                                                             "Yeni Kitalar", "Yeni Kitalar penceresini kapat (X)"}));
    EXPECT_EQ(run.lines().back(), "Yeni Kitalar penceresi acildi (INTIKAL ET gorunuyor)");

    // This probe stops one step earlier. It leaves the panel by the exit click without opening the
    // window, so the script goes from the panel straight to the map.
    run.script(times(box_screen(), 2) + times(panel(true), 2) + times(map_screen(), 1));
    EXPECT_EQ(c.probe_panel(NODE).result, "kita_paneli");
    EXPECT_EQ(run.click_reasons().back(), "panelden cik: fare oldugu yere");

    // A box without TOPLA ends the probe before any panel is involved, with the same result and
    // closing click as when collecting.
    run.script(times(box_screen(false), 6) + times(map_screen(), 1));
    EXPECT_EQ(c.probe_panel(NODE).result, "dolu");
    EXPECT_EQ(run.click_reasons().back(), "kapat (dolu node kutusu): ayni noktaya tekrar");
    // Guards the central promise of a probe: no recorded click reason may mention the march
    // button.
    for (const auto& r : run.click_reasons()) EXPECT_EQ(r.find("INTIKAL ET"), std::string::npos);
}
