// The self-test on the Windows desktop itself (Wine on a 1920x1080 Xvfb
// screen): every check runs on the real monitors, key table, file reading and
// both capture paths. Wine has no desktop duplication, so the DXGI path fails
// and the GDI fallback captures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bot/runtime/selftest.hpp"
#include "core/config.hpp"
#include "platform/platform.hpp"
#include "support/eventually.hpp"
#include "support/log_capture.hpp"
#include "support/test_config.hpp"

namespace zelto::bot {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(SelftestOnWindows, EachCheckReportsWhatThisDesktopGives) {
    testing::LogCapture log;
    const core::Config cfg = testing::test_config();
    const SelftestReport result = run_selftest(platform::native(), cfg);
    // Each line is logged as it is reported: the log gives the lines.
    const auto logged = log.messages_of("selftest");
    ASSERT_EQ(logged.size(), 5u) << result.report;
    std::vector<std::string> lines;
    std::string report;
    for (const auto& message : logged) {
        ASSERT_THAT(message, StartsWith("Oz-test "));
        lines.push_back(message.substr(8));
        report += (report.empty() ? "" : "\n") + lines.back();
    }
    EXPECT_EQ(result.report, report);
    EXPECT_THAT(lines[0], StartsWith("TAMAM  Monitorler: "));
    EXPECT_THAT(lines[0], HasSubstr("1920"));
    EXPECT_EQ(lines[1], "TAMAM  Klavye (F12 freni): F12 tus kodu (88,)");
    EXPECT_EQ(lines[2], "TAMAM  Sablon okuma: 26x15");
    EXPECT_THAT(lines[3], StartsWith("HATA   Ekran yakalama: dxgi: "));
    EXPECT_EQ(lines[4], "TAMAM  Ekran yakalama: gdi (yedek): 320x180 kare alindi");
    EXPECT_FALSE(result.ok);
    // A check that ran past its limit leaves its worker to end alone: Wine's
    // DXGI start can take that long on a loaded machine. Such a worker still
    // ends; one whose result came is already counted out.
    if (lines[3].find(WORKER_TIMEOUT_TEXT) != std::string::npos)
        testing::eventually([] { return selftest_workers_running() == 0; }, std::chrono::minutes(2));
    EXPECT_EQ(selftest_workers_running(), 0);
}

}  // namespace
}  // namespace zelto::bot
