// The user's own stop is never reported as an error. The live source runs the
// bot's own sessions on the game world; at the first tick of an arrow-key hold
// the desktop does what a case says: the panel's PAUSE, STOP or the stop key,
// the front passing to the panel through a moment with no active window (as a
// window manager does it), another program taking the front. The user's stop
// ends calm: no alert, no "BOT DURDU" line, no error screenshot.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/i18n.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/world_run.hpp"
#include "ui/sources/bot_session.hpp"
#include "ui/sources/live.hpp"
#include "ui/sources/live_fixture.hpp"

namespace zelto::ui {
namespace {

namespace fs = std::filesystem;
using core::i18n::t;
using platform::sim::SimWindow;

// How long the window manager leaves no window active on the way to the panel.
constexpr double kNoWindowS = 0.009;

class UserStopIsNeverAnError;

enum class End { paused, closed_end, closed_f12, alert };

struct StopCase {
    const char* name;
    std::function<void(UserStopIsNeverAnError&)> act;  // on the bot's thread, at the first tick of the hold
    End end;
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

class UserStopIsNeverAnError : public ::testing::TestWithParam<StopCase> {
public:
    UserStopIsNeverAnError()
        : run(zelto::testing::SceneLayout::normal,
              zelto::testing::game_config({{"logging.error_dir", (dir / "hatalar").string()},
                                           {"harvest.small_city.cache", (dir / "sehir.json").string()},
                                           {"safety.corner_brake", false},
                                           {"safety.alert_sound", false},
                                           {"history.min_minutes", 0}})) {
        run.world.set_home(cv::Point2d{600, 600});
        run.world.add_gem({612, 603});
        // Off the monitor, so that they cover nothing of the game.
        SimWindow own;
        own.pid = run.os.process().process_id();
        own.frame = {-900, -900, -500, -600};
        panel = run.os.add_window(own);
        SimWindow notes;
        notes.frame = {-400, -900, -100, -600};
        other = run.os.add_window(notes);
        run.os.set_active(run.desktop.game);
    }
    void SetUp() override {
        core::i18n::set_language("en");
        LiveOptions options;
        options.make_session = bot_sessions(run.os);
        options.load_config = [this] { return run.cfg; };
        options.root = dir.path();
        options.clock = &run.clock;
        source = std::make_unique<BotSource>(run.os, std::move(options));
    }
    void TearDown() override {
        if (source) source->close();
        core::i18n::set_language("tr");
    }

    // Runs `act` on the bot's thread at the first tick of an arrow-key hold.
    void at_first_hold_tick(std::function<void()> act) {
        run.os.on("foreground", [this, act = std::move(act), done = false]() mutable {
            if (done || !arrow_held()) return;
            done = true;
            act();
        });
    }
    // Runs `act` at the first look at the front from `seconds` on.
    void after(double seconds, std::function<void()> act) {
        run.os.on("foreground", [this, at = run.clock.now() + seconds, act = std::move(act), done = false]() mutable {
            if (done || run.clock.now() < at) return;
            done = true;
            act();
        });
    }
    bool arrow_held() const {
        const auto keys = run.os.held_keys();
        return std::any_of(keys.begin(), keys.end(), [](std::uint16_t vk) { return vk >= 37 && vk <= 40; });
    }
    std::size_t screenshots() const {
        const fs::path folder = dir / "hatalar";
        if (!fs::exists(folder)) return 0;
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }

    zelto::testing::TempDir dir;
    zelto::testing::WorldRun run;
    platform::WindowId panel = 0;
    platform::WindowId other = 0;
    std::unique_ptr<BotSource> source;
    zelto::testing::LogCapture log{core::Level::Info};
};

TEST_P(UserStopIsNeverAnError, DuringAHold) {
    const StopCase& c = GetParam();
    bool acted = false;
    at_first_hold_tick([&] {
        acted = true;
        c.act(*this);
    });
    source->start(Settings::from_config(run.cfg));
    ASSERT_TRUE(source->wait_worker(120.0)) << log.dump();
    ASSERT_TRUE(acted) << "no hold came";
    const Snapshot snap = source->snapshot();
    std::vector<std::string> events;
    for (const Event& e : source->drain_events()) events.push_back(e.text);
    EXPECT_FALSE(snap.running);
    EXPECT_TRUE(run.os.held_keys().empty());
    if (c.end == End::alert) {
        ASSERT_NE(snap.alert, nullptr);
        EXPECT_EQ(snap.alert->title, t("alert.stopped"));
        EXPECT_TRUE(log.contains("BOT DURDU (FocusLost): Tus basiliyken oyun arkaya dustu; birakildi.")) << log.dump();
        EXPECT_EQ(screenshots(), 1u);
        EXPECT_TRUE(snap.paused) << "the harvester is kept for RESUME";
        return;
    }
    EXPECT_EQ(snap.alert, nullptr) << snap.alert->title << ": " << snap.alert->message;
    EXPECT_FALSE(log.contains("BOT DURDU")) << log.dump();
    EXPECT_EQ(screenshots(), 0u);
    EXPECT_EQ(snap.paused, c.end == End::paused);
    if (c.end == End::paused) {
        EXPECT_NE(std::find(events.begin(), events.end(), t("ev.paused")), events.end());
    } else {
        const std::string reason = c.end == End::closed_f12 ? "f12" : "end";
        EXPECT_TRUE(log.contains("Oturum kapandi (" + reason + ")")) << log.dump();
    }
}

const StopCase kStops[] = {
    {"PauseWhileTheFrontPassesThroughNoWindow",
     [](UserStopIsNeverAnError& test) {
         test.run.os.set_active(0);
         test.after(kNoWindowS, [&test] {
             test.run.os.set_active(test.panel);
             test.source->pause();
         });
     },
     End::paused},
    {"PanelClickedWhileTheFrontPassesThroughNoWindow",
     [](UserStopIsNeverAnError& test) {
         test.run.os.set_active(0);
         test.after(kNoWindowS, [&test] { test.run.os.set_active(test.panel); });
     },
     End::paused},
    // The switch has tripped before the step saw the front go.
    {"PauseThenAnotherProgramInFront",
     [](UserStopIsNeverAnError& test) {
         test.source->pause();
         test.run.os.set_active(test.other);
     },
     End::paused},
    {"StopThenNoWindowInFront",
     [](UserStopIsNeverAnError& test) {
         test.source->end();
         test.run.os.set_active(0);
     },
     End::closed_end},
    {"StopKeyThenAnotherProgramInFront",
     [](UserStopIsNeverAnError& test) {
         test.run.os.press_key("f12");
         test.run.os.set_active(test.other);
     },
     End::closed_f12},
    {"AnotherProgramTakesTheFront", [](UserStopIsNeverAnError& test) { test.run.os.set_active(test.other); },
     End::alert},
};

INSTANTIATE_TEST_SUITE_P(Cases, UserStopIsNeverAnError, ::testing::ValuesIn(kStops),
                         [](const ::testing::TestParamInfo<StopCase>& c) { return std::string(c.param.name); });

// The live source judges a run's end the same way whatever session it runs:
// the step a stop cut short may raise anything on its way out.
class UserStopIsNeverAnErrorAtTheSource : public testing::LiveFixture {};

TEST_F(UserStopIsNeverAnErrorAtTheSource, ATrippedSwitchIsTheRunsEndWhateverTheStepRaised) {
    struct Case {
        const char* name;
        std::function<void(BotSource&, core::KillSwitch&)> stop;
        std::exception_ptr raised;
        bool paused;
        std::string closed;  // the closing line's reason when not paused
    };
    const Case cases[] = {
        {"PAUSE, then the front lost to another program", [](BotSource& source, core::KillSwitch&) { source.pause(); },
         std::make_exception_ptr(FocusLost("Tus basiliyken oyun arkaya dustu; birakildi.", false)), true, ""},
        {"STOP, then a capture failure", [](BotSource& source, core::KillSwitch&) { source.end(); },
         std::make_exception_ptr(CaptureError("kare alinamadi")), false, "end"},
        {"the stop key, then a plain input failure",
         [](BotSource&, core::KillSwitch& ks) { ks.request_stop("F12 basildi"); },
         std::make_exception_ptr(InputError("SendInput 1 olaydan 0 tanesini gonderdi (hata 5). Bot yonetici mi?")),
         false, "f12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zelto::testing::LogCapture log;
        testing::Script script;
        script.harvester = std::make_shared<testing::FakeHold>(testing::city_view());
        script.body = [&](testing::ScriptedSession& session) {
            c.stop(*source_, *session.ks);
            std::rethrow_exception(c.raised);
        };
        runs_.next.push_back(std::move(script));
        const std::size_t run = runs_.made.size();
        source_->start(Settings{});
        ASSERT_TRUE(runs_.wait_entered(run));
        source_->drain_events();
        finish_run(run);
        const Snapshot snap = source_->snapshot();
        EXPECT_EQ(snap.alert, nullptr) << snap.alert->title << ": " << snap.alert->message;
        EXPECT_EQ(snap.paused, c.paused);
        EXPECT_EQ(os_.count("error_beep"), 0u);
        if (c.paused) {
            EXPECT_EQ(texts(source_->drain_events()).back(), "warning " + t("ev.paused"));
            source_->end();
        } else {
            EXPECT_TRUE(log.contains("Oturum kapandi (" + c.closed + ")")) << log.dump();
        }
    }
}

}  // namespace
}  // namespace zelto::ui
