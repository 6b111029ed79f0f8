// The navigator on a small simulated game: consensus reads, nudges, key-hold
// moves with the learned factor, the band watch and the choice between keys and
// the teleport.
#include "bot/nav/navigator.hpp"

#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "bot/nav/camera_read.hpp"
#include "bot/nav/nav_fixture.hpp"
#include "support/log_capture.hpp"

using namespace zelto;
using namespace zelto::testing;

namespace {

// Index of the first message containing `text`, or -1.
long index_of(const std::vector<std::string>& lines, std::string_view text) {
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find(text) != std::string::npos) return static_cast<long>(i);
    return -1;
}

// One entry for each hold in the order made, repeats included. The durations are dropped so that a
// test can compare the exact sequence of keys.
std::vector<std::string> keys_held(const NavGame& game) {
    std::vector<std::string> out;
    for (const auto& [key, seconds] : game.holds) out.push_back(key);
    return out;
}

}  // namespace

// ---------------------------------------------------------------- reading

TEST(CameraRead, PassesNeverMixFramesAndFailedPassesWait) {
    NavGame game;
    // No pass: nothing grabbed.
    auto none = bot::read_camera_stable(*game.ctx, 0);
    EXPECT_EQ(none.xy, std::nullopt);
    EXPECT_TRUE(none.frame.empty());
    EXPECT_EQ(game.grabs, 0);

    // The third frame of the first pass reads one unit off: a new pass of three.
    int n = 0;
    // The counter runs on across passes, so frame 3 alone is off. Pass one reads 500, 500, 501 and
    // is thrown away whole; frames 4 to 6 agree and give the result. Keeping the two good frames
    // of the first pass would end with fewer than six grabs.
    game.run.reader->map = [&](const cv::Mat&) -> std::optional<MapPos> {
        return ++n == 3 ? MapPos{501, 600} : MapPos{500, 600};
    };
    const double t0 = game.run.clock.now();
    auto got = bot::read_camera_stable(*game.ctx, 4);
    EXPECT_EQ(got.xy, (MapPos{500, 600}));
    EXPECT_EQ(game.grabs, 6);
    EXPECT_FALSE(got.frame.empty());
    // Two gaps in each pass and one after the failed one.
    EXPECT_NEAR(game.run.clock.now() - t0, 0.5, 1e-6);

    // Nothing readable: 4 passes, 12 frames, 12 waits of 0.1 s.
    game.run.reader->map = [](const cv::Mat&) { return std::nullopt; };
    const double t1 = game.run.clock.now();
    got = bot::read_camera_stable(*game.ctx, 4);
    EXPECT_EQ(got.xy, std::nullopt);
    // The count is cumulative: 6 frames from the read before and 12 from this one.
    EXPECT_EQ(game.grabs, 18);
    EXPECT_NEAR(game.run.clock.now() - t1, 1.2, 1e-6);
}

TEST(Navigator, ReadOrNudgeWorksThroughTheNudgeList) {
    {
        NavGame game;
        // With false the navigator has no teleporter, so the outcome comes from reads and key
        // holds alone.
        auto nav = game.navigator(false);
        LogCapture log;
        EXPECT_EQ(nav->read_or_nudge("referans gorunum"), (MapPos{600, 600}));
        // A read that works at the first try logs nothing, which keeps the log to the cases where
        // the camera was moved.
        EXPECT_TRUE(log.messages_of("nav").empty());
        EXPECT_EQ(nav->last, (MapPos{600, 600}));
    }
    {
        // Two whole reads unreadable (12 frames each): found after the second nudge.
        NavGame game;
        game.hidden_frames = 24;
        auto nav = game.navigator(false);
        LogCapture log;
        const auto xy = nav->read_or_nudge("referans gorunum");
        // Stops the test here if nothing was read, because the position is dereferenced in the
        // expected text.
        ASSERT_TRUE(xy);
        EXPECT_EQ(log.messages_of("nav"),
                  (std::vector<std::string>{
                      "Konum okunamadi (referans gorunum); kaydirma 1/5 (up)",
                      "Konum okunamadi (referans gorunum); kaydirma 2/5 (up)",
                      "Konum 2. kaydirmadan sonra okundu: " + bot::pos_text(*xy) + " (referans gorunum)"}));
        EXPECT_EQ(keys_held(game), (std::vector<std::string>{"up", "up"}));
        // The caller's text also travels into the reason logged with each key hold, so a nudge can
        // be traced back to the read that asked for it.
        EXPECT_EQ(log.count("| neden: konum okunamadi: referans gorunum"), 2u);
    }
    {
        // An empty nudge list is one short nudge up: two reads at most.
        NavGame game({{"nav.read_nudges", core::Json::array()}});
        game.hidden_frames = 1000;
        auto nav = game.navigator(false);
        EXPECT_EQ(nav->read_or_nudge("x"), std::nullopt);
        ASSERT_EQ(game.holds.size(), 1u);
        EXPECT_NEAR(game.holds[0].second, 0.08, 0.025);
        // A read is at most four passes of three frames, so two failed reads make 24. The other 7
        // are the band watch looking while the camera settles after the nudge.
        EXPECT_EQ(game.grabs, 24 + 7);  // two reads, and the watched settle wait
    }
}

TEST(Navigator, NudgesScaleByTheFactorUpToTheCap) {
    NavGame game;
    auto nav = game.navigator(false);
    // 8 is the upper bound of the factor, and 0.36 s times 8 gives 2.88 s, just below the 3 s at
    // which a hold is cut.
    nav->keep_speed(8.0);
    nav->nudge(2, "test");  // down 0.36 s: 2.88 s
    // The index wraps round the list of five nudges: 7 modulo 5 is 2.
    nav->nudge(7, "test");  // entry 2 again
    ASSERT_EQ(game.holds.size(), 2u);
    EXPECT_EQ(game.holds[0].first, "down");
    EXPECT_NEAR(game.holds[0].second, 2.88, 0.03);
    nav->keep_speed(4.0);
    nav->nudge(2, "test");
    // Same entry with half the factor: 0.36 s times 4 is 1.44 s.
    EXPECT_NEAR(game.holds[2].second, 1.44, 0.03);
    // A nudge uses the factor but does not teach it, so the value set before is still there.
    EXPECT_EQ(nav->speed(), 4.0);
}

TEST(Navigator, AnEmptyHoldTableIsRefusedWhenTheNavigatorIsBuilt) {
    NavGame game;
    bot::NavSettings s = bot::NavSettings::from_config(game.ctx->cfg);
    // The other settings stay as configured, so the empty table is the sole cause of the error. It
    // comes from the constructor, before a move could look up a hold length in a table with no
    // entries.
    s.hold_table.clear();
    EXPECT_THROW(bot::Navigator(*game.ctx, s), ConfigError);
}

// ---------------------------------------------------------------- key moves

TEST(Navigator, AlreadyThereMakesNoHold) {
    NavGame game;
    auto nav = game.navigator(false);
    LogCapture log;
    // The camera is off by 1 in x and 2 in y, and the tolerance of 2 is inclusive on each axis.
    // The result is the position read, not the target asked for.
    EXPECT_EQ(nav->move_to(601, 598), (MapPos{600, 600}));
    EXPECT_EQ(log.messages_of("nav"),
              (std::vector<std::string>{"Hedefe varildi: (600, 600) (hedef (601, 598), 0 adim)"}));
    EXPECT_TRUE(game.keys.empty());
}

TEST(Navigator, KeyMoveReachesATargetXFirst) {
    NavGame game;
    auto nav = game.navigator(false);
    LogCapture log;
    const MapPos got = nav->move_to(615, 590);
    EXPECT_LE(std::abs(got.x - 615), 2);
    EXPECT_LE(std::abs(got.y - 590), 2);
    // The returned position has to be the real one, not an estimate from the hold lengths, because
    // callers and the next move start from it.
    EXPECT_EQ(got, game.camera_at());
    EXPECT_EQ(nav->last, got);
    const auto lines = log.messages_of("nav");
    ASSERT_FALSE(lines.empty());
    // Both axes are off, x by 15 and y by 10, yet the first step deals with x alone.
    EXPECT_EQ(lines[0], "Adim 1: (600, 600) -> hedef (615, 590), right 15 birim (0.43 sn)");
    EXPECT_TRUE(lines.back().starts_with("Hedefe varildi: " + bot::pos_text(got) + " (hedef (615, 590), "));
    // Y only once X is within tolerance.
    const auto keys = keys_held(game);
    // Going from y 600 to 590 takes the down key: down lowers y in these coordinates. The first
    // such hold marks where the x part of the move ends.
    const auto first_down = std::find(keys.begin(), keys.end(), "down");
    // Without a down key the range below would be the whole list and the order of the axes would
    // not be tested.
    ASSERT_NE(first_down, keys.end());
    EXPECT_TRUE(
        std::all_of(keys.begin(), first_down, [](const std::string& k) { return k == "right" || k == "left"; }));
}

TEST(Navigator, TheFactorIsLearnedAtGameSpeedTwo) {
    NavGame game;
    // At factor 2 a hold moves the camera half as far as the table says, so the navigator has to
    // learn to hold twice as long.
    game.factor = 2.0;
    auto nav = game.navigator(false);
    LogCapture log;
    int target = 600;
    for (int i = 0; i < 6; ++i) {
        // The targets go 625, 600, 625 and so on, which gives holds in both directions without
        // leaving the area.
        target += (i % 2 ? -25 : 25);
        nav->move_to(target, 600);
    }
    EXPECT_NEAR(nav->speed(), 2.0, 0.35);
    EXPECT_GE(log.count("Kamera hizi ayarlandi: tus basma katsayisi x"), 1u);
}

TEST(Navigator, FiveUnreadableReadsEndTheMove) {
    NavGame game;
    // Far more frames than five reads can use (at most 60), so the line stays unreadable to the
    // end.
    game.hidden_frames = 100000;
    auto nav = game.navigator(false);
    LogCapture log;
    try {
        nav->move_to(700, 700);
        ADD_FAILURE();
    } catch (const NavigationError& e) {
        EXPECT_STREQ(e.what(), "Konum 5 denemede okunamadi; hedef (700, 700) birakildi");
    }
    // Four nudges, one after each failed read but the last. They follow the start of the
    // configured list, in which up comes twice.
    EXPECT_EQ(keys_held(game), (std::vector<std::string>{"up", "up", "down", "right"}));
    EXPECT_EQ(log.count("Konum okunamadi ("), 4u);
    EXPECT_TRUE(log.contains("Konum okunamadi (4/5), kaydirilip tekrar denenecek (right)"));
}

TEST(Navigator, StepsRunOut) {
    NavGame game;
    game.factor = 1e9;  // the camera never moves
    auto nav = game.navigator(false);
    try {
        nav->move_to(700, 600);
        ADD_FAILURE();
    } catch (const NavigationError& e) {
        EXPECT_STREQ(e.what(), "12 adimda hedefe (700, 600) ulasilamadi");
    }
    // Every step makes one hold. Reading works throughout, so no nudge is mixed into the count.
    EXPECT_EQ(game.holds.size(), 12u);
    // The factor ran to its bound and every hold stopped at the cap.
    EXPECT_EQ(nav->speed(), 8.0);
    EXPECT_NEAR(game.holds.back().second, 3.0, 0.03);
}

TEST(Navigator, AHoldWhoseResultWasNotReadTeachesNothing) {
    NavGame game;
    game.factor = 2.0;
    // Makes the hook fire once. Without it each grab before the next hold would fill the count up
    // to 12 again, and the hidden frames could spill into the read after the nudge.
    bool hid = false;
    game.on_grab = [&](NavGame& g) {
        if (!hid && g.holds.size() == 1) {
            hid = true;
            // Twelve frames are one whole read of four passes, so the position after the first
            // hold is lost and a nudge follows. The distance then measured would mix hold and
            // nudge, and learning from it would spoil the factor.
            g.hidden_frames = 12;  // the read after the first hold
        }
    };
    auto nav = game.navigator(false);
    LogCapture log;
    nav->move_to(630, 600);
    const auto lines = log.messages_of("nav");
    // Without the drop the first hold (half as far as planned) would be learned
    // from at once, before the second step.
    const long adim3 = index_of(lines, "Adim 3: ");
    const long speed = index_of(lines, "Kamera hizi ayarlandi: ");
    ASSERT_GE(adim3, 0) << log.dump();
    // The place in the log stands for the order in time. No adjustment at all (-1) is fine too;
    // one logged before the third step is not.
    EXPECT_TRUE(speed < 0 || speed > adim3) << log.dump();
    EXPECT_TRUE(log.contains("Konum okunamadi (1/5)"));
}

// ---------------------------------------------------------------- the band watch

TEST(BandWatch, SightingsCountOnlyInARowAndLatchOnce) {
    NavGame game;
    auto nav = game.navigator(false);
    NavGame::State band;
    band.band = true;
    // Painted before the band is put into the state, so in spite of its name this is the plain
    // view without the band.
    const cv::Mat with = game.frame();
    game.state = band;
    const cv::Mat banner = game.frame();
    game.state = {};
    LogCapture log;
    // Band, plain, band: the plain frame sets the count back to 0, so the third frame leaves it at
    // 1, and two in a row are needed.
    nav->watch_frame(banner);
    nav->watch_frame(with);
    nav->watch_frame(banner);
    EXPECT_FALSE(nav->region_seen());
    EXPECT_EQ(nav->watch.hits(), 1);
    nav->watch_frame(banner);
    EXPECT_TRUE(nav->region_seen());
    const auto warnings = log.messages(core::Level::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].starts_with("Bolge seridi goruldu: kamera baska bir bolgeye gecti (2 kare; oran "));
    // No position has been read in this test, so the warning has none to give. It must cope with
    // that, since a band can show before the first read.
    EXPECT_TRUE(warnings[0].ends_with("; son bilinen konum None)"));
    EXPECT_EQ(game.screenshots("bolge_seridi"), 1u);
    // Latched: nothing more until reset.
    nav->watch_frame(banner);
    // Called without a frame the watch would have to grab one itself. Once latched it returns
    // before that, so the grab count stays 0; the frames painted above by frame() are not grabs.
    nav->watch_frame();
    EXPECT_EQ(game.grabs, 0);
    EXPECT_EQ(log.messages(core::Level::Warning).size(), 1u);
    // Clears the latch and the count together. A count left over would let one single sighting
    // latch the region again.
    nav->reset_region();
    EXPECT_FALSE(nav->region_seen());
    EXPECT_EQ(nav->watch.hits(), 0);
}

TEST(BandWatch, TheBandWithThePassWarningIsNoBand) {
    NavGame game;
    auto nav = game.navigator(false);
    NavGame::State band;
    band.band = true;
    game.state = band;
    const cv::Mat banner = game.frame();
    band.pass_warning = true;
    game.state = band;
    const cv::Mat pass = game.frame();
    // These two checks give the test its meaning: the band can be found in the frame and the
    // screen is recognised as the pass warning. The zero below therefore comes from the warning
    // and not from a band that went unseen.
    ASSERT_TRUE(nav->watch.band()->visible(pass));
    ASSERT_EQ(game.ctx->screens->recognize(pass).name, "gecit_uyarisi");
    nav->watch_frame(banner);
    nav->watch_frame(pass);
    // The plain banner had brought the count to 1. The frame with the warning does more than add
    // nothing: it breaks the row and takes the count back to 0.
    EXPECT_EQ(nav->watch.hits(), 0);
    nav->watch_frame(pass);
    nav->watch_frame(pass);
    EXPECT_FALSE(nav->region_seen());
}

TEST(BandWatch, WatchedWaitsLookFirstAndEveryPoll) {
    NavGame game;
    auto nav = game.navigator(false);
    const double t0 = game.run.clock.now();
    // Looks come before each pause of 0.1 s and once more at the end. The last pause is cut to
    // 0.05 s, so watching does not lengthen the wait.
    nav->watch_sleep(0.35);
    EXPECT_EQ(game.grabs, 5);  // at 0, 0.1, 0.2, 0.3 and 0.35 s
    EXPECT_NEAR(game.run.clock.now() - t0, 0.35, 1e-9);
    // A wait of no length still looks once, so a caller with a zero settle time does not miss the
    // band.
    nav->watch_sleep(0.0);
    EXPECT_EQ(game.grabs, 6);
    // Switched off: no look, the full wait.
    nav->set_region_watch(false);
    const double t1 = game.run.clock.now();
    nav->watch_sleep(0.35);
    EXPECT_EQ(game.grabs, 6);
    EXPECT_NEAR(game.run.clock.now() - t1, 0.35, 1e-9);
}

TEST(BandWatch, ABorderCrossedInAHoldLatchesOnce) {
    NavGame game;
    // The border lies between the start at 600 and the target at 640. The move goes on after the
    // sighting, and the frames that follow must add neither a second warning nor a second
    // screenshot.
    game.border_x = 612;
    auto nav = game.navigator(false);
    LogCapture log;
    nav->move_to(640, 600);
    EXPECT_TRUE(nav->region_seen());
    EXPECT_EQ(log.count("Bolge seridi goruldu: "), 1u);
    EXPECT_EQ(game.screenshots("bolge_seridi"), 1u);
}

// ---------------------------------------------------------------- going

TEST(Navigator, WithoutTeleporterGoIsTheKeyMove) {
    NavGame game;
    auto nav = game.navigator(false);
    LogCapture log;
    // 40 units is far enough for a teleport and the third argument is true, but with no teleporter
    // the keys are used all the same.
    const MapPos got = nav->go(640, 600, true);
    EXPECT_LE(std::abs(got.x - 640), 2);
    EXPECT_FALSE(nav->last_teleported);
    EXPECT_FALSE(log.contains("Isinlaniyor: "));
}

TEST(Navigator, FarTargetsTeleportAndNearOnesUseKeys) {
    {
        // Last (600, 600), target (615, 580): 20 units, the teleport first.
        NavGame game;
        auto nav = game.navigator();
        nav->last = MapPos{600, 600};
        LogCapture log;
        // The distance is the larger of the two axis differences: 15 in x and 20 in y make 20,
        // which is just enough, since the limit itself counts as far.
        EXPECT_EQ(nav->go(615, 580), (MapPos{615, 580}));
        EXPECT_TRUE(log.contains("Isinlaniyor: hedef (615, 580) (20 birim)"));
        EXPECT_TRUE(log.contains("Isinlandi: (615, 580) (hedef (615, 580), "));
        EXPECT_TRUE(nav->last_teleported);
        EXPECT_EQ(nav->last, (MapPos{615, 580}));
        EXPECT_TRUE(game.holds.empty());
        EXPECT_EQ(game.git_clicks, 1);
    }
    {
        // 19 units: keys.
        NavGame game;
        auto nav = game.navigator();
        nav->last = MapPos{600, 600};
        LogCapture log;
        // Differences of 19 and 10 make 19. A straight-line distance would be over 21 and would
        // choose the teleport, so this case pins down how distance is measured.
        const MapPos got = nav->go(619, 610);
        EXPECT_LE(std::abs(got.x - 619), 2);
        EXPECT_FALSE(log.contains("Isinlaniyor"));
        EXPECT_EQ(game.git_clicks, 0);
        EXPECT_FALSE(nav->last_teleported);
    }
    {
        // No last position: the teleport, without a distance.
        NavGame game;
        auto nav = game.navigator();
        LogCapture log;
        nav->go(900, 300);
        EXPECT_TRUE(log.contains("Isinlaniyor: hedef (900, 300)"));
        // The part in brackets is left out when there is no last position, as there is nothing to
        // measure from.
        EXPECT_FALSE(log.contains("birim)"));
        EXPECT_EQ(game.camera_at(), (MapPos{900, 300}));
    }
}

TEST(Navigator, ABlockedTeleportFirstIsTeleportBlockedWithoutKeys) {
    NavGame game;
    game.state.magnifier = false;
    auto nav = game.navigator();
    LogCapture log;
    try {
        nav->go(900, 300);
        ADD_FAILURE();
    } catch (const TeleportBlocked& e) {
        EXPECT_STREQ(e.what(), "Isinlanma engellendi (hedef (900, 300)): buyutec ya da isinlanma kutusu acilmiyor");
    }
    // Exactly one warning: the teleporter reports the cause, and the navigator passes the failure
    // on as an exception without logging it a second time.
    EXPECT_EQ(log.messages(core::Level::Warning),
              (std::vector<std::string>{"Isinlanma basarisiz: sol ustte buyutec bulunamadi (kaydirmalar da denendi)"}));
    EXPECT_EQ(game.screenshots("isinlanma_engellendi"), 1u);
    // Only the magnifier's four nudges were held.
    EXPECT_EQ(keys_held(game), (std::vector<std::string>{"up", "down", "right", "left"}));
    EXPECT_FALSE(nav->last_teleported);
}

TEST(Navigator, KeysFirstThenABlockedTeleportRaisesTheKeyMovesError) {
    NavGame game;
    game.state.magnifier = false;
    game.factor = 1e9;  // keys get nowhere
    auto nav = game.navigator();
    // Ten units from the last position, so the keys go first and the teleport is the fallback, the
    // reverse of the test above.
    nav->last = MapPos{600, 600};
    LogCapture log;
    try {
        nav->go(610, 600);
        ADD_FAILURE();
    } catch (const TeleportBlocked&) {
        ADD_FAILURE() << "the key move's error is expected";
    } catch (const NavigationError& e) {
        EXPECT_STREQ(e.what(), "12 adimda hedefe (610, 600) ulasilamadi");
    }
    EXPECT_TRUE(log.contains("Yon tuslariyla olmadi (12 adimda hedefe (610, 600) ulasilamadi); isinlanma deneniyor"));
    // The blocked teleport is logged, but the error raised is the one from the key move, which was
    // the first choice for this distance.
    EXPECT_EQ(log.count("Isinlanma basarisiz: "), 1u);
}

TEST(Navigator, ATeleportThatFailsFallsBackToKeysOnce) {
    NavGame game;
    // The jump lands at (640, 625), five units off in y. The offset is used up by that one
    // landing, and the keys then correct from where the camera really is.
    game.land_offset = {0, 5};
    game.land_offset_times = 1;
    auto nav = game.navigator();
    LogCapture log;
    const MapPos got = nav->go(640, 620);
    EXPECT_TRUE(log.contains("Isinlanma basarisiz: yanlis yer: hedef (640, 620), okunan (640, 625) ("));
    EXPECT_TRUE(log.contains("Isinlanma olmadi; yon tuslariyla gidiliyor"));
    EXPECT_LE(std::abs(got.y - 620), 2);
    EXPECT_FALSE(nav->last_teleported);
    // The teleport is not tried again after the fallback.
    EXPECT_EQ(game.git_clicks, 1);
}

TEST(Navigator, TheSmallLayoutTeleportsUnreadAndNeverUsesArrows) {
    {
        NavGame game({}, true);
        // Guards the set-up: in the normal layout a target this near would go by keys.
        ASSERT_EQ(game.ctx->game.layout.name, "small");
        auto nav = game.navigator();
        nav->last = MapPos{600, 600};
        game.on_grab = [](NavGame& g) {
            if (g.git_clicks > 0) g.hidden_frames = 1000;  // never read back
        };
        LogCapture log;
        // Three units would be a key move in the normal layout. Here the teleport is used for any
        // distance, and the target itself is returned and kept as the last position because
        // nothing can be read after the jump.
        EXPECT_EQ(nav->go(603, 600), (MapPos{603, 600}));
        EXPECT_TRUE(log.contains("Isinlaniyor: hedef (603, 600) (3 birim)"));
        EXPECT_TRUE(log.contains("Isinlandi (okunmadan): hedef (603, 600), "));
        EXPECT_TRUE(nav->last_teleported);
        EXPECT_EQ(nav->last, (MapPos{603, 600}));
    }
    {
        // An ordinary failure ends the call; no arrow key is touched.
        NavGame game({}, true);
        // The dialog stays open after the click on git. Without a position read, its closing is
        // the one sign that the jump was made, so the attempt fails.
        game.git_keeps_dialog = true;
        auto nav = game.navigator();
        try {
            nav->go(700, 600);
            ADD_FAILURE();
        } catch (const TeleportBlocked&) {
            ADD_FAILURE();
        } catch (const NavigationError& e) {
            EXPECT_STREQ(e.what(), "Isinlanma basarisiz; hedef (700, 600) birakildi");
        }
        EXPECT_TRUE(game.holds.empty());
        EXPECT_FALSE(nav->last_teleported);
    }
    {
        // Blocked: TeleportBlocked, and the magnifier's nudges are the only holds.
        NavGame game({}, true);
        // The magnifier is visible but both clicks on it go unanswered, so it is not searched for
        // with nudges and the list of holds stays empty.
        game.ignored_mag_clicks = 2;
        auto nav = game.navigator();
        EXPECT_THROW(nav->go(700, 600), TeleportBlocked);
        EXPECT_TRUE(game.holds.empty());
    }
}
