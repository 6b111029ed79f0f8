// The teleport dialog on a small simulated game: opening it, typing and
// checking the fields, the jump and the arrival, and every way an attempt fails.
#include "bot/nav/teleporter.hpp"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "base/errors.hpp"
#include "bot/nav/nav_fixture.hpp"
#include "support/log_capture.hpp"

using namespace zelto;
using namespace zelto::testing;

namespace {

// std::count returns a signed difference; the cast lets the tests compare it with unsigned
// literals without a sign warning.
std::size_t count_of(const std::vector<std::string>& keys, const std::string& key) {
    return static_cast<std::size_t>(std::count(keys.begin(), keys.end(), key));
}

}  // namespace

// ---------------------------------------------------------------- the dialog's parts

TEST(TeleportDialog, RegionsPastTheFrameEdgeKeepTheirCentres) {
    cv::Mat frame(60, 80, CV_8UC3, cv::Scalar(30, 30, 30));
    cv::Mat patch(10, 12, CV_8UC3, cv::Scalar(30, 30, 30));
    // The bright block gives the patch a pattern. Without it patch and frame would be the same
    // flat grey, and no position would stand out from the others.
    cv::rectangle(patch, {2, 2}, {8, 6}, cv::Scalar(250, 250, 250), cv::FILLED);
    patch.copyTo(frame(cv::Rect(3, 2, 12, 10)));
    const vision::Template tpl{"t", vision::to_gray(patch)};
    // A region reaching 20 pixels past the left and 10 past the top edge.
    const auto m = bot::TeleportDialog::in_roi(frame, {-20, -10, 60, 40}, tpl);
    ASSERT_TRUE(m);
    // The centre is given in frame coordinates: the patch lies at (3, 2) and half its size is (6,
    // 5), so (9, 7). The region starts at (-20, -10) but is clipped to (0, 0); adding the
    // unclipped corner to the match would put the centre outside the frame.
    EXPECT_EQ(m->center, cv::Point(3 + 6, 2 + 5));
    EXPECT_GT(m->score, 0.99);
    // Too small once clipped for the template: none.
    EXPECT_EQ(bot::TeleportDialog::in_roi(frame, {-20, -10, 28, 15}, tpl), std::nullopt);
}

TEST(TeleportDialog, StateOfOneFrame) {
    NavGame game;
    auto tp = game.teleporter();
    const bot::DialogState closed = tp->dialog().dialog(game.frame());
    EXPECT_FALSE(closed.open);
    EXPECT_FALSE(closed.visible);
    game.state.dialog = true;
    const bot::DialogState open = tp->dialog().dialog(game.frame());
    EXPECT_TRUE(open.open);
    EXPECT_TRUE(open.visible);
    EXPECT_EQ(open.go, kGit);
    ASSERT_EQ(open.scores.size(), 3u);
    // The scores keep a fixed order with git first, and the log lines about missing labels print
    // them in that order.
    EXPECT_EQ(open.scores[0].first, "git");
    // Both field centres are worked out from the place of git alone, so they can be had even while
    // the labels are covered.
    EXPECT_EQ(tp->dialog().field_center(kGit, "x"), cv::Point(785, 300));
    EXPECT_EQ(tp->dialog().field_center(kGit, "y"), cv::Point(918, 300));
    // Labels covered: open, not visible; visible when no label is asked for.
    game.state.labels_covered = true;
    const bot::DialogState covered = tp->dialog().dialog(game.frame());
    EXPECT_TRUE(covered.open);
    EXPECT_FALSE(covered.visible);
    // Two false flags mean that neither label is required, and the open dialog then counts as
    // visible although the labels are covered.
    EXPECT_TRUE(tp->dialog().dialog(game.frame(), {false, false}).visible);
}

TEST(TeleportDialog, AFaintMagnifierNeedsAReadableCoordinateLine) {
    // Every real match scores below the outright mark here: all are faint.
    NavGame game({{"teleport.mag_min_score", 1.01}});
    auto tp = game.teleporter();
    LogCapture log;
    EXPECT_TRUE(tp->dialog().find_magnifier(game.frame(), game.ctx->reader.get()));
    // One message, counted by the text before and after the score. The two parts together make 2,
    // which avoids writing the score into the test.
    EXPECT_EQ(log.count("Buyutec soluk (") + log.count(") ama konum yazisi okundu -> kabul"), 2u);
    // With no reader there is nothing to confirm a faint match, so it is refused.
    EXPECT_FALSE(tp->dialog().find_magnifier(game.frame(), nullptr));
    // Hides the line for a single read: the same faint match that was accepted above is now
    // refused.
    game.hidden_frames = 1;
    EXPECT_FALSE(tp->dialog().find_magnifier(game.frame(), game.ctx->reader.get()));
    // The lower mark is now out of reach as well. Below it a match is refused even though the line
    // can be read.
    NavGame weak({{"teleport.mag_min_score", 1.01}, {"teleport.mag_weak_score", 1.005}});
    EXPECT_FALSE(weak.teleporter()->dialog().find_magnifier(weak.frame(), weak.ctx->reader.get()));
}

TEST(TeleportDialog, TheMagnifierIsSoughtWithNudges) {
    {
        // Seen again after the second nudge.
        NavGame game;
        game.state.magnifier = false;
        // The state is set afresh at each grab from the holds made so far, so the magnifier
        // appears in the first frame grabbed after the second nudge.
        game.on_grab = [](NavGame& g) { g.state.magnifier = g.holds.size() >= 2; };
        auto tp = game.teleporter();
        LogCapture log;
        const auto [at, frame] = tp->dialog().find_magnifier_or_nudge();
        EXPECT_TRUE(at);
        EXPECT_EQ(log.messages_of("teleport"), (std::vector<std::string>{"Buyutec bulunamadi; kaydirma 1/4 (up)",
                                                                         "Buyutec bulunamadi; kaydirma 2/4 (down)",
                                                                         "Buyutec 2. kaydirmadan sonra bulundu"}));
    }
    {
        // Seen only after the last nudge: no "found" line.
        NavGame game;
        game.state.magnifier = false;
        // Four holds use up the list. One more look has to follow the last nudge, otherwise this
        // magnifier would be missed.
        game.on_grab = [](NavGame& g) { g.state.magnifier = g.holds.size() >= 4; };
        auto tp = game.teleporter();
        LogCapture log;
        EXPECT_TRUE(tp->dialog().find_magnifier_or_nudge().first);
        EXPECT_EQ(log.count("Buyutec bulunamadi; kaydirma "), 4u);
        EXPECT_FALSE(log.contains("kaydirmadan sonra bulundu"));
    }
}

TEST(TeleportDialog, CloseIfOpenPressesEscOnlyOnAnOpenDialog) {
    NavGame game;
    auto tp = game.teleporter();
    // Nothing is open, so the result is false and no key is sent. Esc goes to whatever screen is
    // showing, which is why it needs an open dialog.
    EXPECT_FALSE(tp->close_if_open());
    EXPECT_TRUE(game.keys.empty());
    game.state.dialog = true;
    EXPECT_TRUE(tp->close_if_open());
    EXPECT_EQ(game.esc_presses, 1);
    EXPECT_FALSE(game.state.dialog);
    // A dialog that goes by itself between the look and the press: no press.
    game.state.dialog = true;
    int looks = 0;
    game.on_grab = [&](NavGame& g) {
        // The first look finds the dialog open and decides to close it. The second is made right
        // before the key press and finds it gone, so the press is dropped and the result is false.
        if (++looks == 2) g.state.dialog = false;
    };
    LogCapture log;
    EXPECT_FALSE(tp->close_if_open());
    EXPECT_EQ(game.esc_presses, 1);
    EXPECT_TRUE(log.contains("TUS 'esc' basilmadi: artik gerek yok | neden: isinlanma: kutuyu kapat"));
}

// ---------------------------------------------------------------- attempts

TEST(Teleporter, AFullTeleportToAFarTarget) {
    NavGame game;
    auto tp = game.teleporter();
    LogCapture log;
    EXPECT_EQ(tp->go(900, 300), (MapPos{900, 300}));
    EXPECT_EQ(game.camera_at(), (MapPos{900, 300}));
    EXPECT_EQ(game.mag_clicks, 1);
    // One click for each field: both numbers are read back correctly at the first attempt.
    EXPECT_EQ(game.field_clicks, 2);
    EXPECT_EQ(game.git_clicks, 1);
    EXPECT_FALSE(tp->last_blocked());
    EXPECT_TRUE(log.messages(core::Level::Warning).empty()) << log.dump();
    const auto lines = log.messages_of("teleport");
    ASSERT_EQ(lines.size(), 1u) << log.dump();
    EXPECT_TRUE(lines[0].starts_with("Isinlandi: (900, 300) (hedef (900, 300), ")) << lines[0];
    // The magnifier without jitter, at the icon's centre.
    EXPECT_TRUE(log.contains("| neden: isinlanma: buyutec")) << log.dump();
    EXPECT_TRUE(log.contains("YAZ '900' | neden: isinlanma: X=900"));
    EXPECT_TRUE(log.contains("YAZ '300' | neden: isinlanma: Y=300"));
}

TEST(Teleporter, ADialogLeftOpenIsUsedAndTheUnverifiedArrivalReadsNothing) {
    NavGame game;
    // An attempt may start with the dialog still open from before. Clicking the magnifier then
    // would be needless, so the attempt goes straight to the fields.
    game.state.dialog = true;
    auto tp = game.teleporter();
    game.on_grab = [](NavGame& g) {
        if (g.git_clicks > 0) g.hidden_frames = 1000;  // nothing readable after the jump
    };
    LogCapture log;
    // With false the arrival is not read. The closed dialog and a camera at rest are enough, and
    // the target is returned as the position.
    EXPECT_EQ(tp->go(700, 500, false), (MapPos{700, 500}));
    EXPECT_EQ(game.mag_clicks, 0);
    const auto lines = log.messages_of("teleport");
    ASSERT_EQ(lines.size(), 1u) << log.dump();
    EXPECT_TRUE(lines[0].starts_with("Isinlandi (okunmadan): hedef (700, 500), ")) << lines[0];
    EXPECT_TRUE(lines[0].ends_with(" sn'de durdu)"));
}

TEST(Teleporter, AnUnverifiedDialogThatStaysOpenFails) {
    NavGame game;
    game.git_keeps_dialog = true;
    auto tp = game.teleporter();
    LogCapture log;
    EXPECT_EQ(tp->go(700, 500, false), std::nullopt);
    EXPECT_EQ(log.messages(core::Level::Warning),
              (std::vector<std::string>{"Isinlanma basarisiz: Git'e basildi ama kutu kapanmadi (hedef (700, 500))"}));
    // Every failed attempt that leaves the dialog open ends with one Esc, so the next one starts
    // from the plain game view.
    EXPECT_EQ(game.esc_presses, 1);
    EXPECT_FALSE(game.state.dialog);
    EXPECT_FALSE(tp->last_blocked());
}

TEST(Teleporter, TheDialogOpeningDuringThePauseIsTaken) {
    NavGame game;
    // The first wait ends after 3 s, which is logged and photographed. The dialog then opens at 4
    // s, within the pause of 5 s, and is used without a second click.
    game.open_delay_s = 4.0;
    auto tp = game.teleporter();
    LogCapture log;
    EXPECT_EQ(tp->go(900, 300), (MapPos{900, 300}));
    EXPECT_EQ(game.mag_clicks, 1);
    EXPECT_EQ(log.count("Isinlanma: kutu acilmadi; 5 sn bekleyip buyutece tekrar tiklaniyor"), 1u);
    EXPECT_EQ(log.count("Isinlanma: buyutece tiklandi, kutu acilmadi (3 sn) | puanlar "), 1u);
    EXPECT_EQ(game.screenshots("isinlanma_kutusu_acilmadi"), 1u);
}

TEST(Teleporter, ADialogThatNeverOpensIsBlocked) {
    NavGame game;
    // Both clicks of the attempt are swallowed, which uses the counter up, so the later attempt in
    // this test gets its dialog.
    game.ignored_mag_clicks = 2;
    auto tp = game.teleporter();
    LogCapture log;
    EXPECT_EQ(tp->go(900, 300), std::nullopt);
    EXPECT_TRUE(tp->last_blocked());
    EXPECT_EQ(game.mag_clicks, 2);
    EXPECT_EQ(log.count("Isinlanma basarisiz: buyutece iki kez tiklandi, isinlanma kutusu acilmadi"), 1u);
    // Counts the bare prefix: the attempt reports one failure, not one for each click.
    EXPECT_EQ(log.count("Isinlanma basarisiz: "), 1u);
    EXPECT_EQ(game.screenshots("isinlanma_kutusu_acilmadi"), 1u);
    EXPECT_EQ(game.screenshots("isinlanma_engellendi"), 1u);
    // No dialog, so no Esc.
    EXPECT_EQ(game.esc_presses, 0);
    // The next attempt starts unblocked.
    EXPECT_EQ(tp->go(900, 300), (MapPos{900, 300}));
    // The flag describes the latest attempt. Were it not reset at the start, an old blockage would
    // make a later ordinary failure look blocked.
    EXPECT_FALSE(tp->last_blocked());
}

TEST(Teleporter, CoveredLabelsWaitTheirLimitThenFail) {
    NavGame game;
    game.state.dialog = true;
    game.state.labels_covered = true;
    auto tp = game.teleporter();
    LogCapture log;
    const double t0 = game.run.clock.now();
    EXPECT_EQ(tp->go(900, 300), std::nullopt);
    // The wait must use its full limit of 20 s, since a notification may still go away in that
    // time.
    EXPECT_GE(game.run.clock.now() - t0, 20.0);
    // The wait looks at many frames but notes the covered labels once when it begins and once when
    // it gives up.
    EXPECT_EQ(
        log.count("Isinlanma: X/Y alanlari gorunmuyor (bildirim ortuyor olabilir), bekleniyor | puanlar {'git': "), 1u)
        << log.dump();
    EXPECT_EQ(log.count("Isinlanma: X/Y alanlari gorunmedi (20 sn) | puanlar {'git': "), 1u);
    EXPECT_TRUE(log.contains("Isinlanma basarisiz: X/Y alanlari gorunmedi (kutu acik, bir sey ortuyor)"));
    // Nothing is clicked or typed while the labels are hidden, because whatever covers them could
    // take the click instead.
    EXPECT_EQ(game.field_clicks, 0);
    EXPECT_EQ(game.esc_presses, 1);
    EXPECT_FALSE(tp->last_blocked());
}

TEST(Teleporter, LabelsShowingLateAreNoted) {
    NavGame game;
    game.state.dialog = true;
    game.state.labels_covered = true;
    // The capture is evaluated once, when the lambda is made, so t is a fixed moment one second
    // after the start and not one second after each grab.
    game.on_grab = [t = game.run.clock.now() + 1.0](NavGame& g) {
        if (g.run.clock.now() >= t) g.state.labels_covered = false;
    };
    auto tp = game.teleporter();
    LogCapture log;
    EXPECT_EQ(tp->go(900, 300), (MapPos{900, 300}));
    EXPECT_EQ(log.count("Isinlanma: X/Y alanlari gorunmuyor (bildirim ortuyor olabilir)"), 1u);
    // The text stops after the point, so any time from 1.0 to just under 2 s matches and the exact
    // poll does not matter.
    EXPECT_EQ(log.count("Isinlanma: kutu gorundu (1."), 1u) << log.dump();
}

TEST(Teleporter, OldDigitsAreClearedOnTheSecondAttempt) {
    NavGame game;
    // A digit is already in the field. The first attempt types behind it and 5640 is read instead
    // of 640; the second deletes first and gets it right.
    game.state.x = "5";
    auto tp = game.teleporter();
    LogCapture log;
    EXPECT_EQ(tp->go(640, 300), (MapPos{640, 300}));
    EXPECT_EQ(
        log.messages(core::Level::Warning),
        (std::vector<std::string>{"Isinlanma: X alani dogru degil (alanda okunan 5640, istenen 640); deneme 1/3"}));
    EXPECT_TRUE(log.contains("Isinlanma: X 2. denemede yazildi"));
    EXPECT_TRUE(log.contains("YAZ '640' (once 5 sil) | neden: isinlanma: X=640"));
    // Five of each key are one clearing. Delete removes what is behind the cursor and backspace
    // what is in front, so the field is emptied wherever the click put the cursor.
    EXPECT_EQ(count_of(game.keys, "delete"), 5u);
    EXPECT_EQ(count_of(game.keys, "backspace"), 5u);
    // Two clicks for X, one for each attempt, and one for Y, which was empty and right at once.
    EXPECT_EQ(game.field_clicks, 3);
}

TEST(Teleporter, WithoutDigitTemplatesTheFieldsAreJudgedByBrightness) {
    NavGame game;
    // Without templates a number cannot be read, but brightness still tells an empty field from a
    // filled one. X is empty and typed directly; Y holds text and is cleared before the first
    // typing instead of after a failed check.
    game.state.y = "88";  // text already there: cleared at once
    auto tp = game.teleporter(false);
    LogCapture log;
    EXPECT_EQ(tp->go(640, 300), (MapPos{640, 300}));
    EXPECT_TRUE(log.messages(core::Level::Warning).empty()) << log.dump();
    EXPECT_TRUE(log.contains("YAZ '640' | neden: isinlanma: X=640"));
    EXPECT_TRUE(log.contains("YAZ '300' (once 5 sil) | neden: isinlanma: Y=300"));
}

TEST(Teleporter, AFieldThatCannotBeTypedStopsBeforeY) {
    NavGame game;
    game.on_grab = [](NavGame& g) {
        // The labels vanish as soon as X has been clicked, so X cannot be checked and its wait
        // runs into the limit of 20 s.
        if (g.field_clicks == 1) g.state.labels_covered = true;
    };
    auto tp = game.teleporter();
    LogCapture log;
    EXPECT_EQ(tp->go(640, 300), std::nullopt);
    EXPECT_TRUE(log.contains("Isinlanma: X alani gorunmedi (20 sn) | puanlar "));
    EXPECT_TRUE(log.contains("Isinlanma basarisiz: X yazilamadi; Git'e basilmadi"));
    EXPECT_EQ(game.field_clicks, 1);
    // Git must not be pressed with a field in doubt: it would jump to wherever the old or
    // half-typed numbers point.
    EXPECT_EQ(game.git_clicks, 0);
}

TEST(Teleporter, AWrongLandingIsReadTwice) {
    NavGame game;
    // Two units off is the smallest error that counts as a wrong place.
    game.land_offset = {2, 0};
    game.land_offset_times = 1;
    auto tp = game.teleporter();
    int reads_after_jump = 0;
    game.run.reader->map = [&](const cv::Mat&) -> std::optional<MapPos> {
        // Reads before the click on git are left out, so the number covers the arrival alone.
        if (game.git_clicks) ++reads_after_jump;
        return game.camera_at();
    };
    LogCapture log;
    EXPECT_EQ(tp->go(700, 500), std::nullopt);
    // The first pass agrees on (702, 500), and since that is wrong a second one confirms it. The
    // recheck keeps one early read from condemning a good landing.
    EXPECT_EQ(reads_after_jump, 6);  // two agreeing passes of three
    const auto warnings = log.messages(core::Level::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].starts_with("Isinlanma basarisiz: yanlis yer: hedef (700, 500), okunan (702, 500) ("));
    EXPECT_EQ(game.esc_presses, 0);  // the dialog closed with the jump
    // One unit off on both axes is there.
    game.land_offset = {1, -1};
    game.land_offset_times = 1;
    // One unit on each axis is accepted, and the result is the place read, (801, 499), not the
    // target.
    EXPECT_EQ(tp->go(800, 500), (MapPos{801, 499}));
}

TEST(Teleporter, AnUnreadableArrivalIsNotReadAgain) {
    NavGame game;
    auto tp = game.teleporter();
    game.on_grab = [](NavGame& g) {
        if (g.git_clicks > 0) g.hidden_frames = 1000;
    };
    LogCapture log;
    // The recheck is for a position that was read and is wrong. Where nothing could be read the
    // attempt fails under its own reason, without the second look.
    EXPECT_EQ(tp->go(700, 500), std::nullopt);
    EXPECT_TRUE(log.contains("Isinlanma basarisiz: varista konum okunamadi (hedef (700, 500), "));
    EXPECT_FALSE(log.contains("yanlis yer"));
}

TEST(Teleporter, ACameraThatNeverStopsOnlyCostsTheLimit) {
    NavGame game;
    auto tp = game.teleporter();
    game.on_grab = [](NavGame& g) {
        // Starts the drift once the jump is made, with far more grabs than the 3 s limit can use
        // up, so the picture does not come to rest within the wait.
        if (g.git_clicks == 1 && g.drift_grabs == 0) g.drift_grabs = 1000000;
    };
    LogCapture log;
    // The attempt still succeeds: running out of settle time is noted, but the position read
    // afterwards decides.
    EXPECT_EQ(tp->go(700, 500), (MapPos{700, 500}));
    EXPECT_EQ(log.count("Isinlanma: kamera 3 sn icinde durmadi gibi; devam"), 1u);
    game.drift_grabs = 0;
}

TEST(Teleporter, NetworkLostPassesAndTheDialogIsClosedAfter) {
    NavGame game;
    game.ctx->net_guard = true;
    // The network message appears at the first grab after the click on X, in the middle of filling
    // in the dialog.
    game.on_grab = [](NavGame& g) {
        if (g.field_clicks == 1) g.state.network = true;
    };
    auto tp = game.teleporter();
    EXPECT_THROW(tp->go(700, 500), NetworkLost);
    EXPECT_EQ(game.git_clicks, 0);
    // The exception leaves the attempt without any clean-up, so the dialog is still open. Whoever
    // catches NetworkLost has to call close_if_open() after the reconnect.
    EXPECT_TRUE(game.state.dialog);
    // The hook has to go first: field_clicks is still 1, so the next grab would bring the network
    // message back.
    game.on_grab = nullptr;
    game.state.network = false;
    EXPECT_TRUE(tp->close_if_open());
    EXPECT_FALSE(game.state.dialog);
}

TEST(Teleporter, ABorderCrossedInTheSettleFramesLatchesOnce) {
    NavGame game;
    // The jump from 600 to 700 passes this border.
    game.border_x = 650;
    // Built through the navigator because it owns the band watch. The teleporter hands it the
    // settle frames through on_frame; a teleporter on its own has no such watch.
    auto nav = game.navigator();
    LogCapture log;
    EXPECT_EQ(nav->go(700, 500), (MapPos{700, 500}));
    EXPECT_TRUE(nav->region_seen());
    EXPECT_EQ(log.count("Bolge seridi goruldu: "), 1u);
}

// ---------------------------------------------------------------- building

TEST(TeleporterBuild, FromTheConfiguration) {
    // Declared outside the blocks so that the files outlive each game that loads them.
    TempDir dir;
    {
        // The templates are painted by the simulated game itself and saved as PNG, which is
        // lossless, so the loaded images are the same as the ones the other tests use.
        NavGame painter;
        for (const auto& [name, tpl] : painter.dialog_templates())
            cv::imwrite((dir.path() / (name + ".png")).string(), tpl.image);
    }
    // An empty directory that serves twice below: as a place without digit templates and as one
    // without dialog templates.
    std::filesystem::create_directories(dir.path() / "no_digits");
    {
        NavGame game({{"teleport.templates", dir.path().string()}});
        LogCapture log;
        const auto tp = bot::Teleporter::from_config(*game.ctx);
        EXPECT_TRUE(tp->fields().reader());
        EXPECT_TRUE(log.messages_of("teleport").empty());
        EXPECT_FALSE(tp->last_blocked());
        // from_config leaves the hook empty. It is bound by the navigator, so a teleporter used
        // alone does not report frames to anyone.
        EXPECT_FALSE(tp->on_frame);
        EXPECT_EQ(tp->dialog().templates().at("git").image.size(), cv::Size(40, 39));
    }
    {
        // Without the digit templates: one warning, no reader.
        NavGame game({{"teleport.templates", dir.path().string()},
                      {"teleport.digits.dir", (dir.path() / "no_digits").string()}});
        LogCapture log;
        const auto tp = bot::Teleporter::from_config(*game.ctx);
        // Digits are optional: the build goes on without a reader, and the fields are then judged
        // by brightness. The dialog templates below are not optional.
        EXPECT_FALSE(tp->fields().reader());
        EXPECT_EQ(log.messages(core::Level::Warning),
                  (std::vector<std::string>{"Isinlanma: kutu rakam sablonlari yok (tools/build_field_digits); yazilan "
                                            "sayi okunarak dogrulanamayacak"}));
    }
    {
        // A missing template stops the build.
        NavGame game({{"teleport.templates", (dir.path() / "no_digits").string()}});
        try {
            bot::Teleporter::from_config(*game.ctx);
            ADD_FAILURE();
        } catch (const NotFoundError& e) {
            // Checks the start of the message alone, since the rest depends on the temporary
            // directory.
            EXPECT_TRUE(std::string(e.what()).starts_with("Resim bulunamadi: ")) << e.what();
        }
    }
    {
        // The navigator binds the teleporter's frame hook to its band watch.
        NavGame game({{"teleport.templates", dir.path().string()}});
        const auto nav = bot::Navigator::from_config(*game.ctx);
        ASSERT_TRUE(nav->teleporter);
        EXPECT_TRUE(nav->teleporter->on_frame);
        EXPECT_EQ(nav->settings().teleport_min_units, 20);
    }
    {
        // Teleporting off: nothing of it is loaded.
        NavGame game({{"teleport.enabled", false}, {"teleport.templates", "/nonexistent"}});
        // The template path does not exist, so an attempt to load from it would throw as in the
        // case above. Getting a navigator at all shows that the switch is looked at before any
        // file is.
        const auto nav = bot::Navigator::from_config(*game.ctx);
        EXPECT_FALSE(nav->teleporter);
    }
}
