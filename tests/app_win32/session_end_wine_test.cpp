// The end of the user's Windows session while a session runs, on the Windows
// desktop itself (Wine on Xvfb, Qt's "windows" platform from the package
// folder), the panel over the live source, its run scripted on the simulated
// desktop. As the system does, another thread sends the panel's window
// WM_QUERYENDSESSION, then WM_ENDSESSION: asking alone, or a session end called off, changes
// nothing; once the session ends, the history holds the record by the time
// WM_ENDSESSION returns, for Windows ends the process soon after.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include "app/entry.hpp"
#include "bot/record/history.hpp"
#include "core/i18n.hpp"
#include "core/logger.hpp"
#include "platform/platform.hpp"
#include "support/eventually.hpp"
#include "support/log_capture.hpp"
#include "ui/panel/panel.hpp"
#include "ui/panel/panel_app.hpp"
#include "ui/sources/live_fixture.hpp"

// Last: its macros (ERROR, near) would rewrite the program's own names.
#include <windows.h>

namespace zelto::ui {
namespace {

namespace fs = std::filesystem;

const fs::path kBuild(ZELTO_BINARY_DIR);
// How long the panel may take to answer one of the system's messages: the
// shared bound, as how soon its thread gets to it is the machine's speed.
const UINT kAnswerMs = static_cast<UINT>(zelto::testing::kPatience.count());
// Ends a run that hangs (a message that never closed the window): longer than
// the three answers it holds.
constexpr int kWatchdogMs = 120000;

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
    const core::Config cfg = zelto::testing::test_config(
        {{"safety.corner_brake", false}, {"safety.require_admin", false}, {"safety.alert_sound", false}});
    // The run on the simulated desktop: a harvester with its counters, going
    // on until its stop switch is tripped.
    platform::sim::SimPlatform sim;
    zelto::testing::FakeClock clock;
    testing::Runs runs;
    testing::Script script;
    script.hold = false;
    script.harvester = std::make_shared<testing::FakeHold>(testing::city_view(4, 2));
    script.body = [](testing::ScriptedSession& s) {
        zelto::testing::eventually([&] { return s.ks->triggered(); }, std::chrono::seconds(60),
                                   std::chrono::milliseconds(5));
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

    zelto::testing::LogCapture log;
    core::i18n::load(cfg);
    Seen seen;
    std::thread system;
    platform::Platform& os = platform::native();
    std::unique_ptr<app::App> app = open_panel(cfg, app::PanelStart{}, os, "zeltopro", make_source);
    Panel* panel = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<Panel*>(top)) panel = found;
    ASSERT_NE(panel, nullptr);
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
                                                  kAnswerMs, &answer) != 0;
            seen.query_answer = static_cast<LRESULT>(answer);
            seen.records_after_query = bot::history::load(dir.path(), cfg).size();
            // Another program refused: the session goes on.
            seen.cancel_sent = SendMessageTimeoutW(hwnd, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF, SMTO_NORMAL,
                                                   kAnswerMs, &answer) != 0;
            seen.records_after_cancel = bot::history::load(dir.path(), cfg).size();
            seen.running_after_cancel = live->busy();
            seen.end_sent =
                SendMessageTimeoutW(hwnd, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, kAnswerMs, &answer) != 0;
            seen.records_at_end = bot::history::load(dir.path(), cfg);
        });
    });
    QTimer::singleShot(kWatchdogMs, qApp, [&] {
        seen.timed_out = true;
        QApplication::quit();
    });
    app->mainloop();
    if (system.joinable()) system.join();
    const bool window_left = panel->isVisible();
    app.reset();

    ASSERT_FALSE(seen.timed_out) << log.dump();
    ASSERT_TRUE(seen.entered) << log.dump();
    EXPECT_FALSE(window_left);
    ASSERT_TRUE(seen.query_sent);
    EXPECT_NE(seen.query_answer, 0);  // the program never holds the session up
    EXPECT_EQ(seen.records_after_query, 0u);
    ASSERT_TRUE(seen.cancel_sent);
    EXPECT_EQ(seen.records_after_cancel, 0u);
    EXPECT_TRUE(seen.running_after_cancel);
    ASSERT_TRUE(seen.end_sent);
    ASSERT_EQ(seen.records_at_end.size(), 1u) << log.dump();
    const bot::Record& rec = seen.records_at_end[0];
    EXPECT_EQ(rec.reason, "end");
    EXPECT_EQ(rec.active_min, 6.0);
    EXPECT_EQ(rec.stats.at("cells"), 4);
    EXPECT_EQ(rec.stats.at("sent"), 2);
    // The close button's way, after the line that names the session's end.
    const std::vector<std::string> lines = log.messages();
    auto at = std::find(lines.begin(), lines.end(), "Windows oturumu kapaniyor: panel kapatiliyor");
    ASSERT_NE(at, lines.end()) << log.dump();
    for (const char* next : {"ACIL DURDURMA: panelden kapatildi", "Oturum kapandi (end): aktif 6.0 dk",
                             "Oturum gecmise yazildi: 6 dk, 2 gonderim (end)"}) {
        at = std::find(at, lines.end(), next);
        EXPECT_NE(at, lines.end()) << next << "\n" << log.dump();
    }
}

}  // namespace
}  // namespace zelto::ui
