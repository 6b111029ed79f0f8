// Windows and monitors of the Windows backend, against a real window under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "platform/win32/monitors.hpp"
#include "platform/win32/windows.hpp"
#include "test_window.hpp"

namespace zelto::platform::win32 {
namespace {

using testing::eventually;
using testing::TestWindow;

// The lambda takes unsigned char because std::tolower is undefined for negative values, which the
// bytes of a UTF-8 title become where char is signed.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// What the bot's window search does: visible, title containing the text in
// any letter case, class matched exactly.
std::vector<WindowId> game_windows(Windows& windows) {
    std::vector<WindowId> found;
    for (WindowId w : windows.top_level()) {
        if (windows.is_visible(w) && lower(windows.title(w)).find("rise of kingdoms") != std::string::npos &&
            windows.class_name(w) == "UnityWndClass")
            found.push_back(w);
    }
    return found;
}

// GoogleTest builds a new fixture for each test, so no test sees window or monitor objects used by
// another.
class WindowsTest : public ::testing::Test {
protected:
    Win32Windows windows;
    Win32Monitors monitors;
};

// Four windows differ in one respect each. The impostor's class merely begins with the right name,
// the hidden one fails the visibility check, and the one in capitals passes because the search
// lowers the title first.
TEST_F(WindowsTest, FindsTheGameWindowAmongAllTopLevelWindowsByTitleAndExactClass) {
    TestWindow game;
    TestWindow::Options other_class;
    other_class.class_name = L"UnityWndClassX";
    TestWindow impostor(other_class);
    TestWindow::Options hidden_options;
    hidden_options.show = SW_HIDE;
    TestWindow hidden(hidden_options);
    TestWindow::Options shouting;
    shouting.title = L"RISE OF KINGDOMS - Ünïcode";
    TestWindow upper(shouting);

    const auto all = windows.top_level();
    EXPECT_NE(std::find(all.begin(), all.end(), game.id()), all.end());
    // The hidden window must be listed here as well: top_level() does not filter, and visibility
    // is a separate question that the search asks.
    EXPECT_NE(std::find(all.begin(), all.end(), hidden.id()), all.end());

    EXPECT_EQ(windows.title(game.id()), "Rise of Kingdoms");
    // The title is expected as UTF-8. The literal is cut after \xAF because a hex escape takes in
    // every hex digit that follows, and the "c" of "code" is one.
    EXPECT_EQ(windows.title(upper.id()),
              "RISE OF KINGDOMS - \xC3\x9Cn\xC3\xAF"
              "code");
    EXPECT_EQ(windows.class_name(game.id()), "UnityWndClass");
    EXPECT_TRUE(windows.is_visible(game.id()));
    EXPECT_FALSE(windows.is_visible(hidden.id()));

    // Both lists are sorted, so the comparison is about which windows are found and not about the
    // order in which they are listed.
    auto found = game_windows(windows);
    std::sort(found.begin(), found.end());
    std::vector<WindowId> expected{game.id(), upper.id()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
}

TEST_F(WindowsTest, AVanishedWindowAnswersEmptyButItsRectanglesRaise) {
    WindowId gone;
    {
        TestWindow window;
        // The id is kept past the inner scope. Leaving that scope joins the window's thread, so
        // the window is already destroyed when the first query is made.
        gone = window.id();
    }
    EXPECT_FALSE(windows.is_visible(gone));
    EXPECT_EQ(windows.title(gone), "");
    EXPECT_EQ(windows.class_name(gone), "");
    EXPECT_THROW(windows.client_rect(gone), OsError);
    EXPECT_THROW(windows.frame_rect(gone), OsError);
    // A try block and not EXPECT_THROW, because the error's code and text are checked too.
    try {
        windows.set_frame_rect(gone, 0, 0, 100, 100);
        ADD_FAILURE() << "moved a window that is gone";
    } catch (const OsError& e) {
        // The system's own text, for the "Pencere tasinamadi (...)" message.
        EXPECT_EQ(e.code(), ERROR_INVALID_WINDOW_HANDLE);
        EXPECT_STRNE(e.what(), "");
    }
    EXPECT_EQ(windows.process_of(gone), std::nullopt);
}

// Restore, then size the outer window so that the client area is 1600 x 900,
// as the placing of the game window does.
void place(Windows& windows, WindowId w, int x, int y, int client_w, int client_h) {
    // Both rectangles are read from the window's present state, so a minimized or maximized window
    // has to be restored before this is called.
    const Box client = windows.client_rect(w);
    const Box frame = windows.frame_rect(w);
    // The border is whatever the frame adds to the client area. A frame of 808 x 627 around a
    // client area of 800 x 600 gives 8 and 27, so 1600 x 900 asks for 1608 x 927.
    const int border_w = frame.width() - client.width();
    const int border_h = frame.height() - client.height();
    windows.set_frame_rect(w, x, y, client_w + border_w, client_h + border_h);
}

// One way to open the window: `show` goes to ShowWindow, `state` is what show_state() must then
// report, and `name` ends up in the test's name, where only letters, digits and underscores are
// allowed.
struct StartState {
    const char* name;
    int show;
    ShowState state;
};

class PlacingTest : public WindowsTest, public ::testing::WithParamInterface<StartState> {};

TEST_P(PlacingTest, RestoresMovesAndSizesToA1600x900ClientArea) {
    TestWindow::Options options;
    options.show = GetParam().show;
    TestWindow game(options);
    const WindowId w = game.id();

    // Asserted, since the steps that follow mean nothing if the window never reached its starting
    // state.
    ASSERT_TRUE(eventually([&] { return windows.show_state(w) == GetParam().state; }));
    EXPECT_EQ(windows.is_minimized(w), GetParam().state == ShowState::minimized);
    if (GetParam().state != ShowState::normal) {
        windows.restore(w);
        ASSERT_TRUE(eventually([&] { return windows.show_state(w) == ShowState::normal; }));
        EXPECT_FALSE(windows.is_minimized(w));
    }

    // The whole placing the test checks: the client area's size and the frame's corner.
    const auto fits = [&] {
        const Box c = windows.client_rect(w);
        const Box f = windows.frame_rect(w);
        return c.width() == 1600 && c.height() == 900 && f.left == 40 && f.top == 30;
    };
    // Asked again each second: a move the desktop dropped is not answered.
    eventually([&] {
        place(windows, w, 40, 30, 1600, 900);
        return eventually(fits, std::chrono::milliseconds(1000));
    });
    // The loop's own result is not checked. The rectangles are read again so that a placing that
    // never fitted fails below with the actual numbers.
    const Box client = windows.client_rect(w);
    const Box frame = windows.frame_rect(w);
    EXPECT_EQ(client.width(), 1600);
    EXPECT_EQ(client.height(), 900);
    EXPECT_EQ(frame.left, 40);
    EXPECT_EQ(frame.top, 30);
    // The client area lies inside the frame, below the title bar.
    EXPECT_GE(client.left, frame.left);
    // Strictly greater, unlike the left edge: a title bar always takes some height, while a side
    // border may have no width.
    EXPECT_GT(client.top, frame.top);
    EXPECT_LE(client.right, frame.right);
    EXPECT_LE(client.bottom, frame.bottom);
}

INSTANTIATE_TEST_SUITE_P(FromEachShowState, PlacingTest,
                         ::testing::Values(StartState{"normal", SW_SHOWNORMAL, ShowState::normal},
                                           StartState{"minimized", SW_SHOWMINIMIZED, ShowState::minimized},
                                           StartState{"maximized", SW_SHOWMAXIMIZED, ShowState::maximized}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(WindowsTest, BringsTheWindowToTheFrontAndFindsItUnderItsClientPoints) {
    // Both windows have the same class and title, so only their ids tell them apart.
    TestWindow game;
    TestWindow other;
    const WindowId w = game.id();
    place(windows, w, 60, 40, 1600, 900);
    ASSERT_TRUE(eventually([&] { return windows.client_rect(w).width() == 1600; }));

    const Box client = windows.client_rect(w);
    // With the frame at (60, 40) the centre lies a little beyond (860, 490). That is also inside
    // the other window's default frame, 120 to 920 by 80 to 680, so the window on top decides the
    // answer.
    const Point centre{client.left + client.width() / 2, client.top + client.height() / 2};
    // Wine raises an activated window on its own thread: the other window's
    // raise must be over before the game's is asked for, or it can land last.
    ASSERT_TRUE(windows.set_foreground(other.id()));
    ASSERT_TRUE(eventually([&] {
        return windows.foreground() == other.id() && windows.root_of(windows.window_at(centre)) == other.id();
    }));
    ASSERT_TRUE(windows.set_foreground(w));
    ASSERT_TRUE(eventually([&] { return windows.foreground() == w; }));
    // Not asserted, so that a failure reaches the check below, which prints the window found at
    // that point.
    eventually([&] { return windows.root_of(windows.window_at(centre)) == w; });
    const WindowId under = windows.window_at(centre);
    EXPECT_EQ(windows.root_of(under), w) << windows.class_name(under) << " '" << windows.title(under)
                                         << "' other=" << other.id();
    EXPECT_EQ(windows.root_of(w), w);
    // The window runs on a thread of the test program, so its owner is the current process.
    EXPECT_EQ(windows.process_of(w), std::optional<std::int64_t>(GetCurrentProcessId()));
}

TEST_F(WindowsTest, ListsTheMonitorWithItsDeviceNameAreaAndScale) {
    const auto list = monitors.list();
    ASSERT_FALSE(list.empty());
    const auto primary = std::find_if(list.begin(), list.end(), [](const MonitorInfo& m) { return m.primary; });
    ASSERT_NE(primary, list.end());
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(primary->device.rfind("\\\\.\\DISPLAY", 0), 0u) << primary->device;
    // The primary monitor holds the origin of the virtual screen.
    EXPECT_EQ(primary->area.left, 0);
    EXPECT_EQ(primary->area.top, 0);
    // The size here and the scale below are demands on the desktop the tests run on: 1920 x 1080
    // without scaling.
    EXPECT_EQ(primary->area.width(), 1920);
    EXPECT_EQ(primary->area.height(), 1080);
    EXPECT_GT(primary->work.width(), 0);
    EXPECT_LE(primary->work.width(), primary->area.width());
    EXPECT_DOUBLE_EQ(primary->scale, 1.0);

    // The default frame starts at (120, 80), which lies on the primary monitor, so that device
    // name is expected.
    TestWindow game;
    EXPECT_EQ(monitors.monitor_of(game.id()), primary->device);
}

}  // namespace
}  // namespace zelto::platform::win32
