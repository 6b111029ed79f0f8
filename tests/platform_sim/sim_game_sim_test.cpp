// The test world with the game in it works with the real window, capture and
// input code as the bot runs it.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "core/capture.hpp"
#include "core/game_window.hpp"
#include "core/input.hpp"
#include "core/killswitch.hpp"
#include "support/fake_clock.hpp"
#include "support/sim_game.hpp"
#include "support/test_config.hpp"

namespace zelto::testing {
namespace {

// Each size is paired with the setting that asks for it: 1280 wide goes with "small", 1600 with
// "auto". The client area is read before preparing and must be the same after, so the world
// already starts the window where placing leaves it.
TEST(SimGame, TheGameIsFoundWherePlacingWouldPutIt) {
    for (const Size size : {Size{1600, 900}, Size{1280, 720}}) {
        SimGame world(size);
        FakeClock clock;
        const Rect before = world.client();
        const auto gw = core::prepare_game_window(
            world.sim, test_config({{"window.resolution", size.width == 1280 ? "small" : "auto"}}), clock);
        EXPECT_EQ(gw.hwnd, world.game);
        EXPECT_EQ(gw.client, before);
        EXPECT_EQ(gw.monitor, world.monitor());
    }
}

TEST(SimGame, GrabsSeeTheShownImagesInTurn) {
    SimGame world;
    FakeClock clock;
    cv::Mat a(900, 1600, CV_8UC3, cv::Scalar(10, 20, 30));
    cv::Mat b(900, 1600, CV_8UC3, cv::Scalar(40, 50, 60));
    // One odd pixel in the far corner makes a grab that is shifted or cut by a single row or
    // column differ from the image.
    a.at<cv::Vec3b>(899, 1599) = cv::Vec3b(1, 2, 3);
    world.show_sequence({a, b});
    core::ScreenCapture cap(world.sim, world.monitor(), "dxgi", "gdi", 1.0, 0.02, clock);
    const cv::Mat first = cap.grab(world.client());
    EXPECT_EQ(cv::norm(first, a, cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(cap.grab(world.client()), b, cv::NORM_INF), 0.0);
    // With two images shown, a third grab repeats the last one instead of running out.
    EXPECT_EQ(cv::norm(cap.grab(world.client()), b, cv::NORM_INF), 0.0);
    // A box reaching past the client area is black there.
    const Rect c = world.client();
    // The box is left, top, width, height: columns 0 and 1 are the client's last two, columns 2
    // and 3 lie beyond it.
    const cv::Mat edge = cap.grab({c.right() - 2, c.top, 4, 1});
    EXPECT_EQ(edge.at<cv::Vec3b>(0, 1), cv::Vec3b(40, 50, 60));
    EXPECT_EQ(edge.at<cv::Vec3b>(0, 2), cv::Vec3b(0, 0, 0));
}

TEST(SimGame, ClicksReachTheGame) {
    SimGame world;
    FakeClock clock;
    core::KillSwitch ks(world.sim, "f12", false, 0, 0.0, clock);
    auto input = core::GameInput::from_config(world.sim, test_config(), world.game, ks, clock);
    input->click(800, 450, "test", false);
    const auto sent = world.sim.sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].target, world.game);
    // The click is given relative to the client area, while the cursor is recorded in desktop
    // coordinates, hence the added origin.
    EXPECT_EQ(sent[0].cursor, (Point{world.client().left + 800, world.client().top + 450}));
}

}  // namespace
}  // namespace zelto::testing
