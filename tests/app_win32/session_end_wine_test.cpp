// The end of the user's Windows session while a session runs, on the Windows
// desktop itself (Wine on Xvfb, Qt's "windows" platform from the package
// folder). The whole start-up runs in this process (app::run with the panel
// over the live source, its run scripted on the simulated desktop). As the
// system does, another thread sends the panel's window WM_QUERYENDSESSION,
// then WM_ENDSESSION: asking alone, or a session end called off, changes
// nothing; once the session ends, the history holds the record by the time
// WM_ENDSESSION returns, for Windows ends the process soon after.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include "app/entry.hpp"
#include "bot/record/history.hpp"
#include "core/logger.hpp"
#include "platform/platform.hpp"
#include "ui/panel/panel.hpp"
#include "ui/panel/panel_app.hpp"
#include "ui/sources/live_fixture.hpp"

// Last: its macros (ERROR, near) would rewrite the program's own names.
#include <windows.h>

namespace zelto::ui {
namespace {

namespace fs = std::filesystem;

const fs::path kBuild(ZELTO_BINARY_DIR);
// Ends a run that hangs (a message that never closed the window).
constexpr int kWatchdogMs = 60000;

std::string file_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// What the system's side saw, checked once start-up returned.
struct Seen {
    bool entered = false;
    LRESULT query_answer = 0;
    bool query_sent = false, cancel_sent = false, end_sent = false;
    std::size_t records_after_query = 0, records_after_cancel = 0;
    bool running_after_cancel = false;
    std::vector<bot::Record> records_at_end;  // read as WM_ENDSESSION returned
    bool timed_out = false;
};

TEST(SessionEndedBySystem, EndOfTheWindowsSessionRecordsItBeforeTheMessageReturns) {
    const fs::path package = kBuild / "package";
    ASSERT_TRUE(fs::exists(package / "platforms" / "qwindows.dll")) << "no package folder: " << package;
    QCoreApplication::addLibraryPath(QString::fromStdString(package.string()));

    zelto::testing::TempDir dir;
    const fs::path logs = dir / "logs";
    const core::Config cfg = zelto::testing::test_config({{"logging.file", (logs / "bot.log").string()},
                                                          {"safety.corner_brake", false},
                                                          {"safety.require_admin", false},
                                                          {"safety.alert_sound", false}});
    // The run on the simulated desktop: a harvester with its counters, going
    // on until its stop switch is tripped.
    platform::sim::SimPlatform sim;
    zelto::testing::FakeClock clock;
    testing::Runs runs;
    testing::Script script;
    script.hold = false;
    script.harvester = std::make_shared<testing::FakeHold>(testing::city_view(4, 2));
    script.body = [](testing::ScriptedSession& s) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!s.ks->triggered() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        s.ks->check();
    };
    runs.next.push_back(std::move(script));
    BotSource* live = nullptr;
    const SourceFactory make_source = [&](const core::Config&, const app::PanelStart&) -> std::unique_ptr<Source> {
        LiveOptions options;
        options.make_session = runs.factory();
        options.load_config = [&cfg] { return cfg; };
        options.root = dir.path();
        options.clock = &clock;
        auto source = std::make_unique<BotSource>(sim, std::move(options));
        live = source.get();
        return source;
    };

    Seen seen;
    std::thread system;
    platform::Platform& os = platform::native();
    app::Entry entry;
    entry.process = &os.process();
    entry.err = nullptr;
    entry.load_config = [&cfg] { return cfg; };
    entry.make_panel = [&](const core::Config& c, const app::PanelStart& start) {
        std::unique_ptr<app::App> app = open_panel(c, start, os, "zeltopro", make_source);
        Panel* panel = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<Panel*>(top)) panel = found;
        // START once the window is up; the system's side then runs on a thread of its own.
        QTimer::singleShot(0, qApp, [&, panel] {
            live->start(Settings::from_config(cfg));
            const auto hwnd = reinterpret_cast<HWND>(panel->winId());
            system = std::thread([&, hwnd] {
                seen.entered = runs.wait_entered(0);
                if (!seen.entered) return;
                clock.advance(360.0);  // six minutes of the bot running
                DWORD_PTR answer = 0;
                seen.query_sent = SendMessageTimeoutW(hwnd, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL,
                                                      20000, &answer) != 0;
                seen.query_answer = static_cast<LRESULT>(answer);
                seen.records_after_query = bot::history::load(dir.path(), cfg).size();
                // Another program refused: the session goes on.
                seen.cancel_sent = SendMessageTimeoutW(hwnd, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF, SMTO_NORMAL,
                                                       20000, &answer) != 0;
                seen.records_after_cancel = bot::history::load(dir.path(), cfg).size();
                seen.running_after_cancel = live->busy();
                seen.end_sent =
                    SendMessageTimeoutW(hwnd, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 20000, &answer) != 0;
                seen.records_at_end = bot::history::load(dir.path(), cfg);
            });
        });
        QTimer::singleShot(kWatchdogMs, qApp, [&] {
            seen.timed_out = true;
            QApplication::quit();
        });
        return app;
    };

    const int code = app::run({}, entry);
    if (system.joinable()) system.join();
    const std::string log = file_text(logs / "bot.log");
    for (const auto& handler : core::root_logger().handlers()) {
        core::root_logger().remove_handler(handler);
        handler->close();
    }

    ASSERT_FALSE(seen.timed_out) << log;
    ASSERT_TRUE(seen.entered) << log;
    EXPECT_EQ(code, 0);
    ASSERT_TRUE(seen.query_sent);
    EXPECT_NE(seen.query_answer, 0);  // the program never holds the session up
    EXPECT_EQ(seen.records_after_query, 0u);
    ASSERT_TRUE(seen.cancel_sent);
    EXPECT_EQ(seen.records_after_cancel, 0u);
    EXPECT_TRUE(seen.running_after_cancel);
    ASSERT_TRUE(seen.end_sent);
    ASSERT_EQ(seen.records_at_end.size(), 1u) << log;
    const bot::Record& rec = seen.records_at_end[0];
    EXPECT_EQ(rec.reason, "end");
    EXPECT_EQ(rec.active_min, 6.0);
    EXPECT_EQ(rec.stats.at("cells"), 4);
    EXPECT_EQ(rec.stats.at("sent"), 2);
    const auto at_end = log.find("Windows oturumu kapaniyor: panel kapatiliyor");
    ASSERT_NE(at_end, std::string::npos) << log;
    EXPECT_NE(log.find("Oturum kapandi (end): aktif 6.0 dk", at_end), std::string::npos) << log;
    EXPECT_NE(log.find("Oturum gecmise yazildi: 6 dk, 2 gonderim (end)", at_end), std::string::npos) << log;
}

}  // namespace
}  // namespace zelto::ui
