// The game world as the bot sees it: every check goes through the program's own
// services (capture, recogniser, glyph reader, gem detector, input) on the fake clock.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cmath>

#include <opencv2/imgproc.hpp>

#include "support/game_world.hpp"
#include "support/world_checks.hpp"
#include "support/world_fixture.hpp"
#include "support/world_run.hpp"

using namespace zelto;
using namespace zelto::testing;

namespace {

// The fixture for the tests that run once per screen layout. Tests below that build their own
// `WorldRun` do without it and run once.
class World : public WorldTest {
protected:
    // Four of five troops out, a node clicked and its TOPLA pressed: the troop panel comes.
    void press_topla() {
        world.set_troops(4, 5);
        const int id = world.add_gem({603, 598});
        click(px(world.node(id).at));
        // A failed ASSERT leaves only this helper and not the test that called it, so callers wrap
        // the call in `ASSERT_NO_FATAL_FAILURE`.
        const vision::Screen s = screen_now();
        ASSERT_EQ(s.name, "node_kutusu");
        click(s, "topla");
    }
};

INSTANTIATE_TEST_SUITE_P(Layouts, World, both_layouts(), layout_name);

}  // namespace

// ---------------------------------------------------------------- views and camera

TEST_P(World, SpaceSwitchesTheViewAfterTheLoadTime) {
    EXPECT_EQ(seen(), "harita");
    ctx->input->press("space", "test");
    EXPECT_EQ(seen(), "harita") << "the city comes only after its load time";
    // Time passes in the world only when the test moves the clock, so the state just before and
    // just after the load can both be checked without waiting.
    run.clock.advance(world.times().view_load_s);
    EXPECT_EQ(seen(), "sehir");
    ctx->input->press("space", "test");
    run.clock.advance(world.times().view_load_s);
    EXPECT_EQ(seen(), "harita");
    world.set_vip(false);
    EXPECT_EQ(seen(), "space_var");
    world.set_vip(true);
    world.show_loading(2.0);
    EXPECT_EQ(seen(), "bilinmeyen");
    ctx->input->press("space", "test");  // nothing happens while loading
    // The wait covers the loading screen and a full view change after it. Had the press been
    // taken, the city would be showing by now.
    run.clock.advance(2.0 + world.times().view_load_s);
    EXPECT_EQ(seen(), "harita");
    ctx->input->press("pgup", "test");
    // Three presses were sent, but the one made during loading does not count.
    EXPECT_EQ(world.space_presses(), 2);
    EXPECT_EQ(world.pgup_taps(), 1);
    expect_no_forbidden_input(world);
}

TEST_P(World, TheCoordinateLineReadsTheCamera) {
    // The positions include the map's edges and a fractional one: (512.4, 640.6) has to read as
    // 512 and 641, rounded and not cut.
    for (const cv::Point2d at : {cv::Point2d{600, 600}, {17, 1183}, {1200, 0}, {512.4, 640.6}}) {
        world.set_camera(at);
        EXPECT_EQ(coords(), (MapPos{static_cast<int>(std::lround(at.x)), static_cast<int>(std::lround(at.y))}));
    }
}

TEST_P(World, AHeldArrowMovesTheTableDistanceAtTheSpeedFactor) {
    for (const double factor : {1.0, 2.0}) {
        world.times().speed_factor = factor;
        world.set_camera({500, 500});
        // 0.3 s of the table is 7 units; the game at factor 2 needs twice the hold.
        ctx->input->hold("right", 0.3 * factor, "test");
        const cv::Point2d cam = world.camera();
        EXPECT_NEAR(cam.x, 507.0, 1.0) << "factor " << factor;
        EXPECT_EQ(coords(), (MapPos{static_cast<int>(std::lround(cam.x)), 500}));
        // One second of the table is 38 units, so y goes from 500 to 462. The hold is again
        // stretched by the factor.
        ctx->input->hold("down", 1.0 * factor, "test");
        EXPECT_NEAR(world.camera().y, 462.0, 1.0) << "down lowers map y, factor " << factor;
    }
    expect_no_forbidden_input(world);
}

TEST(WorldCamera, HoldsFollowTheTableOnAtItsLastSlopeAndShowWhileHeld) {
    WorldRun run;
    GameWorld& w = run.world;
    struct Case {
        double held, factor, units;
    };
    // Built-in table: (0.08, 1.5) (0.15, 3.5) (0.3, 7) (1.0, 38); from 0 s at the first row's slope.
    for (const Case c : {Case{0.04, 1, 0.75},
                         {0.15, 1, 3.5},
                         {0.65, 1, 22.5},
                         {1.5, 1, 38 + 0.5 * 31 / 0.7},
                         {0.6, 2, 7.0},
                         {3.0, 2, 38 + 0.5 * 31 / 0.7}}) {
        // The hold is divided by the factor and then looked up. 0.04 s gives 0.04 * 1.5 / 0.08 =
        // 0.75 units. 0.65 s is halfway between the last two rows, so 7 + 31 / 2 = 22.5. At factor
        // 2, 0.6 s counts as 0.3 s and gives 7.
        w.times().speed_factor = c.factor;
        w.set_camera({100, 100});
        // The second argument tells whether the key is released: false presses it, true lets it
        // go.
        w.key("up", false);
        run.clock.advance(c.held / 2);
        // The position is read while the key is still down, because a picture grabbed in the
        // middle of a hold has to show part of the move.
        const double halfway = w.camera().y - 100;
        run.clock.advance(c.held / 2);
        w.key("up", true);
        EXPECT_NEAR(w.camera().y - 100, c.units, 1e-9) << c.held << " s at " << c.factor;
        EXPECT_GT(halfway, 0.0) << "the camera moves during the hold";
        EXPECT_LT(halfway, c.units);
    }
    // Kept on the map, with a coast after the hold.
    w.times().speed_factor = 1;
    // After release the camera drifts on for 2 units spread over 0.5 s.
    w.times().coast_s = 0.5;
    w.times().coast_units = 2;
    // The camera starts 5 units from the right edge and 3 from the bottom one. The holds would
    // move it 38 and 7 units, so both coordinates must stop at the limit, and the coast may not
    // push them past it.
    w.set_camera({1195, 3});
    w.key("right", false);
    run.clock.advance(1.0);
    w.key("right", true);
    w.key("down", false);
    run.clock.advance(0.3);
    w.key("down", true);
    run.clock.advance(0.25);
    EXPECT_EQ(w.camera(), cv::Point2d(1200, 0));
    w.set_camera({600, 600});
    w.key("left", false);
    run.clock.advance(1.0);
    w.key("left", true);
    // 600 - 38 = 562 at the moment of release. Half the coast time later one of the two units is
    // done, giving 561, and the long wait below shows that the drift ends at 560.
    EXPECT_NEAR(w.camera().x, 562, 1e-9);
    run.clock.advance(0.25);
    EXPECT_NEAR(w.camera().x, 561, 1e-9);
    run.clock.advance(5);
    EXPECT_NEAR(w.camera().x, 560, 1e-9);
}

TEST(WorldCamera, GroundAndObjectsMoveTogether) {
    WorldRun run;
    GameWorld& w = run.world;
    w.add_gem({602, 598});
    const auto ctx = run.context();
    const cv::Rect area(560, 330, 480, 200);  // open map, away from the interface
    const cv::Mat before = ctx->grab()(area).clone();
    const auto nodes_before = ctx->gems->detect(ctx->grab());
    w.set_camera({601, 600.5});  // one unit right, half a unit up: the picture goes 103 px left, 24.5 px down
    const cv::Mat frame = ctx->grab();
    const auto nodes_after = ctx->gems->detect(frame);
    ASSERT_EQ(nodes_before.size(), 1u);
    ASSERT_EQ(nodes_after.size(), 1u);
    // One map unit is 103 pixels across and half a unit is 24.5 pixels down. The node and the
    // ground are measured separately, so a layer that moved at another rate would show up.
    EXPECT_NEAR(nodes_after[0].center().x - nodes_before[0].center().x, -103, 2);
    EXPECT_NEAR(nodes_after[0].center().y - nodes_before[0].center().y, 24.5, 2);
    auto gray = [](const cv::Mat& bgr) {
        cv::Mat g;
        cv::cvtColor(bgr, g, cv::COLOR_BGR2GRAY);
        // `phaseCorrelate` accepts only single-channel floating-point images, so the grabs are
        // converted first.
        g.convertTo(g, CV_32F);
        return g;
    };
    const cv::Point2d shift = cv::phaseCorrelate(gray(before), gray(frame(area)));
    EXPECT_NEAR(shift.x, -103, 2);
    EXPECT_NEAR(shift.y, 24.5, 2);
}

TEST(WorldFrames, AnUnchangedWorldServesItsLastFrame) {
    WorldRun run;
    const cv::Mat a = run.world.frame();
    run.clock.advance(3);
    const cv::Mat b = run.world.frame();
    // The same data pointer means that no new picture was drawn, although three seconds have
    // passed.
    EXPECT_EQ(a.data, b.data);
    run.world.set_camera({601, 600});
    // `b` still holds the earlier buffer, so a newly drawn frame must have a different address.
    EXPECT_NE(run.world.frame().data, b.data);
    // The count includes the call that was answered with the stored frame.
    EXPECT_EQ(run.world.grabs(), 3);
}

// ---------------------------------------------------------------- objects and troops

TEST_P(World, AClickedNodeShowsItsBoxWithItsExactPosition) {
    const int free = world.add_gem({603, 598});
    const int taken = world.add_gem({597, 602}, GemDrawStatus::Taken);
    const cv::Mat frame = ctx->grab();
    const auto nodes = ctx->gems->detect(frame);
    ASSERT_EQ(nodes.size(), 2u);
    for (const auto& n : nodes) {
        const bool is_free = n.status == vision::NodeStatus::BOS;
        // The position worked out from the detected pixel is good to about one unit; the exact one
        // is read from the opened box below.
        const cv::Point2d estimate = px_to_map(world.camera(), n.center());
        const WorldObject o = world.node(is_free ? free : taken);
        EXPECT_NEAR(estimate.x, o.at.x, 1.0);
        EXPECT_NEAR(estimate.y, o.at.y, 1.0);
        click(n.center());
        const vision::Screen box = screen_now();
        EXPECT_EQ(box.name, is_free ? "node_kutusu" : "node_kutusu_dolu");
        // The box of a taken node must not offer "topla".
        EXPECT_EQ(box.buttons.count("topla") > 0, is_free);
        ASSERT_TRUE(box.anchors.count("kaynak_noktasi") > 0);
        EXPECT_EQ(ctx->reader->read_box_coords(ctx->grab(), box.anchors.at("kaynak_noktasi")),
                  (MapPos{static_cast<int>(o.at.x), static_cast<int>(o.at.y)}));
        click(n.center());  // the same pixel again, off the box's buttons
        EXPECT_EQ(seen(), "harita");
    }
    expect_no_forbidden_input(world);
}

TEST_P(World, ToplaYeniKitalarAndIntikalEtSendATroopThatComesBack) {
    ASSERT_NO_FATAL_FAILURE(press_topla());
    vision::Screen s = screen_now();
    ASSERT_EQ(s.name, "kita_paneli");
    click(s, "yeni_kitalar");
    s = screen_now();
    ASSERT_EQ(s.name, "yeni_kitalar");
    click(s, "intikal_et");
    EXPECT_EQ(seen(), "harita");
    EXPECT_EQ(world.troops_out(), 5);
    EXPECT_EQ(ctx->reader->troops_full(ctx->grab()), std::optional<bool>(true));
    // Gives a status only when exactly one node is in sight. With none or several it is empty,
    // which the last check of this test relies on.
    auto status = [&] {
        const auto nodes = ctx->gems->detect(ctx->grab());
        return nodes.size() == 1 ? std::optional(nodes[0].status) : std::nullopt;
    };
    EXPECT_EQ(status(), vision::NodeStatus::GELEN_VAR) << "the march is on its way";
    // The march lasts `travel_s`; only after that does the node change from approached to
    // occupied.
    run.clock.advance(world.times().travel_s);
    EXPECT_EQ(status(), vision::NodeStatus::DOLU) << "the pickaxe while gathering";
    // All out: TOPLA on another node opens the panel without 'Yeni Kitalar'.
    const int other = world.add_gem({598, 603});
    click(px(world.node(other).at));
    s = screen_now();
    ASSERT_EQ(s.name, "node_kutusu");
    click(s, "topla");
    EXPECT_EQ(seen(), "kita_paneli_dolu");
    click({700, 300});  // off the panel
    EXPECT_EQ(seen(), "harita");
    // Gathering and the way home are passed in one step. The troop is then back, so 4 are out, and
    // the first node is free again beside the second one.
    run.clock.advance(world.times().gather_s + world.times().return_s);
    EXPECT_EQ(world.troops_out(), 4);
    EXPECT_EQ(ctx->reader->troops_full(ctx->grab()), std::optional<bool>(false));
    EXPECT_EQ(status(), std::nullopt) << "two free nodes now";
    expect_no_forbidden_input(world);
}

TEST_P(World, AChatPanelBesideTheTroopPanelLeavesItsButtonsToIt) {
    // The chat slides over the left side only: the panel's buttons stay in
    // sight, so they must answer; over the bare map the chat keeps its clicks.
    ASSERT_NO_FATAL_FAILURE(press_topla());
    world.show(Overlay::chat);
    vision::Screen s = screen_now();
    ASSERT_EQ(s.name, "kita_paneli") << "the chat check is not made over the panel";
    click(s, "yeni_kitalar");
    s = screen_now();
    ASSERT_EQ(s.name, "yeni_kitalar");
    click(s, "intikal_et");
    EXPECT_EQ(world.troops_out(), 5);
    EXPECT_TRUE(world.showing(Overlay::chat));
    // With the troop panel gone, a click beside the chat neither closes it nor reaches the map,
    // and the recogniser now names the chat.
    click({1300, 400});  // the bare map beside the chat
    EXPECT_TRUE(world.showing(Overlay::chat));
    EXPECT_EQ(seen(), "sohbet_paneli");
    expect_no_forbidden_input(world);
}

TEST_P(World, OtherObjectsOpenTheirOwnBoxes) {
    struct Case {
        ObjectKind kind;
        const char* screen;
    };
    for (const Case c : {Case{ObjectKind::barbarian, "barbar_kutusu"},
                         {ObjectKind::city, "saldiri_kutusu"},
                         {ObjectKind::fort, "saldiri_kutusu"},
                         {ObjectKind::holy_site, "saldiri_kutusu"},
                         {ObjectKind::unknown, "acik_kutu"}}) {
        const int id = world.add(c.kind, {604, 597});
        click(px({604, 597}));
        EXPECT_EQ(seen(), c.screen) << static_cast<int>(c.kind);
        // A second click on the same spot closes the box, as it does for gem nodes.
        click(px({604, 597}));
        EXPECT_EQ(seen(), "harita");
        // Each kind uses the same place, so the old object has to go before the next one is added.
        world.remove(id);
    }
    world.own_city();
    click({800, 420});
    const vision::Screen box = screen_now();
    EXPECT_EQ(box.name, "acik_kutu");
    // The own city's box has the same screen name as that of an unknown object, so the test also
    // asks for the "sehir_etiket" anchor.
    EXPECT_TRUE(box.anchors.count("sehir_etiket") > 0);
    expect_no_forbidden_input(world);
}

// ---------------------------------------------------------------- overlays and network

TEST_P(World, EveryOverlayIsRecognisedAndClosesOnlyItsOwnWay) {
    struct Case {
        Overlay overlay;
        const char* screen;
        const char* closer;  // a button, or "esc"
    };
    for (const Case c : {Case{Overlay::war_warning, "savas_uyarisi", "hayir"},
                         {Overlay::exam, "eleme_sinavi", "hayir_kirmizi"},
                         {Overlay::alliance_test, "birlik_testi", "birlik_kapat"},
                         {Overlay::chat, "sohbet_paneli", "esc"},
                         {Overlay::popup_card, "acik_kutu", "popup"},
                         {Overlay::unknown, "bilinmeyen", "esc"}}) {
        world.show(c.overlay);
        const vision::Screen s = screen_now();
        EXPECT_EQ(s.name, c.screen);
        // The name read from the picture must agree with the world's own idea of what is showing.
        EXPECT_EQ(world.screen(), c.screen);
        if (std::string(c.closer) == "esc") {
            esc();
        } else if (std::string(c.closer) == "popup") {
            // The popup card has no button listed here; a click at this point away from it closes
            // it.
            click({300, 500});
        } else {
            click({1000, 420});  // beside its buttons: it stays
            EXPECT_TRUE(world.showing(c.overlay)) << c.screen;
            click_placed(c.closer);
        }
        EXPECT_EQ(seen(), "harita") << c.screen;
    }
    // The chat has a second way out besides esc, its "sohbet_ok" arrow, so it is opened once more.
    world.show(Overlay::chat);
    click_placed("sohbet_ok");
    EXPECT_EQ(seen(), "harita");
    expect_no_forbidden_input(world);
}

TEST_P(World, OnaylaReconnectsAfterTheLoadAndTheDialogMayReturn) {
    // The argument is how often the dialog returns after a reconnect: with 1 it shows twice, which
    // is why the loop below has two rounds.
    world.drop_network(1);
    for (int round = 0; round < 2; ++round) {
        const vision::Screen s = screen_now();
        ASSERT_EQ(s.name, "ag_kesildi");
        click(s, "onayla");
        EXPECT_EQ(seen(), "bilinmeyen") << "loading";
        run.clock.advance(world.times().reconnect_s);
    }
    EXPECT_EQ(seen(), "harita");
    expect_no_forbidden_input(world);
}

// ---------------------------------------------------------------- rules

TEST_P(World, ForbiddenInputIsReported) {
    world.add(ObjectKind::barbarian, {604, 597});
    click(px({604, 597}));
    const vision::Screen box = screen_now();
    ASSERT_EQ(box.name, "barbar_kutusu");
    // This click is the first offence. The esc and the corner click that follow are each recorded
    // under their own rule, in the order they were made.
    click(box, "saldir");
    esc();             // nothing open
    click({200, 20});  // the profile corner: a no-click zone
    ASSERT_EQ(world.violations().size(), 3u);
    EXPECT_EQ(world.violations()[0].rule, "forbidden: saldir");
    EXPECT_EQ(world.violations()[1].rule, "esc with nothing open");
    EXPECT_EQ(world.violations()[2].rule, "no-click zone");
    // The helper is meant to fail here. The macro catches that failure, so the test passes only if
    // it was raised and its text contains the given part.
    EXPECT_NONFATAL_FAILURE(expect_no_forbidden_input(world), "3 forbidden input(s)");
}

TEST(WorldRules, AllowedInputAndKeysOutsideTheLists) {
    WorldRun run;
    // Esc with nothing open normally counts as a violation; after this call it is accepted, so
    // only f5 is reported below.
    run.world.allow("esc");
    run.world.key("esc", false);
    run.world.key("f5", false);
    run.world.key("f5", true);
    ASSERT_EQ(run.world.violations().size(), 1u);
    EXPECT_EQ(run.world.violations()[0].rule, "key not allowed: f5");
    // Three key events were sent but two inputs are listed: a press makes an entry, the release of
    // f5 does not, and so the forbidden key is reported once.
    ASSERT_EQ(run.world.inputs().size(), 2u);
    EXPECT_EQ(run.world.inputs()[1].key, "f5");
}

TEST(WorldFaults, TriggersAndOneFrameFaults) {
    WorldRun run;
    GameWorld& w = run.world;
    const auto ctx = run.context();
    // The trigger takes effect within the second grab itself, so that picture already shows the
    // warning.
    w.when(Trigger::grab(2), [](GameWorld& g) { g.show(Overlay::war_warning); });
    w.when(Trigger::at(1100), [](GameWorld& g) { g.drop_network(); });
    EXPECT_EQ(ctx->screens->recognize(ctx->grab()).name, "harita");
    EXPECT_EQ(ctx->screens->recognize(ctx->grab()).name, "savas_uyarisi");
    // The step carries the clock past 1100, and the next grab shows the lost connection instead of
    // the warning still open from before.
    run.clock.advance(200);
    EXPECT_EQ(ctx->screens->recognize(ctx->grab()).name, "ag_kesildi");

    // A second run starts from a fresh world, without the dialogs and triggers of the first.
    WorldRun other;
    const auto c2 = other.context();
    // The false position is drawn into one picture only; the next grab reads the camera's real
    // place again, (600, 600).
    other.world.wrong_coords_once(1, 2);
    EXPECT_EQ(c2->reader->read_map_coords(c2->grab()), (MapPos{1, 2}));
    EXPECT_EQ(c2->reader->read_map_coords(c2->grab()), (MapPos{600, 600}));
    other.world.hide_coords_once();
    // A hidden coordinate line must read as nothing, not as the last position seen.
    EXPECT_EQ(c2->reader->read_map_coords(c2->grab()), std::nullopt);
    // The text claims that all troops are out for a single picture, so the reader says full once
    // and then not full.
    other.world.wrong_troops_once("5/5");
    EXPECT_EQ(c2->reader->troops_full(c2->grab()), std::optional<bool>(true));
    EXPECT_EQ(c2->reader->troops_full(c2->grab()), std::optional<bool>(false));
}
