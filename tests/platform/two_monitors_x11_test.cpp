// The screen split into two RandR monitors with the primary on the right:
// everything the backend hands out is in Windows' virtual-screen pixels, so
// the left monitor lies at negative x, and the bot's window, capture and
// input code works there as anywhere.
#include <gtest/gtest.h>

#include <chrono>

#include "core/capture.hpp"
#include "core/game_window.hpp"
#include "core/input.hpp"
#include "core/killswitch.hpp"
#include "platform/platform.hpp"
#include "support/test_config.hpp"
#include "test_pattern.hpp"
#include "x11_harness.hpp"

namespace zelto::core {
namespace {

using zelto::testing::pattern_mismatches;
using zelto::testing::SplitScreen;
using zelto::testing::test_config;
using zelto::testing::TestWindow;

class TwoMonitorsX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (!zelto::testing::have_display()) GTEST_SKIP();
        split = std::make_unique<SplitScreen>(
            std::vector<SplitScreen::Part>{{"LEFT", 0, 0, 960, 1080, false}, {"RIGHT", 960, 0, 960, 1080, true}});
        os().input().set_cursor({480, 540});
    }
    void TearDown() override { split.reset(); }
    platform::Platform& os() { return platform::native(); }

    // Layouts small enough for a 960-pixel monitor.
    Config cfg = test_config({{"window.settle_s", 0.05},
                              {"window.client_width", 800},
                              {"window.client_height", 600},
                              {"window.small.client", core::Json::array({640, 480})},
                              {"window.monitor", "\\\\.\\DISPLAY1"}});
    std::unique_ptr<SplitScreen> split;
};

TEST_F(TwoMonitorsX11, TheLeftMonitorLiesAtNegativeX) {
    auto monitors = os().monitors().list();
    ASSERT_EQ(monitors.size(), 2u);
    EXPECT_EQ(monitors[0].device, "\\\\.\\DISPLAY1");
    EXPECT_EQ(monitors[0].area, (Box{-960, 0, 0, 1080}));
    EXPECT_FALSE(monitors[0].primary);
    EXPECT_EQ(monitors[1].device, "\\\\.\\DISPLAY2");
    EXPECT_EQ(monitors[1].area, (Box{0, 0, 960, 1080}));
    EXPECT_TRUE(monitors[1].primary);

    EXPECT_TRUE(os().input().set_cursor({-500, 300}));
    EXPECT_EQ(os().input().cursor(), std::optional<Point>({-500, 300}));
}

TEST_F(TwoMonitorsX11, TheGameIsPlacedCapturedAndClickedOnTheLeftMonitor) {
    TestWindow game;
    GameWindow gw = prepare_game_window(os(), cfg);
    EXPECT_EQ(gw.monitor.device, "\\\\.\\DISPLAY1");
    EXPECT_EQ(gw.client.width, 800);
    EXPECT_EQ(gw.client.height, 600);
    EXPECT_LT(gw.client.left, 0);
    EXPECT_LE(gw.client.right(), 0);
    // The window repaints at its new size before it says so: capture after that.
    ASSERT_EQ(game.wait_for("size 800 600").value_or("none"), "size 800 600");
    EXPECT_EQ(os().monitors().monitor_of(gw.hwnd), std::optional<std::string>("\\\\.\\DISPLAY1"));
    ASSERT_TRUE(os().windows().set_foreground(gw.hwnd));
    EXPECT_EQ(os().windows().window_at({gw.client.left + 5, gw.client.top + 5}), gw.hwnd);

    for (const char* backend : {"dxgi", "gdi"}) {
        auto capture = ScreenCapture(os(), gw.monitor, backend, backend, 1.0, 0.02);
        cv::Mat frame = capture.grab(gw.client);
        EXPECT_EQ(pattern_mismatches(frame.data, frame.cols, frame.rows, frame.step), 0) << backend;
        capture.close();
    }

    KillSwitch ks(os(), "f12", false);
    GameInput input(os(), gw.hwnd, ks, zelto::testing::fast_input());
    input.click(321.0, 123.0, "test", false);
    EXPECT_EQ(game.wait_for("press").value_or("none"), "press 1 321 123");
}

TEST_F(TwoMonitorsX11, TheCornerBrakeWatchesThePrimaryMonitorsCorner) {
    KillSwitch ks(os(), "f12", true, 5, 0.02);
    ks.start();
    // The left monitor's own corner is not the primary's. Real time: the
    // switch's thread polls the X server's cursor, so each place is held for
    // a span of its polls.
    ASSERT_TRUE(os().input().set_cursor({-960, 0}));
    EXPECT_NO_THROW(ks.sleep(0.2));
    ASSERT_TRUE(os().input().set_cursor({-2, 3}));
    EXPECT_NO_THROW(ks.sleep(0.2));
    ASSERT_TRUE(os().input().set_cursor({0, 3}));
    try {
        ks.sleep(std::chrono::duration<double>(zelto::testing::kPatience).count());
        ADD_FAILURE() << "the brake did not trip";
    } catch (const KillSwitchTriggered& e) {
        EXPECT_STREQ(e.what(), "fare sol ust kosede (0,3)");
    }
    ks.stop();
}

}  // namespace
}  // namespace zelto::core
