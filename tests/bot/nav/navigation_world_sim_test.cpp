// The navigator and the teleporter playing the simulated game world on the fake
// clock, with its faults, and never making a forbidden input.
#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "bot/nav/navigator.hpp"
#include "support/game_world.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/world_checks.hpp"
#include "support/world_run.hpp"

using namespace zelto;
using namespace zelto::testing;

namespace {

// Over the coordinate line and the magnifier beside it.
const cv::Rect kOverCoords{0, 0, 800, 60};
// Over the dialog's labels.
const cv::Rect kOverLabels{660, 240, 235, 90};

// Members are built in the order written, and later ones use earlier ones: run takes its error
// directory from shots, world refers into run, and nav is built on *ctx. Destruction runs the
// other way, so nav goes before the context it works on. Keep this order when adding a member. log
// is built after nav.
class NavWorld : public ::testing::TestWithParam<SceneLayout> {
protected:
    TempDir shots;
    WorldRun run{GetParam(), game_config({{"logging.error_dir", shots.path().string()}})};
    GameWorld& world = run.world;
    std::unique_ptr<bot::BotContext> ctx = run.context();
    std::unique_ptr<bot::Navigator> nav = bot::Navigator::from_config(*ctx);
    LogCapture log;

    bool small() const { return GetParam() == SceneLayout::small; }
    // The world keeps a fractional camera position. nearbyint rounds to the nearest whole unit,
    // with ties going to the even one in the default rounding mode, so 600.4 and 600.5 both become
    // 600.
    MapPos camera() {
        const cv::Point2d c = world.camera();
        return {static_cast<int>(std::nearbyint(c.x)), static_cast<int>(std::nearbyint(c.y))};
    }
    // Goes through the world's whole input record. log.clear() does not touch that record, so in a
    // test with two halves the second count includes the clicks of the first.
    int clicks_on(const std::string& element) {
        int n = 0;
        for (const auto& r : world.inputs())
            if (r.click && r.element == element) ++n;
        return n;
    }
    int arrow_keys() {
        int n = 0;
        for (const auto& r : world.inputs())
            if (!r.click && (r.key == "up" || r.key == "down" || r.key == "left" || r.key == "right")) ++n;
        return n;
    }
    // Runs after the body of each test here, also when a failed ASSERT has left the body early, so
    // every scenario is checked for forbidden inputs without asking for it.
    void TearDown() override { expect_no_forbidden_input(world); }
};

std::string layout_name(const ::testing::TestParamInfo<SceneLayout>& p) { return layout_word(p.param); }

INSTANTIATE_TEST_SUITE_P(Layouts, NavWorld, ::testing::Values(SceneLayout::normal, SceneLayout::small), layout_name);

// A suite of its own for what the small layout does not do: read the position on arrival or walk
// with the arrow keys. gtest ties parameters to the suite name, so a test placed here runs once
// and one on NavWorld runs twice.
class NavWorldNormal : public NavWorld {};
INSTANTIATE_TEST_SUITE_P(Normal, NavWorldNormal, ::testing::Values(SceneLayout::normal), layout_name);

}  // namespace

// ---------------------------------------------------------------- teleports

TEST_P(NavWorld, AFullTeleportToAFarTarget) {
    world.set_camera({600, 600});
    EXPECT_EQ(nav->go(900, 300), (MapPos{900, 300}));
    EXPECT_EQ(camera(), (MapPos{900, 300}));
    EXPECT_TRUE(nav->last_teleported);
    EXPECT_TRUE(log.contains("Isinlaniyor: hedef (900, 300)"));
    // The small layout takes the closing of the dialog as arrival and returns the target unread;
    // the normal one logs the position it read next to the target.
    if (small())
        EXPECT_TRUE(log.contains("Isinlandi (okunmadan): hedef (900, 300), ")) << log.dump();
    else
        EXPECT_TRUE(log.contains("Isinlandi: (900, 300) (hedef (900, 300), ")) << log.dump();
    EXPECT_TRUE(log.messages(core::Level::Warning).empty()) << log.dump();
    EXPECT_EQ(clicks_on("git"), 1);
    EXPECT_EQ(arrow_keys(), 0);
}

TEST_P(NavWorld, TheMagnifierFoundAfterTheSecondNudgeOrNever) {
    world.set_magnifier(1.0, true);  // hidden until the camera moves
    // ... and hidden again at the look after the first nudge.
    world.when(Trigger::grab(world.grabs() + 3), [](GameWorld& w) { w.set_magnifier(1.0, true); });
    EXPECT_EQ(nav->go(900, 300), (MapPos{900, 300}));
    EXPECT_TRUE(log.contains("Buyutec 2. kaydirmadan sonra bulundu")) << log.dump();
    EXPECT_EQ(log.count("Buyutec bulunamadi; kaydirma "), 2u);

    world.set_magnifier(0.0);
    // From here the log counts belong to the second call alone: all four nudges are spent before
    // the attempt counts as blocked.
    log.clear();
    EXPECT_THROW(nav->go(100, 100), TeleportBlocked);
    EXPECT_EQ(log.count("Buyutec bulunamadi; kaydirma "), 4u);
    EXPECT_TRUE(log.contains("Isinlanma basarisiz: sol ustte buyutec bulunamadi (kaydirmalar da denendi)"));
}

TEST_P(NavWorld, TheDialogOpensDuringThePauseOrNever) {
    // The dialog is awaited for 3 s after the click and then through a pause of 5 s. Opening at 4
    // s falls inside the pause, so the second click is not made.
    world.times().teleport_open_s = 4.0;
    EXPECT_EQ(nav->go(900, 300), (MapPos{900, 300}));
    EXPECT_EQ(clicks_on("buyutec"), 1);
    EXPECT_EQ(log.count("Isinlanma: kutu acilmadi; 5 sn bekleyip buyutece tekrar tiklaniyor"), 1u);

    world.times().teleport_open_s = 0.4;
    world.ignore_clicks("buyutec", 2);
    log.clear();
    EXPECT_THROW(nav->go(100, 100), TeleportBlocked);
    // One click from the first half plus the two ignored ones of this half.
    EXPECT_EQ(clicks_on("buyutec"), 3);
    EXPECT_TRUE(log.contains("Isinlanma basarisiz: buyutece iki kez tiklandi, isinlanma kutusu acilmadi"));
    EXPECT_FALSE(world.teleport_open());
}

TEST_P(NavWorld, CoveredLabelsEndTheAttemptAfterTheirLimit) {
    // The cover starts with the click on the magnifier and its 60 s outlast the 20 s limit for the
    // labels. The teleporter is called directly, since the navigator would turn the empty result
    // into a fallback or an exception.
    world.when(Trigger::element("buyutec"), [](GameWorld& w) { w.notify(kOverLabels, 60.0); });
    EXPECT_EQ(nav->teleporter->go(900, 300, !small()), std::nullopt);
    EXPECT_EQ(log.count("Isinlanma: X/Y alanlari gorunmuyor (bildirim ortuyor olabilir), bekleniyor | puanlar "), 1u)
        << log.dump();
    EXPECT_EQ(log.count("Isinlanma: X/Y alanlari gorunmedi (20 sn) | puanlar "), 1u);
    EXPECT_TRUE(log.contains("Isinlanma basarisiz: X/Y alanlari gorunmedi (kutu acik, bir sey ortuyor)"));
    EXPECT_FALSE(world.teleport_open());
    // The dialog did open, so this is an ordinary failure. Blocked is kept for a missing magnifier
    // or a dialog that does not open.
    EXPECT_FALSE(nav->teleporter->last_blocked());
}

TEST_P(NavWorld, OldDigitsAreClearedOnTheSecondAttempt) {
    EXPECT_EQ(nav->go(700, 500), (MapPos{700, 500}));
    log.clear();
    EXPECT_EQ(nav->go(640, 300), (MapPos{640, 300}));
    // The first jump left 700 in the field. Typing 640 behind it gives 700640, of which the first
    // four digits, 7006, are read back. The mismatch makes the second attempt delete before it
    // types.
    EXPECT_TRUE(log.contains("Isinlanma: X alani dogru degil (alanda okunan 7006, istenen 640); deneme 1/3"))
        << log.dump();
    EXPECT_TRUE(log.contains("Isinlanma: X 2. denemede yazildi"));
    EXPECT_TRUE(log.contains("YAZ '640' (once 5 sil) | neden: isinlanma: X=640"));
}

TEST_P(NavWorldNormal, AnOffTargetLandingIsWrongAfterTheRecheck) {
    // The landing is three units off in x, (903, 300) for a target of (900, 300), which is more
    // than the one unit an arrival may be off.
    world.off_target_once({3, 0});
    EXPECT_EQ(nav->teleporter->go(900, 300), std::nullopt);
    EXPECT_TRUE(log.contains("Isinlanma basarisiz: yanlis yer: hedef (900, 300), okunan (903, 300) (")) << log.dump();
    EXPECT_FALSE(world.teleport_open());
}

TEST_P(NavWorldNormal, AnUnreadableArrivalFails) {
    // The line is covered from the jump on, so typing and the click on git go normally and the
    // arrival read is what fails.
    world.when(Trigger::element("git"), [](GameWorld& w) { w.notify(kOverCoords, 30.0); });
    EXPECT_EQ(nav->teleporter->go(900, 300), std::nullopt);
    EXPECT_TRUE(log.contains("Isinlanma basarisiz: varista konum okunamadi (hedef (900, 300), ")) << log.dump();
}

TEST_P(NavWorld, ACameraThatNeverStopsOnlyCostsTheLimit) {
    world.when(Trigger::element("git"), [](GameWorld& w) { w.drift({4.0, 0.0}, 4.0); });
    // The result is left unchecked because the drifting camera may be read away from the target.
    // What counts is that the settle wait gives up once and the attempt goes on.
    nav->teleporter->go(900, 300, !small());
    EXPECT_EQ(log.count("Isinlanma: kamera 3 sn icinde durmadi gibi; devam"), 1u) << log.dump();
}

TEST_P(NavWorld, NetworkLostMidAttemptPassesThrough) {
    ctx->net_guard = true;
    // The network drops at the click on the X field, before the jump. NetworkLost has to leave
    // go() as it is, neither turned into a failed teleport nor answered with arrow keys.
    world.when(Trigger::element("tp_x"), [](GameWorld& w) { w.drop_network(); });
    EXPECT_THROW(nav->go(900, 300), NetworkLost);
    EXPECT_EQ(clicks_on("git"), 0);
    // The harvest engine reconnects, then closes what the attempt left open.
    ctx->net_guard = false;
    const auto ok = world.where("onayla");
    // Must stop the test on failure, since the rectangle is dereferenced on the next line.
    ASSERT_TRUE(ok);
    ctx->input->click(ok->x + ok->width / 2, ok->y + ok->height / 2, "test", false);
    // One second more than the reconnect takes, so the world is back before the dialog is looked
    // for.
    run.clock.advance(world.times().reconnect_s + 1.0);
    nav->teleporter->close_if_open();
    EXPECT_FALSE(world.teleport_open());
}

// ---------------------------------------------------------------- key moves

TEST_P(NavWorldNormal, AFifteenUnitKeyMove) {
    world.set_camera({600, 600});
    // Without a last position go() would teleport whatever the distance. With it the 15 units are
    // under the limit of 20 and the keys are used.
    nav->last = MapPos{600, 600};
    const MapPos got = nav->go(615, 600);
    EXPECT_LE(std::abs(got.x - 615), 2);
    EXPECT_LE(std::abs(got.y - 600), 2);
    EXPECT_EQ(got, camera());
    EXPECT_FALSE(nav->last_teleported);
    EXPECT_TRUE(log.contains("Hedefe varildi: " + bot::pos_text(got) + " (hedef (615, 600), ")) << log.dump();
    EXPECT_EQ(clicks_on("buyutec"), 0);
}

TEST_P(NavWorldNormal, AtGameSpeedTwoTheFactorIsLearned) {
    world.times().speed_factor = 2.0;
    world.set_camera({600, 600});
    nav->last = MapPos{600, 600};
    int x = 600;
    for (int i = 0; i < 5; ++i) {
        // The targets alternate 618, 600, 618, 600, 618, so the factor has several short moves to
        // be learned from while the camera stays near its start.
        x += i % 2 ? -18 : 18;
        nav->go(x, 600);
    }
    EXPECT_NEAR(nav->speed(), 2.0, 0.4);
    EXPECT_GE(log.count("Kamera hizi ayarlandi: tus basma katsayisi x"), 1u);
    EXPECT_EQ(clicks_on("git"), 0);
}

TEST_P(NavWorldNormal, FiveUnreadableReadsEndAKeyMove) {
    world.set_camera({600, 600});
    world.notify(kOverCoords, 600.0);
    try {
        nav->move_to(615, 600);
        ADD_FAILURE();
    } catch (const NavigationError& e) {
        EXPECT_STREQ(e.what(), "Konum 5 denemede okunamadi; hedef (615, 600) birakildi");
    }
    // Five reads have four nudges between them; after the fifth the move ends without another
    // nudge.
    EXPECT_EQ(log.count("Konum okunamadi ("), 4u);
}

// ---------------------------------------------------------------- the band

TEST_P(NavWorldNormal, ABorderCrossedInAHoldLatchesOnce) {
    world.set_camera({600, 600});
    // The border lies between 600 and 615, so the move to the right has to cross it.
    world.add_region_border('x', 608);
    world.times().band_delay_s = 0.1;
    nav->last = MapPos{600, 600};
    nav->go(615, 600);
    EXPECT_TRUE(nav->region_seen());
    EXPECT_EQ(log.count("Bolge seridi goruldu: kamera baska bir bolgeye gecti ("), 1u) << log.dump();
}

TEST_P(NavWorld, ABorderCrossedInTheTeleportsSettleFramesLatchesOnce) {
    world.set_camera({600, 600});
    // The border lies between the start at 600 and the target at 900, so it is crossed by the jump
    // and the band shows while the teleporter waits for the camera to settle.
    world.add_region_border('x', 700);
    nav->go(900, 300);
    EXPECT_TRUE(nav->region_seen());
    EXPECT_EQ(log.count("Bolge seridi goruldu: "), 1u) << log.dump();
}

TEST_P(NavWorld, TheBandWithThePassWarningIsNone) {
    world.set_camera({600, 600});
    world.add_region_border('x', 700);
    // The border is crossed as in the test above; the pass warning shown with the band is the one
    // difference, and it must keep the region from latching.
    world.band_with_pass(true);
    nav->go(900, 300);
    EXPECT_FALSE(nav->region_seen());
    EXPECT_FALSE(log.contains("Bolge seridi goruldu"));
}
