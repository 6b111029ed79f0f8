// Node collection against the small game of collect_world.hpp: real frames, the
// program's recogniser and gem detector, input through the simulated desktop,
// on the fake clock.
#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "bot/collector.hpp"
#include "collect_world.hpp"

using namespace zelto;
using namespace zelto::testing;

namespace {

// Success and failure share one flat form, so a case table can state either in a pair of strings:
// {"", "gonderildi"} is a normal return, {"ClickMissed", "..."} a thrown error.
struct Outcome {
    std::string kind;  // the error's kind, "" when the call returned
    std::string text;  // the error's message, or the result
};

// Catches by reference to CollectError, so a derived error still reports its own kind, such as
// ClickMissed or UnderUI. An exception outside that family passes through and fails the test,
// which is why the stop, network and mouse scenarios use EXPECT_THROW instead.
template <class F>
Outcome outcome_of(F&& f) {
    try {
        return {"", f()};
    } catch (const CollectError& e) {
        return {std::string(e.kind()), e.what()};
    }
}

// The node is detected on a fresh frame before the collector acts, so the world must still be
// showing the map here. The collector ends with the call; the world outlives it and holds what
// happened.
std::string collect(CollectWorld& world) {
    auto c = world.real_collector();
    return c.collect_node(world.node_blob()).result;
}

// Exact equality matters: the world closes a box when the click repeats the pixel that opened it,
// while another pixel inside the box leaves it open.
bool same_pixel(const Click& a, const Click& b) { return a.x == b.x && a.y == b.y; }

}  // namespace

TEST(CollectScenario, NodeOpenedAndTroopsSent) {
    CollectWorld world;
    auto c = world.real_collector();
    const auto got = c.collect_node(world.node_blob());
    EXPECT_EQ(got.result, "gonderildi");
    EXPECT_EQ(got.xy, (MapPos{512, 377}));
    // The reasons are what the bot meant to press; the hits below are what was drawn under each
    // click. Checking both catches a click with the right reason on the wrong place.
    EXPECT_EQ(world.click_reasons(), (std::vector<std::string>{"node'a tikla (deneme 1)", "TOPLA (node (512, 377))",
                                                               "Yeni Kitalar", "INTIKAL ET (kita gonderiliyor)"}));
    EXPECT_EQ(world.elements_hit(),
              (std::vector<std::string>{"map:", "node_box:topla", "panel:yeni_kitalar", "window:intikal_et"}));
    EXPECT_EQ(world.lines(), (std::vector<std::string>{"Kita paneli: kita_paneli (bos kita var)",
                                                       "Kita gonderildi, haritaya donuldu"}));
    EXPECT_TRUE(world.forbidden.empty());
    EXPECT_EQ(world.view, View::map);
    // The march shows on the map.
    const auto nodes = world.ctx->gems->detect(world.ctx->grab());
    // Stops the test before front() is called on an empty list.
    ASSERT_FALSE(nodes.empty());
    EXPECT_EQ(nodes.front().status, vision::NodeStatus::GELEN_VAR);
}

TEST(CollectScenario, TakenNodeIsClosedByReclick) {
    CollectWorld world;
    // A taken node opens node_box_full, drawn without TOPLA, so the second click can serve only to
    // close it.
    world.node_taken = true;
    EXPECT_EQ(collect(world), "dolu");
    const auto clicks = world.clicks();
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_TRUE(same_pixel(clicks[0], clicks[1]));
    EXPECT_EQ(clicks[1].reason, "kapat (dolu node kutusu): ayni noktaya tekrar");
    EXPECT_EQ(
        world.lines(),
        (std::vector<std::string>{"Node dolu (node_kutusu_dolu, konum (512, 377)), TOPLA yok: kutu kapatiliyor"}));
    EXPECT_TRUE(world.forbidden.empty());
    EXPECT_EQ(world.view, View::map);
}

TEST(CollectScenario, AllTroopsOut) {
    // View::map means the exit click opens nothing and the panel simply closes. With
    // View::barbarian the same click leaves the panel but brings up a box that must be closed as
    // well.
    for (const View exit_opens : {View::map, View::barbarian}) {
        CollectWorld world;
        // With no free troops, TOPLA leads to panel_full instead of panel.
        world.free_troops = 0;
        world.exit_opens = exit_opens;
        EXPECT_EQ(collect(world), "kita_paneli_dolu");
        const auto clicks = world.clicks();
        ASSERT_GE(clicks.size(), 3u);
        EXPECT_EQ(clicks[2].reason, "panelden cik: fare oldugu yere");
        // The world ignores clicks inside the panel's area, x 1110 to 1580 and y 140 to 740.
        // TOPLA's pixel lies left of it, so a click there without moving the mouse leaves the
        // panel.
        EXPECT_TRUE(same_pixel(clicks[1], clicks[2])) << "the exit click lands where TOPLA's did";
        if (exit_opens == View::barbarian) {
            ASSERT_EQ(clicks.size(), 4u);
            EXPECT_EQ(clicks[3].reason, "kapat (barbar_kutusu): ayni noktaya tekrar");
            EXPECT_TRUE(same_pixel(clicks[2], clicks[3]));
            EXPECT_EQ(world.lines().back(), "Cikis tiklamasi haritada barbar_kutusu acti, kapatiliyor");
        } else {
            EXPECT_EQ(clicks.size(), 3u);
        }
        EXPECT_TRUE(world.forbidden.empty()) << view_name(exit_opens);
        EXPECT_EQ(world.view, View::map);
    }
}

TEST(CollectScenario, WhatTheNodeClickBrings) {
    // Each row scripts what the node clicks open. Once the list runs out, a node click opens the
    // node's own box, so {View::exam} means an exam first and then a normal collection on the
    // second click.
    struct Case {
        std::string label;
        std::deque<View> opens;  // what the node clicks open, in turn
        Outcome outcome;
        std::vector<std::string> hits;  // view:element of every input
        // Puts the box's button under the opening click, so the usual closing re-click would press
        // it. For an attack box opened at (800, 660), the box starts at (681, 391) and its scout
        // button covers x 751 to 849, y 643 to 677. The expected hits therefore end at "map:".
        bool box_over_click = false;
    };
    // In the hits, a view with nothing after the colon is a click on no known element: bare map,
    // or a box's plain area when it is re-clicked to close it.
    const std::vector<Case> cases = {
        {"war warning",
         {View::war},
         {"ClickMissed", "Savas/taarruz uyarisi cikti, HAYIR'a basildi"},
         {"map:", "war:hayir"}},
        {"exam, then the box",
         {View::exam},
         {"", "gonderildi"},
         {"map:", "exam:hayir_kirmizi", "map:", "node_box:topla", "panel:yeni_kitalar", "window:intikal_et"}},
        {"alliance test, then the box",
         {View::alliance},
         {"", "gonderildi"},
         {"map:", "alliance:birlik_kapat", "map:", "node_box:topla", "panel:yeni_kitalar", "window:intikal_et"}},
        {"chat panel",
         {View::chat},
         {"UnderUI", "Tiklanan yer sohbet kutusuydu (panel acildi, Esc ile kapatildi)"},
         {"map:", "chat:esc"}},
        {"attack box",
         {View::attack},
         {"ClickMissed", "Tiklanan yer node degil (sehir/kale kutusu, kapatildi)"},
         {"map:", "attack:"}},
        {"unknown card",
         {View::popup},
         {"ClickMissed", "Tiklanan yer node degil (bilinmeyen kutu acildi, kapatildi)"},
         {"map:", "popup:"}},
        {"nothing at either point",
         {View::map, View::map},
         {"ClickMissed", "Node kutusu acilamadi (barbar ya da bos tiklama)"},
         {"map:", "map:"}},
        {"barbarian boxes at both points",
         {View::barbarian, View::barbarian},
         {"ClickMissed", "Node kutusu acilamadi (barbar ya da bos tiklama)"},
         {"map:", "barbarian:", "map:", "barbarian:"}},
        {"a box over the re-click point",
         {View::attack},
         {"CollectError", "Kutu kapatilamadi, ekran: saldiri_kutusu"},
         {"map:"},
         true},
    };
    for (const auto& c : cases) {
        CollectWorld world;
        // The world pops entries from its own copy, so the shared table stays intact.
        world.node_click_opens = c.opens;
        world.box_over_click = c.box_over_click;
        const Outcome got = outcome_of([&] { return collect(world); });
        EXPECT_EQ(got.kind, c.outcome.kind) << c.label;
        EXPECT_EQ(got.text, c.outcome.text) << c.label;
        EXPECT_EQ(world.elements_hit(), c.hits) << c.label;
        EXPECT_TRUE(world.forbidden.empty()) << c.label << ": " << ::testing::PrintToString(world.forbidden);
    }
}

TEST(CollectScenario, ScreensLateOrNever) {
    // The delay belongs to the screen being entered. An infinite one drops the transition, so the
    // previous screen stays up and is the one named in the error: with the panel held back, that
    // is node_kutusu.
    struct Case {
        std::string label;
        View late;
        double delay;
        Outcome outcome;
    };
    const double never = CollectWorld::never;
    const std::vector<Case> cases = {
        {"panel late", View::panel, 2.0, {"", "gonderildi"}},
        {"window late", View::window, 2.0, {"", "gonderildi"}},
        {"panel never", View::panel, never, {"CollectError", "TOPLA sonrasi kita paneli gelmedi, ekran: node_kutusu"}},
        {"window never",
         View::window,
         never,
         {"CollectError", "'Yeni Kitalar' penceresi acilmadi, ekran: kita_paneli"}},
        {"map never back",
         View::map,
         never,
         {"CollectError", "Gonderim sonrasi haritaya donulmedi, ekran: yeni_kitalar"}},
    };
    for (const auto& c : cases) {
        CollectWorld world;
        world.delay[c.late] = c.delay;
        const Outcome got = outcome_of([&] { return collect(world); });
        EXPECT_EQ(got.kind, c.outcome.kind) << c.label;
        EXPECT_EQ(got.text, c.outcome.text) << c.label;
        EXPECT_TRUE(world.forbidden.empty()) << c.label;
    }
}

TEST(CollectScenario, MovedButtonsAreRefused) {
    {
        CollectWorld world;
        // The button's hit area moves with its picture, so a click on it would still send the
        // troops. The refusal has to come from the bot's check of the button's place.
        world.march_moved = {-400, 0};
        const Outcome got = outcome_of([&] { return collect(world); });
        EXPECT_EQ(got.kind, "CollectError");
        // rfind with position 0 is a prefix test. What the message prints between the parentheses
        // is left unchecked.
        EXPECT_EQ(got.text.rfind("INTIKAL ET (", 0), 0u) << got.text;
        EXPECT_NE(got.text.find(") pencerenin icinde degil; basilmadi"), std::string::npos) << got.text;
        EXPECT_EQ(world.elements_hit().back(), "panel:yeni_kitalar") << "nothing pressed in the window";
        EXPECT_EQ(world.view, View::window);
    }
    {
        CollectWorld world;
        // The probe leaves through the window's X, so this run uses probe_troops; collect_node
        // would press INTIKAL ET instead.
        world.x_moved = {0, 300};
        auto c = world.real_collector();
        const Outcome got = outcome_of([&] { return c.probe_troops(world.node_blob()).result; });
        EXPECT_EQ(got.kind, "CollectError");
        EXPECT_NE(got.text.find(") baslikla ayni hizada degil; basilmadi"), std::string::npos) << got.text;
        EXPECT_EQ(world.elements_hit().back(), "panel:yeni_kitalar");
    }
}

TEST(CollectScenario, ProbeWalksToTheWindowAndBack) {
    CollectWorld world;
    auto c = world.real_collector();
    const auto got = c.probe_troops(world.node_blob());
    EXPECT_EQ(got.result, "yeni_kitalar");
    EXPECT_EQ(world.elements_hit(),
              (std::vector<std::string>{"map:", "node_box:topla", "panel:yeni_kitalar", "window:yeni_kitalar_kapat"}));
    // Leaving by the X sends no march, whereas INTIKAL ET would set this flag and use up a troop.
    EXPECT_FALSE(world.march_shown);
    EXPECT_EQ(world.view, View::map);
}

TEST(CollectScenario, AWarningThatStays) {
    CollectWorld world;
    world.node_click_opens = {View::war};
    // The world records the press on HAYIR but keeps the warning open, so a bot that retried would
    // show a second war:hayir.
    world.stuck = {View::war};
    const Outcome got = outcome_of([&] { return collect(world); });
    EXPECT_EQ(got.kind, "CollectError");
    EXPECT_EQ(got.text, "HAYIR'a basildi ama uyari penceresi kapanmadi");
    EXPECT_EQ(world.elements_hit(), (std::vector<std::string>{"map:", "war:hayir"})) << "no is pressed once";
    EXPECT_TRUE(world.forbidden.empty());
}

TEST(CollectScenario, NetworkLostBetweenTwoDialogs) {
    CollectWorld world;
    world.node_click_opens = {View::exam};
    // Closing the exam leads to the network-lost dialog instead of the map, so the loss appears in
    // the middle of handling another dialog.
    world.then[View::exam] = View::network_lost;
    world.ctx->net_guard = true;
    auto c = world.real_collector();
    const auto node = world.node_blob();
    EXPECT_THROW(c.collect_node(node), NetworkLost);
    // A click or an Esc on the network-lost dialog would have added a hit, so this also shows that
    // the bot left it alone.
    EXPECT_EQ(world.elements_hit(), (std::vector<std::string>{"map:", "exam:hayir_kirmizi"}));
    EXPECT_TRUE(world.forbidden.empty());
}

TEST(CollectScenario, StopMidWait) {
    CollectWorld world;
    // The panel does not come, which leaves the bot waiting after TOPLA until something else ends
    // the wait.
    world.delay[View::panel] = CollectWorld::never;
    auto c = world.real_collector();
    const auto node = world.node_blob();
    const double start = world.now();
    // The stop is requested from inside a screen capture, once more than 1.5 s of fake time has
    // passed, so it lands while the bot is polling for the panel. The 3.0 s bound below leaves it
    // less than 1.5 s to take effect.
    world.game.os.on("capture.grab.first", [&] {
        if (world.now() - start > 1.5) world.game.kill_switch->request_stop("f12");
    });
    EXPECT_THROW(c.collect_node(node), KillSwitchTriggered);
    EXPECT_LT(world.now() - start, 3.0) << "the stop ends the wait";
    EXPECT_EQ(world.elements_hit(), (std::vector<std::string>{"map:", "node_box:topla"}));
}

// Tests the world itself: the empty forbidden lists elsewhere prove something only if bad input is
// really recorded.
TEST(CollectScenario, TheWorldNoticesForbiddenInput) {
    CollectWorld world;
    world.show_now(View::war);
    // Lets the slide-in finish. During its first 0.1 s the dialog is drawn 12 pixels lower, and
    // its buttons' hit areas with it.
    world.game.clock.advance(1.0);
    world.ctx->input->click(560 + 94, 540 + 21, "evet", false);
    world.show_now(View::map);
    // This point is outside the node's 80 x 80 area around (800, 660), so the click opens nothing
    // and is recorded only as a press under the interface.
    world.ctx->input->click(100, 800, "arayuz", false);
    EXPECT_EQ(world.forbidden, (std::vector<std::string>{"war:evet", "map:arayuz"}));
}

TEST(CollectScenario, InputRefusalsPassThrough) {
    CollectWorld world;
    auto c = world.real_collector();
    const auto node = world.node_blob();
    // The user takes the mouse while the bot moves it to TOPLA.
    world.game.os.on("set_cursor", [&] {
        // The view check spares the first click, made while the map is showing. The cursor is
        // pulled away only once the node's box is up, that is, on the way to TOPLA.
        if (world.view == View::node_box) world.game.os.move_cursor({5, 5});
    });
    EXPECT_THROW(c.collect_node(node), MouseMoved);
    // No node_box entry: the press on TOPLA was not sent after the cursor was disturbed.
    EXPECT_EQ(world.elements_hit(), (std::vector<std::string>{"map:"}));
}
