// Monitors and work areas through RandR and the window manager, on the test
// desktop: one 1920 x 1080 screen for which RandR names no primary.
#include <gtest/gtest.h>

#include "platform/x11/monitors.hpp"
#include "x11_harness.hpp"

namespace zelto::platform::x11 {
namespace {

TEST(X11Monitors, TheScreenIsTheFirstDisplayAndPlaysThePrimary) {
    if (!zelto::testing::have_display()) GTEST_SKIP();
    X11Monitors monitors(shared_connection());
    auto list = monitors.list();
    ASSERT_EQ(list.size(), 1u);
    const MonitorInfo& m = list[0];
    EXPECT_EQ(m.device, "\\\\.\\DISPLAY1");
    EXPECT_EQ(m.area, (Box{0, 0, 1920, 1080}));
    EXPECT_TRUE(m.primary);
    EXPECT_DOUBLE_EQ(m.scale, 1.0);
    // openbox has no panel here: the work area is the whole monitor, and in
    // any case never more.
    EXPECT_GE(m.work.left, m.area.left);
    EXPECT_GE(m.work.top, m.area.top);
    EXPECT_LE(m.work.right, m.area.right);
    EXPECT_LE(m.work.bottom, m.area.bottom);
    EXPECT_GT(m.work.width(), 1600);
    EXPECT_GT(m.work.height(), 900);
}

TEST(X11Monitors, AWindowLiesOnTheMonitorThatShowsIt) {
    if (!zelto::testing::have_display()) GTEST_SKIP();
    zelto::testing::TestWindow game;
    X11Monitors monitors(shared_connection());
    EXPECT_EQ(monitors.monitor_of(game.id()), std::optional<std::string>("\\\\.\\DISPLAY1"));
}

}  // namespace
}  // namespace zelto::platform::x11
