// The X11 windows backend on the test desktop (Xvfb with openbox).
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <unistd.h>
#include <algorithm>

#include "platform/x11/connection.hpp"
#include "platform/x11/windows.hpp"
#include "support/eventually.hpp"
#include "x11_harness.hpp"

namespace zelto::platform::x11 {
namespace {

using zelto::testing::TestWindow;

class X11WindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!zelto::testing::have_display()) GTEST_SKIP();
        windows = std::make_unique<X11Windows>(shared_connection());
    }
    std::unique_ptr<X11Windows> windows;
};

TEST_F(X11WindowsTest, FindsTheWindowAmongTopLevelWindowsWithTitleAndClass) {
    TestWindow game;
    TestWindow::Options other_options;
    other_options.title = "Notes";
    other_options.wm_class = "Editor";
    TestWindow other(other_options);

    auto all = windows->top_level();
    ASSERT_NE(std::find(all.begin(), all.end(), game.id()), all.end());
    ASSERT_NE(std::find(all.begin(), all.end(), other.id()), all.end());
    EXPECT_TRUE(windows->is_visible(game.id()));
    EXPECT_EQ(windows->title(game.id()), "Rise of Kingdoms");
    EXPECT_EQ(windows->class_name(game.id()), "UnityWndClass");
    EXPECT_EQ(windows->class_name(other.id()), "Editor");
    EXPECT_EQ(windows->root_of(game.id()), game.id());
    EXPECT_EQ(windows->process_of(game.id()), std::optional<std::int64_t>(game.pid()));
}

TEST_F(X11WindowsTest, FrontWindowComesFirst) {
    TestWindow back;
    TestWindow front;
    ASSERT_TRUE(windows->set_foreground(front.id()));
    auto all = windows->top_level();
    auto pos_front = std::find(all.begin(), all.end(), front.id());
    auto pos_back = std::find(all.begin(), all.end(), back.id());
    ASSERT_NE(pos_front, all.end());
    ASSERT_NE(pos_back, all.end());
    EXPECT_LT(pos_front, pos_back);
}

TEST_F(X11WindowsTest, PlacesTheFrameSoTheClientAreaHasTheWantedSize) {
    TestWindow game;
    Box client = windows->client_rect(game.id());
    Box frame = windows->frame_rect(game.id());
    // openbox draws a title bar and borders: the frame holds the client.
    int border_w = frame.width() - client.width();
    int border_h = frame.height() - client.height();
    EXPECT_GT(border_h, 0);
    EXPECT_GE(border_w, 0);
    EXPECT_LE(frame.left, client.left);
    EXPECT_LT(frame.top, client.top);

    windows->set_frame_rect(game.id(), 100, 60, 1600 + border_w, 900 + border_h);
    Box placed_frame = windows->frame_rect(game.id());
    Box placed = windows->client_rect(game.id());
    EXPECT_EQ(placed_frame, (Box{100, 60, 100 + 1600 + border_w, 60 + 900 + border_h}));
    EXPECT_EQ(placed.width(), 1600);
    EXPECT_EQ(placed.height(), 900);
    EXPECT_EQ(placed.left - placed_frame.left, client.left - frame.left);
    EXPECT_EQ(placed.top - placed_frame.top, client.top - frame.top);
    EXPECT_EQ(game.wait_for("size 1600 900").value_or(""), "size 1600 900");
}

TEST_F(X11WindowsTest, TellsAndRestoresMinimisedAndMaximisedStates) {
    TestWindow game;
    EXPECT_EQ(windows->show_state(game.id()), ShowState::normal);
    EXPECT_FALSE(windows->is_minimized(game.id()));

    windows->minimize(game.id());
    EXPECT_TRUE(windows->is_minimized(game.id()));
    EXPECT_EQ(windows->show_state(game.id()), ShowState::minimized);
    EXPECT_TRUE(windows->is_visible(game.id())) << "a minimised window still counts as visible";
    Box hidden = windows->client_rect(game.id());
    EXPECT_EQ(hidden.width(), 0);
    EXPECT_EQ(hidden.height(), 0);
    windows->restore(game.id());
    EXPECT_EQ(windows->show_state(game.id()), ShowState::normal);
    EXPECT_EQ(windows->client_rect(game.id()).width(), 1024);

    game.command("maximize");
    EXPECT_TRUE(zelto::testing::eventually([&] { return windows->show_state(game.id()) == ShowState::maximized; }));
    windows->restore(game.id());
    EXPECT_EQ(windows->show_state(game.id()), ShowState::normal);
}

TEST_F(X11WindowsTest, WindowUnderAPointIsTheTopLevelWindowThere) {
    TestWindow game;
    windows->set_frame_rect(game.id(), 0, 0, 800, 600);
    Box client = windows->client_rect(game.id());
    Box frame = windows->frame_rect(game.id());
    EXPECT_EQ(windows->window_at({client.left + 10, client.top + 10}), game.id());
    // The title bar belongs to the window, as on Windows.
    EXPECT_EQ(windows->window_at({frame.left + 50, frame.top + 2}), game.id());
    // Nothing covers the far corner of the empty desktop.
    EXPECT_EQ(windows->window_at({1915, 1075}), 0u);

    TestWindow cover;
    windows->set_frame_rect(cover.id(), 300, 200, 400, 300);
    ASSERT_TRUE(windows->set_foreground(cover.id()));
    Box cover_client = windows->client_rect(cover.id());
    EXPECT_EQ(windows->window_at({cover_client.left + 5, cover_client.top + 5}), cover.id());
    EXPECT_EQ(windows->window_at({client.left + 10, client.top + 10}), game.id());
}

TEST_F(X11WindowsTest, ActiveWindowFollowsSetForeground) {
    TestWindow a;
    TestWindow b;
    ASSERT_TRUE(windows->set_foreground(a.id()));
    EXPECT_EQ(windows->foreground(), a.id());
    ASSERT_TRUE(windows->set_foreground(b.id()));
    EXPECT_EQ(windows->foreground(), b.id());
}

TEST_F(X11WindowsTest, AWindowThatIsGoneAnswersEmptyOrFails) {
    WindowId gone = 0;
    {
        TestWindow game;
        gone = game.id();
    }
    EXPECT_FALSE(windows->is_visible(gone));
    EXPECT_EQ(windows->title(gone), "");
    EXPECT_EQ(windows->class_name(gone), "");
    EXPECT_THROW(windows->client_rect(gone), OsError);
    EXPECT_THROW(windows->frame_rect(gone), OsError);
    EXPECT_THROW(windows->set_frame_rect(gone, 0, 0, 100, 100), OsError);
    EXPECT_FALSE(windows->set_foreground(gone));
    EXPECT_EQ(windows->root_of(gone), 0u);
}

// Xlib's own error handler ends the process; a toolkit may install another.
int foreign_handler_calls = 0;
int foreign_handler(Display*, XErrorEvent*) {
    ++foreign_handler_calls;
    return 0;
}

TEST_F(X11WindowsTest, ErrorsStayTrappedAfterAnotherHandlerWasInstalled) {
    WindowId gone = 0;
    {
        TestWindow game;
        gone = game.id();
    }
    XSetErrorHandler(foreign_handler);
    EXPECT_THROW(windows->client_rect(gone), OsError);
    EXPECT_THROW(windows->set_frame_rect(gone, 0, 0, 100, 100), OsError);
    EXPECT_EQ(windows->title(gone), "");
    EXPECT_EQ(foreign_handler_calls, 0);
}

}  // namespace
}  // namespace zelto::platform::x11
