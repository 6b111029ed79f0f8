// The Linux desktop backend on a machine without an X display: the process
// facts (DPI mode, administrator, language, machine facts) still answer, the
// capabilities that need the display fail on request, and the self-test runs
// through the whole start-up and reports that with its exit code.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/entry.hpp"
#include "bot/runtime/selftest.hpp"
#include "core/config.hpp"
#include "core/dpi.hpp"
#include "core/i18n.hpp"
#include "core/logger.hpp"
#include "platform/platform.hpp"
#include "support/captured_stream.hpp"
#include "support/error_text.hpp"
#include "support/eventually.hpp"
#include "support/temp_dir.hpp"
#include "support/test_config.hpp"

namespace zelto::bot {
using namespace core;
using app::Entry;
using app::run;
namespace {

// Before anything in this program asks for the desktop.
const bool kNoDisplay = [] {
    unsetenv("DISPLAY");
    return true;
}();

constexpr const char* kNoX = "OSError: X ekranina baglanilamadi (DISPLAY=)";

TEST(NoDisplay, TheDesktopIsMadeAndItsProcessFactsAnswer) {
    ASSERT_TRUE(kNoDisplay);
    platform::Platform& os = platform::native();
    EXPECT_EQ(os.name(), "x11");
    // The start-up's DPI step, as the entry runs it.
    EXPECT_EQ(enable_dpi_awareness(os.process()), "per-monitor-v2");
    EXPECT_EQ(current_awareness(os.process()), "per-monitor-v2");
    EXPECT_EQ(testing::error_text([&] { os.process().is_admin(); }), "no error");
    EXPECT_EQ(testing::error_text([&] { os.process().ui_language(); }), "no error");
    EXPECT_EQ(os.capture().backend_name(platform::CaptureKind::first), "xshm");

    EXPECT_EQ(testing::error_text([&] { os.monitors().list(); }), kNoX);
    EXPECT_EQ(testing::error_text([&] { os.windows().top_level(); }), kNoX);
    EXPECT_EQ(testing::error_text([&] { os.input().cursor(); }), kNoX);
    EXPECT_EQ(testing::error_text([&] { os.keys().scan_codes("f12"); }), kNoX);
}

TEST(NoDisplay, SelfTestFailsTheDisplayChecksAndEndsWithOne) {
    testing::TempDir dir;
    const auto log_file = dir / "logs" / "bot.log";
    Json data = testing::default_config_json();
    data["logging"]["file"] = log_file.string();
    data["panel"]["language"] = "tr";
    testing::CapturedStream out;
    testing::CapturedStream err;
    Entry entry;
    entry.process = &platform::native().process();
    entry.out = out.get();
    entry.err = err.get();
    entry.load_config = [&] { return Config(data, "config.json"); };
    entry.run_selftest = [](const Config& cfg) { return run_selftest(platform::native(), cfg); };

    EXPECT_EQ(run({"--selftest"}, entry), 1);
    const std::string expected = std::string("HATA   Monitorler: ") + kNoX + "\n" +
                                 "HATA   Klavye (F12 freni): " + kNoX + "\n" + "TAMAM  Sablon okuma: 26x15\n" +
                                 "HATA   Ekran yakalama: dxgi: " + kNoX + "\n" +
                                 "HATA   Ekran yakalama: gdi (yedek): " + kNoX + "\n";
    EXPECT_EQ(out.text(), expected);
    const std::string log = testing::TempDir::read(log_file);
    EXPECT_NE(log.find(" | ERROR   | selftest   | Oz-test HATA   Monitorler: "), std::string::npos) << log;
    EXPECT_NE(log.find(" | INFO    | selftest   | Oz-test TAMAM  Sablon okuma: 26x15\n"), std::string::npos) << log;
    // No worker is left behind: each failed at once and ends on its own.
    EXPECT_TRUE(testing::eventually([] { return selftest_workers_running() == 0; }));

    for (const auto& handler : root_logger().handlers()) {
        root_logger().remove_handler(handler);
        handler->close();
    }
    root_logger().set_level(Level::Warning);
}

}  // namespace
}  // namespace zelto::bot
