// The live source over scripted sessions: commands, run ends, snapshots and
// the history it writes.
#include "ui/sources/live.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "core/frame_pool.hpp"
#include "support/log_capture.hpp"
#include "ui/sources/harvester_hold.hpp"
#include "ui/sources/live_fixture.hpp"
#include "ui/sources/live_rules.hpp"

namespace zelto::ui::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The bot's own harvester is held the same way as the scripted ones.
static_assert(std::is_base_of_v<HarvestHold, HarvesterHold>);

// The default of 7 differs from the limit of 6 that the scripted harvester reports, so a test can
// tell which of the two a snapshot shows.
Settings settings(int rings_max = 7) {
    Settings s;
    s.rings_max = rings_max;
    return s;
}

// A scripted run announces that it was entered and then stands still until finish_run() releases
// it. In between, a test can move the clock, give commands or even replace the script's body and
// on_close, and the run meets all of it once released.
class LiveSource : public LiveFixture {
protected:
    // Starts a session whose first run has a harvester, and waits until it runs.
    std::shared_ptr<FakeHold> start_with_harvester(bot::HarvestView view = city_view()) {
        // The test and the script share this hold. The test later counts its pauses and checks by
        // pointer that a resumed run is handed the very same one.
        auto hold = std::make_shared<FakeHold>(std::move(view));
        Script script;
        script.harvester = hold;
        // The script has to be queued before start(), because the worker may make its session at
        // once.
        runs_.next.push_back(std::move(script));
        source_->start(settings(), MapPos{600, 600});
        // EXPECT and not ASSERT: a fatal gtest assertion can't stand in a function that returns a
        // value. If the wait fails, the test is marked as failed but goes on.
        EXPECT_TRUE(runs_.wait_entered(0));
        return hold;
    }
    void expect_phase(const Snapshot& s, const std::string& phase, const std::string& detail) {
        EXPECT_EQ(shown(s.phase), phase);
        EXPECT_EQ(shown(s.detail), detail);
    }
};

// Commands given with no session must leave no trace: no phase change, no counters, no event for
// the feed and no worker.
TEST_F(LiveSource, NewSourceIsIdleAndIgnoresCommands) {
    source_->pause();
    source_->resume();
    source_->end();
    const Snapshot a = source_->snapshot();
    EXPECT_FALSE(a.running);
    EXPECT_FALSE(a.paused);
    expect_phase(a, "Ready", "Press START to begin");
    EXPECT_TRUE(a.stats.empty());
    EXPECT_EQ(a.uptime_s, 0.0);
    EXPECT_FALSE(source_->busy());
    EXPECT_TRUE(source_->drain_events().empty());
}

// One session from start to stop key, with its time followed through each place that shows it: 90
// s on the fake clock are an uptime of 90.0, a history record of 1.5 minutes, "1.5 dk" in the log
// and a rounded "2 min" in the summary.
TEST_F(LiveSource, StopKeyClosesTheSessionWithItsReason) {
    zelto::testing::LogCapture log;
    auto hold = start_with_harvester();
    const Snapshot running = source_->snapshot();
    EXPECT_TRUE(running.running);
    expect_phase(running, "Starting", "Startup checks");
    EXPECT_EQ(running.rings_max, 6);  // the harvester's own limit wins over the settings' 7
    EXPECT_EQ(counter(running, "cells"), 4);
    // Looked up with find() since the key must be missing altogether; a zero would be wrong too.
    EXPECT_EQ(running.stats.find("started"), running.stats.end());
    ASSERT_TRUE(running.map);
    EXPECT_EQ(running.map->anchor, (MapPos{600, 600}));
    EXPECT_FALSE(running.map->route);
    EXPECT_EQ(running.tour, std::nullopt);
    // The position given to start() goes two ways: to the map's anchor and to the arguments the
    // session is made with.
    EXPECT_EQ(runs_.session(0)->city, (MapPos{600, 600}));

    source_->start(settings());  // refused while running
    // The clock moves while the run is still held, so all 90 seconds count as active time.
    clock_.advance(90);
    // The key trips the run's switch through the OS handler, and the held run acts on it when
    // finish_run() lets it go.
    os_.press_key("f12");
    finish_run(0);
    const Snapshot s = source_->snapshot();
    EXPECT_FALSE(s.running);
    EXPECT_FALSE(s.paused);
    expect_phase(s, "Session ended", "F12 pressed");
    EXPECT_EQ(s.alert, nullptr);
    EXPECT_EQ(s.uptime_s, 90.0);
    EXPECT_EQ(counter(s, "cells"), 4);  // the last counters stay visible
    // Exactly one close: the end of the run and the end of the session must not both close it.
    EXPECT_EQ(runs_.session(0)->closes.load(), 1);
    // A stop by the user is no error and stays silent, while a failed start beeps once.
    EXPECT_EQ(os_.count("error_beep"), 0u);
    // Nothing was drained since the start, so the feed may hold other events too; hence Contains
    // and not an exact list.
    const auto events = texts(source_->drain_events());
    EXPECT_THAT(events, Contains("warning Emergency stop: F12 pressed"));
    EXPECT_THAT(events, Contains("warning Session ended (F12 pressed)"));
    EXPECT_THAT(events, Contains("info Session summary: 4 cells, 2 troops sent, 3 free nodes seen, active time 2 min"));
    const auto records = history();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].reason, "f12");
    EXPECT_EQ(records[0].active_min, 1.5);
    EXPECT_EQ(records[0].stats.at("sent"), 2);
    // The harvester is paused when a session is kept for a resume. A session that closes leaves
    // the count at 0.
    EXPECT_EQ(hold->pauses(), 0);
    EXPECT_TRUE(log.contains("Oturum kapandi (f12): aktif 1.5 dk"));
    source_->resume();  // nothing to resume
    EXPECT_FALSE(source_->busy());
}

// A run's frames are freed into the process pool, which would keep them for
// the next run however long the panel then stands idle: a paused or a closed
// session's run leaves the pool empty.
TEST_F(LiveSource, ARunsEndGivesBackTheFramesItsRunFreed) {
    // The pool has to be in use before the first frame is allocated, and frame_pool() is
    // dereferenced on the next line.
    core::use_frame_pool();
    const core::FramePool& pool = *core::frame_pool();
    // Each frame dies at the end of its loop turn and hands its 900 x 1600 x 3 = 4,320,000 bytes
    // to the pool. The check for held bytes proves that there is something to give back; without
    // it the later comparisons with 0 could pass on a pool that was never filled. check() then
    // ends the run on the switch that the test has already tripped.
    const auto grabs = [&pool](ScriptedSession& s) {
        for (int k = 0; k < 3; ++k) cv::Mat frame(900, 1600, CV_8UC3, cv::Scalar::all(k));
        EXPECT_GT(pool.held_bytes(), 0u);
        s.ks->check();
    };
    auto hold = start_with_harvester();
    // The first run is entered but still held, so its body can be set now. The second run gets its
    // body before it is queued.
    runs_.session(0)->script_.body = grabs;
    source_->pause();
    finish_run(0);
    ASSERT_TRUE(source_->snapshot().paused);
    EXPECT_EQ(pool.held_bytes(), 0u) << "paused";

    Script second;
    second.body = grabs;
    runs_.next.push_back(std::move(second));
    source_->resume();
    ASSERT_TRUE(runs_.wait_entered(1));
    // The second run ends by closing the session, so both ways out of a run are covered: kept and
    // closed.
    source_->end();
    finish_run(1);
    ASSERT_FALSE(source_->snapshot().paused);
    EXPECT_EQ(pool.held_bytes(), 0u) << "ended";
}

// The corner brake works by looking at the cursor: corner_step() reads the position and trips the
// switch, and check() then ends the run. The cursor is put at (0, 0) before the run is released,
// so a single step is enough.
TEST_F(LiveSource, CornerBrakeClosesWithCorner) {
    start_with_harvester();
    os_.move_cursor({0, 0});
    runs_.session(0)->script_.body = [](ScriptedSession& s) {
        s.ks->corner_step();
        s.ks->check();
    };
    finish_run(0);
    expect_phase(source_->snapshot(), "Session ended", "mouse moved to top-left corner");
    EXPECT_EQ(history().at(0).reason, "corner");
}

// Active time is added up over the runs without the pause between them: 30 s in the first run, 100
// s paused, 30 s in the second give 60 s, and the record says 1.0 minute.
TEST_F(LiveSource, PauseKeepsTheSessionAndResumeContinuesIt) {
    auto hold = start_with_harvester();
    // Clears the events of the start. The drain after the pause clears the feed again, which lets
    // the check after the resume ask for an exact list.
    source_->drain_events();
    source_->pause();
    expect_phase(source_->snapshot(), "Stopping", "The bot is stopping safely");
    // These 30 seconds pass after the pause was asked for but before the run has ended, and they
    // still count as active.
    clock_.advance(30);
    finish_run(0);
    Snapshot paused = source_->snapshot();
    EXPECT_TRUE(paused.paused);
    EXPECT_FALSE(paused.running);
    expect_phase(paused, "Paused", "RESUME continues where it left off");
    EXPECT_EQ(paused.uptime_s, 30.0);
    clock_.advance(100);
    EXPECT_EQ(source_->snapshot().uptime_s, 30.0);  // a pause does not count
    EXPECT_EQ(counter(paused, "cells"), 4);         // the kept harvester is still read
    EXPECT_THAT(texts(source_->drain_events()), Contains("warning Bot paused: session saved (RESUME / STOP)"));
    EXPECT_EQ(hold->pauses(), 1);
    // The history record is written when the session closes; a pause leaves none.
    EXPECT_TRUE(history().empty());

    source_->start(settings());  // a paused session is never dropped by start
    EXPECT_TRUE(source_->snapshot().paused);
    source_->resume();
    const Snapshot resumed = source_->snapshot();
    EXPECT_TRUE(resumed.running);
    expect_phase(resumed, "Resuming", "Startup checks");
    EXPECT_THAT(texts(source_->drain_events()), ElementsAre("info RESUME: session continues where it left off"));
    ASSERT_TRUE(runs_.wait_entered(1));
    // Compared by pointer: the second run goes on with the kept harvester itself, not with a new
    // one that has equal counters.
    EXPECT_EQ(runs_.session(1)->resume, hold);
    EXPECT_EQ(runs_.session(1)->city, (MapPos{600, 600}));
    clock_.advance(30);
    EXPECT_EQ(source_->snapshot().uptime_s, 60.0);
    source_->end();
    // The phase is the same as for a pause, so the detail line is what tells the user which of the
    // two is under way.
    expect_phase(source_->snapshot(), "Stopping", "Ending the session");
    finish_run(1);
    const Snapshot closed = source_->snapshot();
    EXPECT_FALSE(closed.paused);
    expect_phase(closed, "Session ended", "STOP");
    const auto records = history();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].reason, "end");
    EXPECT_EQ(records[0].active_min, 1.0);
}

// The warning belongs to a run's load of the settings. The count is 1 after the start, still 1
// after the pause, and 2 once the resumed run has loaded them again.
TEST_F(LiveSource, EachRunWarnsOnceOfTheDroppedUserSettings) {
    user_settings_ = {{"capture", {{"backend", "gdi"}}}};
    const std::string dropped = "user_settings.json: izin verilmeyen/gecersiz ayar yok sayildi: capture.backend";
    // The capture has to stand before the start, or the first run's warning is missed.
    zelto::testing::LogCapture log;
    start_with_harvester();
    EXPECT_EQ(log.count(dropped), 1u) << log.dump();
    source_->pause();
    finish_run(0);
    EXPECT_EQ(log.count(dropped), 1u) << log.dump();
    source_->resume();
    ASSERT_TRUE(runs_.wait_entered(1));
    EXPECT_EQ(log.count(dropped), 2u) << log.dump();
    // The run's settings still reach its history record.
    source_->end();
    finish_run(1);
    user_settings_ = core::Json::object();
    const auto records = history();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].mode, "topla");
    EXPECT_TRUE(records[0].settings.count("spiral.rings_max")) << records[0].settings.size();
}

TEST_F(LiveSource, PauseDuringStartUpReachesTheNewSwitch) {
    // Whether the pause comes before or after the worker has made its switch,
    // the switch gets it. The run meets its switch only when released, so it
    // cannot have ended before the pause was asked.
    runs_.next.push_back(Script{});
    source_->start(settings());
    source_->pause();
    expect_phase(source_->snapshot(), "Stopping", "The bot is stopping safely");
    ASSERT_TRUE(runs_.wait_entered(0));
    finish_run(0);
    // The switch carries the panel's own reason, which shows that the pause reached it and that
    // nothing else ended the run.
    EXPECT_EQ(runs_.session(0)->ks->reason(), "panelden duraklatildi");
    const Snapshot s = source_->snapshot();
    EXPECT_TRUE(s.paused);  // no harvester yet, yet a pause keeps the session
    expect_phase(s, "Paused", "RESUME continues where it left off");
}

// The first reason on the switch wins. F12 alone closes a session, but after a pause it neither
// replaces the reason nor turns the pause into a close.
TEST_F(LiveSource, PauseThenStopKeyStillPauses) {
    start_with_harvester();
    source_->pause();
    os_.press_key("f12");
    finish_run(0);
    EXPECT_TRUE(source_->snapshot().paused);
    EXPECT_EQ(runs_.session(0)->ks->reason(), "panelden duraklatildi");
}

// Unlike the stop key, end() does override a pause that is still under way: the session closes
// with the reason "end" and is not kept.
TEST_F(LiveSource, PauseThenEndClosesTheSession) {
    start_with_harvester();
    source_->pause();
    source_->end();
    expect_phase(source_->snapshot(), "Stopping", "Ending the session");
    finish_run(0);
    EXPECT_FALSE(source_->snapshot().paused);
    EXPECT_EQ(history().at(0).reason, "end");
}

// A paused session has no run to wait for, so end() closes it within the call and no finish_run()
// follows. The counters come from the view given here, 9 cells and 5 troops, and the active time
// is 0 min because the fake clock never moved.
TEST_F(LiveSource, EndOfAPausedSessionClosesAtOnce) {
    start_with_harvester(city_view(9, 5));
    source_->pause();
    finish_run(0);
    source_->drain_events();
    source_->end();
    const Snapshot s = source_->snapshot();
    EXPECT_FALSE(s.paused);
    expect_phase(s, "Session ended", "STOP");
    EXPECT_THAT(texts(source_->drain_events()),
                ElementsAre("warning Session ended (STOP)",
                            "info Session summary: 9 cells, 5 troops sent, 3 free nodes seen, active time 0 min"));
    // A second end() finds no session: it adds no event and no second history record.
    source_->end();
    EXPECT_TRUE(source_->drain_events().empty());
    EXPECT_EQ(history().size(), 1u);
}

// A first run that fails to start leaves nothing worth resuming, so the session closes. The same
// failure in a resumed run keeps the session paused.
TEST_F(LiveSource, StartupFailureOfAFirstRunClosesWithTheAlert) {
    Script script;
    script.body = [](ScriptedSession&) { throw StartupError("Hicbir karede ekran taninamadi. ayrinti"); };
    runs_.next.push_back(std::move(script));
    source_->start(settings());
    ASSERT_TRUE(runs_.wait_entered(0));
    finish_run(0);
    const Snapshot s = source_->snapshot();
    EXPECT_FALSE(s.paused);
    ASSERT_NE(s.alert, nullptr);
    EXPECT_EQ(s.alert->title, "The bot could not start");
    // The expected text is that of the first sentence alone; the detail behind it makes no
    // difference to the card.
    EXPECT_EQ(s.alert->message, error_text("Hicbir karede ekran taninamadi."));
    expect_phase(s, "Stopped", "The bot could not start");
    EXPECT_EQ(source_->snapshot().alert, s.alert);  // the same object until dismissed
    EXPECT_EQ(os_.count("error_beep"), 1u);
    // An exact list, so the order counts too: the failure, then the end of the session, then the
    // alert card.
    EXPECT_THAT(texts(source_->drain_events()),
                ElementsAre("error Bot stopped: The bot could not start", "warning Session ended (bot stopped)",
                            "warning Panel uyari karti: The bot could not start"));
    EXPECT_EQ(history().at(0).reason, "stopped");
    source_->dismiss_alert();
    EXPECT_EQ(source_->snapshot().alert, nullptr);

    source_->start(settings());  // a new start clears the old alert
    const Snapshot fresh = source_->snapshot();
    EXPECT_EQ(fresh.alert, nullptr);
    EXPECT_TRUE(fresh.stats.empty());
}

// The session was already worth keeping before this run, so a failed resume returns it to the
// pause. The alert is the error's own text, a space and the resume hint.
TEST_F(LiveSource, StartupFailureOfAResumedRunKeepsItPausedWithTheHint) {
    auto hold = start_with_harvester();
    source_->pause();
    finish_run(0);
    Script script;
    script.body = [](ScriptedSession&) { throw StartupError("baslayamadi"); };
    runs_.next.push_back(std::move(script));
    source_->resume();
    ASSERT_TRUE(runs_.wait_entered(1));
    finish_run(1);
    const Snapshot s = source_->snapshot();
    EXPECT_TRUE(s.paused);
    ASSERT_NE(s.alert, nullptr);
    EXPECT_EQ(s.alert->message,
              "baslayamadi Once the problem is fixed, press RESUME: scanning continues where it left off.");
    // One pause for the first run and one for the failed second run, both on the same hold.
    EXPECT_EQ(hold->pauses(), 2);
}

// BotStopped carries its cause as a nested exception, and the card is chosen by that cause. The
// city message is shown as it is, without the resume hint that other pausing failures get.
TEST_F(LiveSource, CityUnreachablePausesWithTheCityAlertUnchanged) {
    start_with_harvester();
    runs_.session(0)->script_.body = [](ScriptedSession&) {
        throw BotStopped("Bot durdu", std::make_exception_ptr(CityUnreachable("sehre donulemiyor")));
    };
    finish_run(0);
    const Snapshot s = source_->snapshot();
    EXPECT_TRUE(s.paused);
    ASSERT_NE(s.alert, nullptr);
    EXPECT_EQ(s.alert->kind, "city");
    EXPECT_EQ(s.alert->message, city_alert()->message);
}

// Moving the mouse ends the run with an exception, yet it is treated as the user's wish: the
// session pauses although no pause was pressed, with no card and no beep.
TEST_F(LiveSource, UserInterruptionPausesWithoutAlert) {
    start_with_harvester();
    runs_.session(0)->script_.body = [](ScriptedSession&) { throw MouseMoved("Fare oynatildi"); };
    source_->drain_events();
    finish_run(0);
    const Snapshot s = source_->snapshot();
    EXPECT_TRUE(s.paused);
    EXPECT_EQ(s.alert, nullptr);
    EXPECT_EQ(os_.count("error_beep"), 0u);
    EXPECT_THAT(texts(source_->drain_events()),
                ElementsAre("warning The bot stopped safely because you clicked the panel or moved the mouse (not an "
                            "error)",
                            "warning Bot paused: session saved (RESUME / STOP)"));
}

// An error kind without a card of its own gets the general title, and its type name goes before
// the message so that the user can report it.
TEST_F(LiveSource, UnexpectedKindShowsItsNameAndStaysOutOfTheFeed) {
    start_with_harvester();
    runs_.session(0)->script_.body = [](ScriptedSession&) { throw NetworkLost("ag yok"); };
    finish_run(0);
    const Snapshot s = source_->snapshot();
    EXPECT_TRUE(s.paused);
    ASSERT_NE(s.alert, nullptr);
    EXPECT_EQ(s.alert->title, "Unexpected error");
    EXPECT_EQ(s.alert->message,
              "NetworkLost: ag yok (details: logs/bot.log) Once the problem is fixed, press RESUME: scanning "
              "continues where it left off.");
    // The internal log line about the unexpected error must not show up in the feed; the card
    // already tells the user.
    for (const std::string& e : texts(source_->drain_events()))
        EXPECT_THAT(e, ::testing::Not(HasSubstr("beklenmeyen")));
}

// Two failures in one run: the body throws first and the close throws after it. The card shows the
// body's failure, the close's goes to the log, and the clean-up after the close still has to
// happen.
TEST_F(LiveSource, FailingCloseStillDisarmsTheSwitchAndShowsTheRunsFailure) {
    start_with_harvester();
    runs_.session(0)->script_.body = [](ScriptedSession&) { throw WindowError("Oyun penceresi bulunamadi (x)"); };
    runs_.session(0)->script_.on_close = [] { throw CaptureError("kapanmadi"); };
    zelto::testing::LogCapture log;
    finish_run(0);
    const Snapshot s = source_->snapshot();
    ASSERT_NE(s.alert, nullptr);
    EXPECT_EQ(s.alert->title, "The bot stopped");
    EXPECT_THAT(s.alert->message, HasSubstr("Game window not found. Is the game running?"));
    EXPECT_TRUE(log.contains("Oturum kapatilamadi: CaptureError: kapanmadi"));
    // The body failed without the switch, so it is still untouched here. That makes the same check
    // after the key press meaningful: an armed handler would have tripped it.
    EXPECT_FALSE(runs_.session(0)->ks->triggered());
    os_.press_key("f12");  // the key handler is gone
    EXPECT_FALSE(runs_.session(0)->ks->triggered());
}

// The permission is checked before a session is made. No scripted run is ever entered, so the test
// waits for the worker itself and then checks that the factory made nothing.
TEST_F(LiveSource, NoAdminStopsBeforeAnySession) {
    require_admin_ = true;
    os_.facts().admin = false;
    source_->start(settings());
    ASSERT_TRUE(source_->wait_worker(kPatienceS));
    const Snapshot s = source_->snapshot();
    ASSERT_NE(s.alert, nullptr);
    EXPECT_EQ(s.alert->title, "No administrator permission");
    EXPECT_THAT(s.alert->message, HasSubstr("Zelto Pro"));
    EXPECT_FALSE(s.paused);
    EXPECT_TRUE(runs_.made.empty());
}

TEST_F(LiveSource, ConfigurationFaultAtStartEndsInTheStoppedAlert) {
    // Thrown from the session factory, so the worker fails with no session to close or to keep.
    runs_.before_make = [](const SessionArgs&) { throw ConfigError("config.json: bot.mode gecersiz"); };
    source_->start(settings());
    ASSERT_TRUE(source_->wait_worker(kPatienceS));
    const Snapshot s = source_->snapshot();
    ASSERT_NE(s.alert, nullptr);
    EXPECT_EQ(s.alert->title, "The bot stopped");
    EXPECT_EQ(s.alert->message, "config.json: bot.mode gecersiz");
}

// The phase is translated each time it is shown, while a command's detail is fixed in the language
// of the moment it was given. After the switch to "tr" the phase changes and the detail stays
// English.
TEST_F(LiveSource, StoppingPhaseFollowsTheLanguageWhileCommandTextsStay) {
    start_with_harvester();
    source_->pause();
    core::i18n::set_language("tr");
    const Snapshot s = source_->snapshot();
    EXPECT_EQ(shown(s.phase), core::i18n::t("ph.stopping"));
    EXPECT_EQ(shown(s.detail), "The bot is stopping safely");
    finish_run(0);
    EXPECT_EQ(shown(source_->snapshot().phase), core::i18n::t("ph.paused"));
    // The language is shared by the whole process. Setting it back also shows that the phase
    // follows in both directions.
    core::i18n::set_language("en");
    EXPECT_EQ(shown(source_->snapshot().phase), "Paused");
}

TEST_F(LiveSource, LogLinesBecomePhasesEventsAndCamera) {
    zelto::testing::LogCapture log;  // lets info records through
    start_with_harvester();
    source_->drain_events();
    // One line feeds three places: the position becomes the detail text, the snapshot's camera and
    // the map's camera.
    core::get_logger("nav").info("Hedefe varildi: (610, 620)");
    core::get_logger("harvest").warning("Beklenmedik bir durum");
    core::get_logger("harvest").info("Ayrinti");
    const Snapshot s = source_->snapshot();
    expect_phase(s, "Scanning", "Position (610, 620)");
    EXPECT_EQ(s.camera, (MapPos{610, 620}));
    EXPECT_EQ(s.map->camera, (MapPos{610, 620}));
    // The exact list shows what stays out of the feed: the position line and the plain info line
    // give no event, the warning does.
    EXPECT_THAT(texts(source_->drain_events()), ElementsAre("warning Beklenmedik bir durum"));
}

// Watch mode has no harvester, hence no counters and no map. For the same reason a failure closes
// the session here, where a gathering run would be kept paused.
TEST_F(LiveSource, WatchModeShowsTheScreenAndClosesOnAFailure) {
    zelto::testing::LogCapture log;
    Script script;
    script.mode = "izle";
    runs_.next.push_back(std::move(script));
    source_->start(settings());
    ASSERT_TRUE(runs_.wait_entered(0));
    // The screen's name is taken from the line, and the list of buttons behind it is left out of
    // the detail.
    core::get_logger("machine").info("DURUM: harita (butonlar: ['buyutec'])");
    const Snapshot s = source_->snapshot();
    expect_phase(s, "Watching", "Screen: harita");
    EXPECT_TRUE(s.stats.empty());
    EXPECT_FALSE(s.map);
    runs_.session(0)->script_.body = [](ScriptedSession&) {
        throw BotStopped("Ekran taninamadi ve Space butonu gorunmuyor");
    };
    finish_run(0);
    const Snapshot closed = source_->snapshot();
    EXPECT_FALSE(closed.paused);
    ASSERT_NE(closed.alert, nullptr);
    EXPECT_EQ(closed.alert->title, "The bot stopped itself");
    EXPECT_EQ(closed.alert->message, core::i18n::t("err.captcha"));  // no resume hint: nothing to resume
    EXPECT_EQ(history().at(0).reason, "stopped");
}

// The counterpart of the watch mode test: the same kind of screen line must not replace the phase
// of a gathering run.
TEST_F(LiveSource, ScreenLinesChangeNothingInTheGatherMode) {
    zelto::testing::LogCapture log;
    start_with_harvester();
    core::get_logger("machine").info("DURUM: harita (butonlar: [])");
    expect_phase(source_->snapshot(), "Starting", "Startup checks");
}

TEST_F(LiveSource, AFailingRuleCostsItsRecordOnly) {
    zelto::testing::LogCapture log;
    start_with_harvester();
    source_->drain_events();
    // The line fits a rule, but 99999999999999999999 is beyond the largest signed 64-bit number,
    // about 9.2e18, so reading the position fails.
    core::get_logger("harvest").info("Spiralin merkezi (sehir) belirlendi: (99999999999999999999, 1)");
    // Comes after the failing line on purpose: its event shows that the later records are still
    // handled.
    core::get_logger("harvest").info("Kita bosaldi");
    source_->snapshot();
    EXPECT_TRUE(log.contains("Panel: gunluk satiri islenemedi"));
    const auto events = texts(source_->drain_events());
    EXPECT_THAT(events, Contains("info A troop is free"));
    // The failure is itself logged as a warning, so it reaches the feed like any other warning.
    EXPECT_THAT(events, Contains(HasSubstr("Panel: gunluk satiri islenemedi")));
}

TEST_F(LiveSource, AHistoryThatCannotBeWrittenStillClosesTheSession) {
    zelto::testing::LogCapture log;
    start_with_harvester();
    source_->pause();
    finish_run(0);
    // The next run cannot load the configuration, so the close has none of
    // its own for the record and loads it again, which fails too.
    broken_config_ = true;
    source_->resume();
    // The run fails before it has a session, so there is nothing to release and the worker is
    // waited for directly.
    ASSERT_TRUE(source_->wait_worker(20.0));
    // The failed load costs the run but not the session, which is still there to be ended.
    ASSERT_TRUE(source_->snapshot().paused);
    source_->end();
    EXPECT_TRUE(log.contains("Oturum gecmisi yazilamadi: config.json: bozuk"));
    EXPECT_FALSE(source_->snapshot().paused);  // the lock was let go
    broken_config_ = false;
    EXPECT_TRUE(history().empty());
}

TEST_F(LiveSource, CloseGivesUpOnAHungWorkerAfterItsWait) {
    source_->close();  // an idle source closes at once
    // A new source whose close() waits for 0.05 s at most, so the hung run doesn't hold up the
    // test.
    make_source(0.05);
    start_with_harvester();
    // Taken while the run's worker is already at work. The count still rises by one after close(),
    // so it covers the workers that a close has left behind, not those that a source still looks
    // after.
    const int before = live_workers_running();
    source_->close();  // the run never meets its switch
    EXPECT_EQ(live_workers_running(), before + 1);
    // The abandoned worker still uses the scripted session and the fixture, so it has to be
    // released and waited for before the test ends and destroys them.
    runs_.release_all();
    EXPECT_TRUE(source_->wait_worker(kPatienceS));
}

}  // namespace
}  // namespace zelto::ui::testing
