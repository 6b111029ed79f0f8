// The bot's own window and capture code on the real X11 desktop: the game
// window is found, restored, placed at 1600 x 900 and captured.
#include <gtest/gtest.h>
#include <unistd.h>

#include "base/errors.hpp"
#include "core/capture.hpp"
#include "core/game_window.hpp"
#include "platform/platform.hpp"
#include "support/eventually.hpp"
#include "support/test_config.hpp"
#include "test_pattern.hpp"
#include "x11_harness.hpp"

namespace zelto::core {
namespace {

using zelto::testing::pattern_mismatches;
using zelto::testing::test_config;
using zelto::testing::TestWindow;

// The tests share one real desktop, so every window a test needs is a local TestWindow.
class GameWindowX11 : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip or a failed ASSERT in SetUp keeps the test body from running, so the tests may
        // take a working X11 display for granted.
        if (!zelto::testing::have_display()) GTEST_SKIP();
        ASSERT_EQ(platform::native().name(), "x11");
    }
    platform::Platform& os() { return platform::native(); }
    // The built-in settings with short waits: the X11 backend itself waits
    // for the window manager to carry a change out.
    Config cfg = test_config({{"window.settle_s", 0.05}});
};

TEST_F(GameWindowX11, FindsAndPlacesTheGameAt1600x900OnTheScreen) {
    // A decoy whose title also contains the game's name but whose class differs; the title alone
    // must not decide.
    TestWindow other({"Rise of Kingdoms - Wiki", "Browser", 640, 480});
    TestWindow game;
    GameWindow gw = prepare_game_window(os(), cfg);
    EXPECT_EQ(gw.hwnd, game.id());
    EXPECT_EQ(gw.monitor.device, "\\\\.\\DISPLAY1");
    EXPECT_TRUE(gw.monitor.primary);
    EXPECT_EQ(gw.layout.name, "normal");
    EXPECT_EQ(gw.client.width, 1600);
    EXPECT_EQ(gw.client.height, 900);
    // The area is asked for again, so the returned value must match where the window really is.
    EXPECT_EQ(get_client_rect(os(), gw.hwnd), gw.client);
    // The whole frame, title bar and borders included, has to fit into the work area, not just the
    // client area.
    EXPECT_TRUE(gw.monitor.work.contains(Rect::from_box(os().windows().frame_rect(gw.hwnd))));
    EXPECT_EQ(game.wait_for("size 1600 900").value_or("none"), "size 1600 900");
    EXPECT_TRUE(covered_points(os(), gw.hwnd, gw.client).empty());
}

TEST_F(GameWindowX11, RestoresAMinimisedOrMaximisedGameFirst) {
    for (const char* state : {"iconify", "maximize"}) {
        TestWindow game;
        game.command(state);
        // The window manager carries out the request in its own time. Without the wait the game
        // could still be in its normal state and nothing would need restoring.
        ASSERT_TRUE(zelto::testing::eventually([&] {
            return os().windows().show_state(game.id()) != platform::ShowState::normal;
        })) << state;
        GameWindow gw = prepare_game_window(os(), cfg);
        EXPECT_EQ(os().windows().show_state(game.id()), platform::ShowState::normal) << state;
        EXPECT_EQ(gw.client.width, 1600) << state;
        EXPECT_EQ(gw.client.height, 900) << state;
    }
}

TEST_F(GameWindowX11, TwoGameWindowsAreAnError) {
    TestWindow a;
    TestWindow b;
    try {
        find_game_window(os(), "rise of kingdoms", "UnityWndClass");
        FAIL() << "no error";
    } catch (const WindowError& e) {
        // rfind with position 0 tests only whether the text starts this way; the list of windows
        // after the bracket is not compared.
        EXPECT_EQ(std::string(e.what()).rfind("2 oyun penceresi bulundu, tek olmali: [", 0), 0u) << e.what();
    }
}

TEST_F(GameWindowX11, ACoveringWindowIsSeenAtItsProbePoints) {
    TestWindow game;
    GameWindow gw = prepare_game_window(os(), cfg);
    TestWindow cover({"Notes", "Editor", 300, 200});
    auto& w = os().windows();
    // The frame's own size is passed back below, so that the call moves the window without
    // resizing it.
    Box frame = w.frame_rect(cover.id());
    // Over the game's top-left corner.
    w.set_frame_rect(cover.id(), gw.client.left - 10, gw.client.top - 10, frame.width(), frame.height());
    // The cover has to be on top to hide anything. It begins 10 pixels outside the corner and is
    // far smaller than the game, so of the probe points only the one 2 pixels inside the corner
    // lies under it.
    ASSERT_TRUE(w.set_foreground(cover.id()));
    auto covered = covered_points(os(), gw.hwnd, gw.client);
    ASSERT_EQ(covered.size(), 1u);
    EXPECT_EQ(covered[0], std::make_pair(gw.client.left + 2, gw.client.top + 2));
}

TEST_F(GameWindowX11, BothConfiguredCapturePathsGrabTheGame) {
    TestWindow game;
    GameWindow gw = prepare_game_window(os(), cfg);
    // The window repaints at its new size before it says so: capture after that.
    ASSERT_EQ(game.wait_for("size 1600 900").value_or("none"), "size 1600 900");
    ASSERT_TRUE(os().windows().set_foreground(gw.hwnd));
    // The fallback is set to the same backend, so a failing one cannot be hidden by the other. On
    // X11 "dxgi" selects xshm and "gdi" selects xgetimage.
    for (const char* backend : {"dxgi", "gdi"}) {
        auto config = test_config({{"capture.backend", backend}, {"capture.fallback", backend}});
        auto scope = com_for_thread(os());
        auto capture = ScreenCapture::from_config(os(), config, gw.monitor);
        EXPECT_EQ(capture->platform_backend(), std::string(backend) == "dxgi" ? "xshm" : "xgetimage");
        cv::Mat frame = capture->grab(get_client_rect(os(), gw.hwnd));
        ASSERT_EQ(frame.cols, 1600);
        ASSERT_EQ(frame.rows, 900);
        // The step is passed along because a row in memory may be longer than its pixels.
        EXPECT_EQ(pattern_mismatches(frame.data, frame.cols, frame.rows, frame.step), 0) << backend;
        capture->close();
    }
}

}  // namespace
}  // namespace zelto::core
