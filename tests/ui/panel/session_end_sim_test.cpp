// The program ended by the system mid-session: SIGTERM, SIGINT and SIGHUP
// each end it as the panel's close button does. The whole start-up runs in
// this process (app::run with the panel over the live source), the bot plays
// the game world on its fake clock, and a real signal goes to the process
// once the run has gathered for a while. The session must then be in the
// history with its minutes and counts, the log must name the signal, and
// start-up must return 0.
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/entry.hpp"
#include "bot/record/history.hpp"
#include "core/logger.hpp"
#include "support/temp_dir.hpp"
#include "support/world_run.hpp"
#include "ui/panel/night_run.hpp"
#include "ui/panel/panel_app.hpp"
#include "ui/sources/live.hpp"

namespace zelto::ui {
namespace {

namespace fs = std::filesystem;
using zelto::testing::WorldRun;

struct SignalCase {
    int number;
    const char* name;
};

std::ostream& operator<<(std::ostream& out, const SignalCase& c) { return out << c.name; }

// Simulated seconds the bot gathers before the signal comes.
constexpr double kGatherS = 45.0;
// Ends a run that hangs (a signal that never closed the window).
constexpr int kWatchdogMs = 120000;

std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class SessionEndedBySystem : public ::testing::TestWithParam<SignalCase> {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    void TearDown() override {
        // Start-up set up the log file of this test's folder.
        for (const auto& handler : core::root_logger().handlers()) {
            core::root_logger().remove_handler(handler);
            handler->close();
        }
    }
};

TEST_P(SessionEndedBySystem, RecordsTheSessionAndExitsCleanly) {
    const SignalCase sig = GetParam();
    zelto::testing::TempDir dir;
    const fs::path logs = dir / "logs";
    const core::Config cfg = zelto::testing::game_config({{"logging.file", (logs / "bot.log").string()},
                                                          {"logging.error_dir", (logs / "hatalar").string()},
                                                          {"harvest.small_city.cache", (logs / "sehir.json").string()},
                                                          {"history.min_minutes", 0.5}});
    WorldRun run(zelto::testing::SceneLayout::normal, cfg);
    run.world.set_home(cv::Point2d{600, 600});
    run.world.add_gem({612, 603});
    run.world.add_gem({585, 610});

    BotSource* live = nullptr;
    std::shared_ptr<zelto::testing::NightSession> session;
    const SourceFactory make_source = [&](const core::Config&, const app::PanelStart&) -> std::unique_ptr<Source> {
        LiveOptions options;
        options.make_session = [&](const SessionArgs& args) -> std::shared_ptr<LiveSession> {
            session = std::make_shared<zelto::testing::NightSession>(run.os, args, bot::SessionParts{run.makers(), {}},
                                                                     [] {});
            return session;
        };
        options.load_config = [&cfg] { return cfg; };
        options.root = dir.path();
        options.clock = &run.clock;
        auto source = std::make_unique<BotSource>(run.os, std::move(options));
        live = source.get();
        return source;
    };

    double started = 0.0;
    bool signalled = false;
    bool timed_out = false;
    app::Entry entry;
    entry.process = &run.os.process();
    entry.err = nullptr;
    entry.load_config = [&cfg] { return cfg; };
    entry.make_panel = [&](const core::Config& c, const app::PanelStart& start) {
        std::unique_ptr<app::App> app = open_panel(c, start, run.os, "zeltopro", make_source);
        // The timers go with the application.
        QTimer::singleShot(0, qApp, [&] {
            started = run.clock.now();
            live->start(Settings::from_config(cfg));
        });
        auto* poll = new QTimer(qApp);
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, [&, poll] {
            const Snapshot snap = live->snapshot();
            if (!snap.running || run.clock.now() - started < kGatherS || counter(snap, "cells") < 1) return;
            poll->stop();
            signalled = true;
            // To the process, as kill(1) sends it: any thread may take it.
            ::kill(::getpid(), sig.number);
        });
        poll->start();
        QTimer::singleShot(kWatchdogMs, qApp, [&] {
            timed_out = true;
            QApplication::quit();
        });
        return app;
    };

    const int code = app::run({}, entry);

    ASSERT_FALSE(timed_out) << read_text(logs / "bot.log");
    ASSERT_TRUE(signalled);
    EXPECT_EQ(code, 0);
    const std::string log = read_text(logs / "bot.log");
    const std::string line = std::string("Kapatma sinyali alindi (") + sig.name + "): panel kapatiliyor";
    const auto at_signal = log.find(line);
    ASSERT_NE(at_signal, std::string::npos) << log;
    // The close button's way: the stop switch, the session's close, its record.
    for (const char* next :
         {"ACIL DURDURMA: panelden kapatildi", "OZET: ", "Oturum kapandi (end): aktif ", "Oturum gecmise yazildi: "})
        EXPECT_NE(log.find(next, at_signal), std::string::npos) << next << "\n" << log;

    const std::vector<bot::Record> records = bot::history::load(dir.path(), cfg);
    ASSERT_EQ(records.size(), 1u) << log;
    const bot::Record& rec = records[0];
    EXPECT_EQ(rec.reason, "end");
    EXPECT_EQ(rec.mode, "topla");
    // Every second the bot ran, on its clock, up to the record's end.
    const double active_s = run.clock.now() - started;
    EXPECT_GE(active_s, kGatherS);
    EXPECT_NEAR(rec.active_min, active_s / 60.0, 0.006);
    // The counters the harvester ended with.
    ASSERT_NE(session, nullptr);
    const auto hold = session->harvester();
    ASSERT_NE(hold, nullptr);
    const bot::Stats& stats = hold->view()->stats;
    EXPECT_GE(stats.cells, 1);
    for (const auto& [name, value] : stats.counters()) EXPECT_EQ(rec.stats.at(std::string(name)), value) << name;
    // Nothing the bot held stays down.
    EXPECT_TRUE(run.os.held_keys().empty());
    EXPECT_TRUE(run.os.held_buttons().empty());
}

INSTANTIATE_TEST_SUITE_P(Signals, SessionEndedBySystem,
                         ::testing::Values(SignalCase{SIGTERM, "SIGTERM"}, SignalCase{SIGINT, "SIGINT"},
                                           SignalCase{SIGHUP, "SIGHUP"}),
                         [](const ::testing::TestParamInfo<SignalCase>& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace zelto::ui
