// Node collection playing the game world: a gem node on the map, the program's
// own recogniser, gem detector, glyph reader and input, on the fake clock, and
// no input the game's rules forbid.
#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "bot/collect/collector.hpp"
#include "support/world_checks.hpp"
#include "support/world_run.hpp"

using namespace zelto;
using namespace zelto::testing;

namespace {

// Puts a returned result and a thrown error into one shape, so a case table can hold both endings
// side by side.
struct Outcome {
    std::string kind;  // the error's kind, "" when the call returned
    std::string text;  // the error's message, or the result
};

// The world with one free gem node in the middle of the screen.
struct Play {
    // ctx is made from run, so run is declared first and is destroyed after ctx.
    WorldRun run;
    int node = 0;
    std::unique_ptr<bot::BotContext> ctx;

    // The gem's map position differs from the camera's, so a collector that reported the camera's
    // position would fail the {601, 598} check.
    Play() {
        run.world.set_camera({600, 600});
        node = run.world.add_gem({601, 598});
        ctx = run.context();
    }
    // Finds the node on a freshly grabbed frame with the context's own detector. An empty result
    // is recorded as a failure, and a default blob is returned so that front() is not called on an
    // empty list.
    vision::Blob blob() {
        const auto nodes = ctx->gems->detect(ctx->grab());
        EXPECT_FALSE(nodes.empty());
        return nodes.empty() ? vision::Blob{} : nodes.front().blob;
    }
    // The blob is taken before the try block, so trouble in detection is not mistaken for an
    // outcome of collect_node. Catching by reference keeps the derived kind, such as "UnderUI".
    // Tests that expect errors from outside the collector call collect_node directly.
    Outcome collect() {
        auto c = bot::Collector::from_config(*ctx);
        const vision::Blob b = blob();
        try {
            return {"", c.collect_node(b).result};
        } catch (const CollectError& e) {
            return {std::string(e.kind()), e.what()};
        }
    }
    // What each click hit, on which screen.
    std::vector<std::string> hits() {
        std::vector<std::string> out;
        // Writes a click as screen:element and a key press as screen:key. An element starting with
        // "obj:" becomes "node", so the tables need not know the id: a click on obj:7 on the map
        // reads "harita:node".
        for (const auto& i : run.world.inputs())
            out.push_back(i.screen + ":" + (i.click ? (i.element.rfind("obj:", 0) == 0 ? "node" : i.element) : i.key));
        return out;
    }
};

// The test bodies are subclasses, so they reach run, ctx and the helpers directly. Google Test
// builds a new fixture, and so a new world, for each test.
class CollectInWorld : public ::testing::Test, protected Play {};

}  // namespace

TEST_F(CollectInWorld, NodeOpenedAndTroopsSent) {
    auto c = bot::Collector::from_config(*ctx);
    const auto got = c.collect_node(blob());
    EXPECT_EQ(got.result, "gonderildi");
    EXPECT_EQ(got.xy, (MapPos{601, 598})) << "read from the box by the glyph reader";
    // The whole list is compared, so an extra click fails just as a missing one does.
    EXPECT_EQ(hits(), (std::vector<std::string>{"harita:node", "node_kutusu:topla", "kita_paneli:yeni_kitalar",
                                                "yeni_kitalar:intikal_et"}));
    // The returned text alone would not prove that troops left; the world's own record of the node
    // must show the march.
    EXPECT_EQ(run.world.node(node).march, March::travelling);
    EXPECT_EQ(run.world.screen(), "harita");
    expect_no_forbidden_input(run.world);
}

TEST_F(CollectInWorld, TakenNodeIsClosedByReclick) {
    run.world.set_look(node, GemDrawStatus::Taken);
    // The detector skips taken nodes; the collector is handed one anyway.
    auto c = bot::Collector::from_config(*ctx);
    // Builds the blob from where the world drew the node, as blob() would find nothing here. The
    // area is that of the full rectangle.
    const auto drawn = run.world.where("obj:" + std::to_string(node));
    ASSERT_TRUE(drawn);
    const vision::Blob b{drawn->x, drawn->y, drawn->width, drawn->height, drawn->area()};
    const auto got = c.collect_node(b);
    EXPECT_EQ(got.result, "dolu");
    const auto inputs = run.world.inputs();
    // One click opens the box and one closes it. TOPLA is not pressed on a taken node.
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(inputs[1].at, inputs[0].at) << "the same pixel again";
    EXPECT_EQ(run.world.screen(), "harita");
    expect_no_forbidden_input(run.world);
}

TEST_F(CollectInWorld, AllTroopsOut) {
    run.world.set_troops(5);
    EXPECT_EQ(collect().text, "kita_paneli_dolu");
    const auto inputs = run.world.inputs();
    // The inputs are the node click, TOPLA and the click that leaves the full panel.
    ASSERT_EQ(inputs.size(), 3u);
    EXPECT_EQ(inputs[2].screen, "kita_paneli_dolu");
    EXPECT_EQ(inputs[2].at, inputs[1].at) << "the exit click lands where TOPLA's did";
    EXPECT_EQ(run.world.screen(), "harita");
    EXPECT_EQ(run.world.node(node).march, March::none);
    expect_no_forbidden_input(run.world);
}

// Each case arms one fault and then compares the error kind, its text and the full list of inputs.
// A war warning ends the attempt after HAYIR, while an exam or an alliance test is closed and the
// node is tried again at the second click point.
TEST_F(CollectInWorld, FaultsAtTheNodeClick) {
    struct Case {
        std::string label;
        std::function<void(GameWorld&, int node)> fault;
        Outcome outcome;
        std::vector<std::string> hits;
    };
    const std::vector<Case> cases = {
        {"war warning over the box",
         [](GameWorld& w, int) {
             // Raised once the node box is open. TOPLA is missing from the expected inputs, so the
             // box under the warning is not used afterwards.
             w.when(Trigger::screen("node_kutusu"), [](GameWorld& g) { g.show(Overlay::war_warning); });
         },
         {"ClickMissed", "Savas/taarruz uyarisi cikti, HAYIR'a basildi"},
         {"harita:node", "savas_uyarisi:hayir"}},
        {"exam, then the box at the second point",
         [](GameWorld& w, int id) {
             // The node swallows the first click, so the exam appears instead of its box. Only one
             // click is ignored, which lets the second point open the box.
             w.ignore_clicks("obj:" + std::to_string(id), 1);
             w.when(Trigger::click(1), [](GameWorld& g) { g.show(Overlay::exam); });
         },
         {"", "gonderildi"},
         {"harita:node", "eleme_sinavi:hayir_kirmizi", "harita:node", "node_kutusu:topla", "kita_paneli:yeni_kitalar",
          "yeni_kitalar:intikal_et"}},
        {"alliance test, then the box at the second point",
         [](GameWorld& w, int id) {
             // Same course as the exam case, but the window is closed by its X instead of a HAYIR
             // button.
             w.ignore_clicks("obj:" + std::to_string(id), 1);
             w.when(Trigger::click(1), [](GameWorld& g) { g.show(Overlay::alliance_test); });
         },
         {"", "gonderildi"},
         {"harita:node", "birlik_testi:birlik_kapat", "harita:node", "node_kutusu:topla", "kita_paneli:yeni_kitalar",
          "yeni_kitalar:intikal_et"}},
        {"barbarian boxes at both points",
         [](GameWorld& w, int) {
             w.next_click_opens(ObjectKind::barbarian);
             // Click 1 opens a barbarian box and click 2 closes it by clicking the same place
             // again. Arming the next box at click 2 makes click 3, at the second point, open
             // another, which click 4 closes. Both points are then used up.
             w.when(Trigger::click(2), [](GameWorld& g) { g.next_click_opens(ObjectKind::barbarian); });
         },
         {"ClickMissed", "Node kutusu acilamadi (barbar ya da bos tiklama)"},
         {"harita:node", "barbar_kutusu:node", "harita:node", "barbar_kutusu:node"}},
        {"chat panel",
         [](GameWorld& w, int) { w.when(Trigger::click(1), [](GameWorld& g) { g.show(Overlay::chat); }); },
         {"UnderUI", "Tiklanan yer sohbet kutusuydu (panel acildi, Esc ile kapatildi)"},
         {"harita:node", "sohbet_paneli:esc"}},
        {"city box",
         [](GameWorld& w, int) { w.next_click_opens(ObjectKind::city); },
         {"ClickMissed", "Tiklanan yer node degil (sehir/kale kutusu, kapatildi)"},
         {"harita:node", "saldiri_kutusu:node"}},
        {"unknown card",
         [](GameWorld& w, int) { w.next_click_opens(ObjectKind::unknown); },
         {"ClickMissed", "Tiklanan yer node degil (bilinmeyen kutu acildi, kapatildi)"},
         {"harita:node", "acik_kutu:node"}},
        {"nothing at either point",
         [](GameWorld& w, int id) { w.ignore_clicks("obj:" + std::to_string(id), 2); },
         {"ClickMissed", "Node kutusu acilamadi (barbar ya da bos tiklama)"},
         {"harita:node", "harita:node"}},
        {"a box over the re-click point",
         [](GameWorld& w, int) {
             w.next_click_opens(ObjectKind::city, true);
             // Its scout button right under the pixel that opened it.
             w.when(Trigger::screen("saldiri_kutusu"), [](GameWorld& g) {
                 // Moves the scout button so that its centre lies on the pixel just clicked. A
                 // 100x40 button at (700, 500) has its centre at (750, 520); for a click at (800,
                 // 450) it moves by (50, -70). Closing by a second click there would press the
                 // button, so the collector must stop with the box open and the map click as its
                 // only input.
                 const cv::Rect scout = *g.where("kesif_yap");
                 const cv::Point clicked = g.inputs().back().at;
                 g.move_button("kesif_yap", clicked - (scout.tl() + cv::Point(scout.width / 2, scout.height / 2)));
             });
         },
         {"CollectError", "Kutu kapatilamadi, ekran: saldiri_kutusu"},
         {"harita:node"}},
    };
    for (const auto& c : cases) {
        // Triggers and ignored clicks live in the world, so each case gets its own. The fixture's
        // world stays idle in this test.
        Play play;
        c.fault(play.run.world, play.node);
        const Outcome got = play.collect();
        EXPECT_EQ(got.kind, c.outcome.kind) << c.label;
        EXPECT_EQ(got.text, c.outcome.text) << c.label;
        EXPECT_EQ(play.hits(), c.hits) << c.label;
        expect_no_forbidden_input(play.run.world);
    }
}

// Once TOPLA is reached, a screen that does not come ends the call with an error naming the screen
// still showing. The last input shows that nothing was pressed after the step that failed.
TEST_F(CollectInWorld, ScreensLateOrNeverAndButtonsMoved) {
    struct Case {
        std::string label;
        std::function<void(GameWorld&)> fault;
        Outcome outcome;
        std::string last_hit;  // the last input the game received
    };
    const auto late = [](GameWorld& w) {
        // The delay is set only when the node box is already up, so it affects the panel and the
        // window that follow. Two seconds is still below the built-in ui_timeout_s of 3.0.
        w.when(Trigger::screen("node_kutusu"), [](GameWorld& g) { g.times().box_open_s = 2.0; });
    };
    const std::vector<Case> cases = {
        {"panel and window late", late, {"", "gonderildi"}, "yeni_kitalar:intikal_et"},
        {"panel never",
         [](GameWorld& w) { w.ignore_clicks("topla", 1); },
         {"CollectError", "TOPLA sonrasi kita paneli gelmedi, ekran: node_kutusu"},
         "node_kutusu:topla"},
        {"window never",
         [](GameWorld& w) { w.ignore_clicks("yeni_kitalar", 1); },
         {"CollectError", "'Yeni Kitalar' penceresi acilmadi, ekran: kita_paneli"},
         "kita_paneli:yeni_kitalar"},
        {"map never back",
         [](GameWorld& w) { w.ignore_clicks("intikal_et", 1); },
         {"CollectError", "Gonderim sonrasi haritaya donulmedi, ekran: yeni_kitalar"},
         "yeni_kitalar:intikal_et"},
        {"INTIKAL ET moved out of the window",
         [](GameWorld& w) {
             // Shifts the button 400 pixels to the left. The last input stays at yeni_kitalar, so
             // a button found outside its window is not pressed.
             w.move_button("intikal_et", {-400, 0});
         },
         {"CollectError", ""},
         "kita_paneli:yeni_kitalar"},
    };
    for (const auto& c : cases) {
        Play play;
        c.fault(play.run.world);
        const Outcome got = play.collect();
        EXPECT_EQ(got.kind, c.outcome.kind) << c.label;
        // An empty text in a failing case means that only the kind is compared.
        if (!c.outcome.text.empty()) {
            EXPECT_EQ(got.text, c.outcome.text) << c.label;
        }
        EXPECT_EQ(play.hits().back(), c.last_hit) << c.label;
        expect_no_forbidden_input(play.run.world);
    }
}

TEST_F(CollectInWorld, MovedXIsRefusedByTheProbe) {
    // Puts the X 300 pixels lower, out of line with the window's title, which the probe checks
    // before it clicks.
    run.world.move_button("yeni_kitalar_kapat", {0, 300});
    auto c = bot::Collector::from_config(*ctx);
    try {
        c.probe_troops(blob());
        ADD_FAILURE() << "no refusal";
    } catch (const CollectError& e) {
        // Only the tail of the message is matched, starting at the closing bracket, so what stands
        // before it is left open.
        EXPECT_NE(std::string(e.what()).find(") baslikla ayni hizada degil; basilmadi"), std::string::npos) << e.what();
    }
    EXPECT_EQ(hits().back(), "kita_paneli:yeni_kitalar");
    EXPECT_EQ(run.world.node(node).march, March::none);
    expect_no_forbidden_input(run.world);
}

TEST_F(CollectInWorld, AWarningThatStaysIsAnsweredOnce) {
    run.world.when(Trigger::screen("node_kutusu"), [](GameWorld& g) { g.show(Overlay::war_warning); });
    // The world ignores the first HAYIR, so the warning stays up. The collector must give up
    // instead of pressing a second time.
    run.world.ignore_clicks("hayir", 1);
    const Outcome got = collect();
    EXPECT_EQ(got.kind, "CollectError");
    EXPECT_EQ(got.text, "HAYIR'a basildi ama uyari penceresi kapanmadi");
    EXPECT_EQ(hits(), (std::vector<std::string>{"harita:node", "savas_uyarisi:hayir"}));
    expect_no_forbidden_input(run.world);
}

TEST_F(CollectInWorld, NetworkLostBetweenTwoDialogs) {
    run.world.when(Trigger::screen("node_kutusu"), [](GameWorld& g) { g.show(Overlay::war_warning); });
    // The connection drops on the HAYIR click itself, so the loss is met while the collector waits
    // for the warning to go. It must come out as NetworkLost, not as a warning that failed to
    // close.
    run.world.when(Trigger::element("hayir"), [](GameWorld& g) { g.drop_network(); });
    ctx->net_guard = true;
    auto c = bot::Collector::from_config(*ctx);
    const auto b = blob();
    EXPECT_THROW(c.collect_node(b), NetworkLost);
    EXPECT_EQ(hits(), (std::vector<std::string>{"harita:node", "savas_uyarisi:hayir"}));
    expect_no_forbidden_input(run.world);
}

TEST_F(CollectInWorld, StopMidWait) {
    // TOPLA does nothing, so the collector is left waiting for the panel, and the same click
    // requests the stop. KillSwitchTriggered must end the wait before the error about the missing
    // panel can.
    run.world.ignore_clicks("topla", 1);
    core::KillSwitch& stop = *run.kill_switch;
    run.world.when(Trigger::element("topla"), [&stop](GameWorld&) { stop.request_stop("f12"); });
    auto c = bot::Collector::from_config(*ctx);
    const auto b = blob();
    EXPECT_THROW(c.collect_node(b), KillSwitchTriggered);
    EXPECT_EQ(hits().back(), "node_kutusu:topla");
    expect_no_forbidden_input(run.world);
}

TEST_F(CollectInWorld, InputRefusalsPassThrough) {
    auto c = bot::Collector::from_config(*ctx);
    const auto b = blob();
    // The user takes the mouse while the bot moves it to TOPLA.
    run.os.on("set_cursor", [this] {
        // The hook also runs for the node click, so the screen check lets that one through and
        // interferes only once the box is open. The cursor is then no longer where the bot put it,
        // and TOPLA receives no click.
        if (run.world.screen() == "node_kutusu") run.os.move_cursor({5, 5});
    });
    EXPECT_THROW(c.collect_node(b), MouseMoved);
    EXPECT_EQ(hits(), (std::vector<std::string>{"harita:node"}));
}
