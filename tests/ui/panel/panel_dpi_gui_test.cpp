// The main window following a new DPI: same group, same logical size, pulled
// into its screen's work area, one log line; a failing check is logged and the
// watch goes on.
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include "support/log_capture.hpp"
#include "ui/panel/panel_fixture.hpp"

namespace zelto::ui {
namespace {

TEST(PanelDpiTest, ANewDpiKeepsTheGroupAndLogicalSizePullsTheWindowInAndLogsTheScale) {
    testing::PanelWorld world;
    auto panel = world.panel();
    ASSERT_TRUE(testing::show_on_screen(*panel));
    const QRect work = panel->screen()->availableGeometry();
    const QPoint corner(work.right() - 300, work.bottom() - 200);
    panel->move(corner);
    ASSERT_TRUE(testing::until([&] { return panel->pos() == corner; }));
    testing::settle();  // the window system has its new place too
    testing::LogCapture log;
    panel->apply_dpi(144);
    EXPECT_EQ(panel->dpi(), 144);
    EXPECT_EQ(panel->fixed()->dpi(), 144);
    EXPECT_EQ(panel->size_group().name, "buyuk");
    EXPECT_EQ(panel->size(), QSize(1200, 880));
    EXPECT_EQ(panel->fixed()->client_size(), (Size{1800, 1320}));
    EXPECT_EQ(log.messages_of("panel"), std::vector<std::string>{"Panel olcegi degisti: %150 (buyuk 1200x880)"});
    // Larger than the offscreen screen: at the work area's top-left corner.
    ASSERT_GT(panel->frameGeometry().width(), work.width());
    EXPECT_EQ(panel->frameGeometry().topLeft(), work.topLeft());
    // The watch finds the window's own DPI (96 here) differs, once it is at rest.
    log.clear();
    panel->watch_window();
    panel->watch_window();
    EXPECT_EQ(panel->dpi(), 96);
    EXPECT_EQ(log.messages_of("panel"), std::vector<std::string>{"Panel olcegi degisti: %100 (buyuk 1200x880)"});
    log.clear();
    panel->watch_window();
    EXPECT_TRUE(log.messages_of("panel").empty());
}

}  // namespace
}  // namespace zelto::ui
