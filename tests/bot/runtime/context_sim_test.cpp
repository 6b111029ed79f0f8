/*
 * Exercises the context's grab on a simulated desktop, from the captured window to the frame the
 * bot sees. SimRun supplies the frames, the window and the context, and most tests then change the
 * window or the network guard between building the context and grabbing. That order matters: the
 * size the window had at start-up is the one a later grab restores. Frames are compared pixel by
 * pixel, so a shift, a stretch or a stale rectangle shows up as a difference.
 */
#include "bot/runtime/context.hpp"

#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "core/capture.hpp"
#include "core/input.hpp"
#include "support/log_capture.hpp"
#include "support/scene.hpp"
#include "support/sim_run.hpp"
#include "vision/screens.hpp"

using namespace zelto;
using namespace zelto::testing;

namespace {

// OpenCV stores colours as blue, green, red, so the blue argument is channel 0 of the pixels read
// back.
cv::Mat solid(int w, int h, int blue) { return cv::Mat(h, w, CV_8UC3, cv::Scalar(blue, 80, 160)); }

// Random pixels make a shifted or rescaled copy differ from the original, which a plain colour
// would hide.
cv::Mat noise() {
    cv::Mat pattern(900, 1600, CV_8UC3);
    cv::randu(pattern, cv::Scalar::all(0), cv::Scalar::all(255));
    return pattern;
}

}  // namespace

TEST(BotContextGrab, AFrameOfTheEyeSizeComesBackUntouched) {
    SimRun game;
    const cv::Mat pattern = noise();
    game.show({pattern});
    auto ctx = game.context();
    const cv::Mat frame = ctx->grab();
    // Must hold before the comparison below, since cv::norm throws on matrices of different sizes.
    ASSERT_EQ(frame.size(), cv::Size(1600, 900));
    EXPECT_EQ(frame.type(), CV_8UC3);
    EXPECT_EQ(cv::norm(frame, pattern, cv::NORM_INF), 0.0);
}

TEST(BotContextGrab, OtherSizesAreScaledToTheEye) {
    // A layout whose client differs from the eye in one dimension only.
    SimRun game(game_config({{"window.resolution", "small"}, {"window.small.client", core::Json::array({1600, 800})}}));
    auto ctx = game.context();
    // Confirms the premise: 800 rows must grow to 900, a factor of 1.125, while the width stays.
    ASSERT_EQ(game.world.client().height, 800);
    game.show({solid(1600, 800, 40)});
    const cv::Mat frame = ctx->grab();
    EXPECT_EQ(frame.size(), cv::Size(1600, 900));
    // Row 450, column 800 is the centre; the tolerance of 1 allows for rounding in the scaling.
    EXPECT_NEAR(frame.at<cv::Vec3b>(450, 800)[0], 40, 1);
}

TEST(BotContextGrab, AWindowResizedAfterStartUpIsPutBackAtItsPlacedSizeFirst) {
    SimRun game;
    const cv::Mat pattern = noise();
    game.show({pattern});
    auto ctx = game.context();
    LogCapture log(core::Level::Info);
    // The user shrank the window: a frame of it would be stretched, and the
    // clicks mapped for the placed size would miss.
    game.os.update_window(game.hwnd, [](platform::sim::SimWindow& w) {
        // With the borders unchanged, the client shrinks from 1600x900 to 1200x700, the size named
        // in the warning.
        w.frame.right -= 400;
        w.frame.bottom -= 200;
    });
    EXPECT_EQ(cv::norm(ctx->grab(), pattern, cv::NORM_INF), 0.0);
    EXPECT_EQ(game.world.client().width, 1600);
    EXPECT_EQ(game.world.client().height, 900);
    const auto warnings = log.messages(core::Level::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    // The text is checked from both ends because the window position between them is left open.
    EXPECT_TRUE(warnings[0].starts_with("Oyun penceresinin boyutu degisti (ic alan 1200x700 @ (")) << warnings[0];
    EXPECT_TRUE(warnings[0].ends_with("); yerlestirilen 1600x900 boyutuna geri getiriliyor")) << warnings[0];
    ctx->grab();
    EXPECT_EQ(log.messages(core::Level::Warning).size(), 1u) << "nothing more to say while it keeps its size";
}

TEST(BotContextGrab, AGameWindowThatHasGoneStopsTheRunWithItsOwnError) {
    SimRun game;
    auto ctx = game.context();
    game.os.remove_window(game.hwnd);
    try {
        ctx->grab();
        FAIL() << "no WindowError";
    } catch (const WindowError& e) {
        EXPECT_EQ(std::string(e.what()), core::window_gone_text(game.hwnd));
    }
}

TEST(BotContextGrab, FollowsAWindowMovedAfterStartUp) {
    SimRun game;
    const cv::Mat pattern = noise();
    game.show({pattern});
    auto ctx = game.context();
    // The painter shows the pattern where the client area is now: a grab of
    // the start-up rectangle would come back shifted.
    game.os.update_window(game.hwnd, [](platform::sim::SimWindow& w) {
        // Opposite edges move by the same amount, so the size stays as placed and only the
        // position changes.
        w.frame.left -= 37;
        w.frame.right -= 37;
        w.frame.top -= 11;
        w.frame.bottom -= 11;
    });
    EXPECT_EQ(cv::norm(ctx->grab(), pattern, cv::NORM_INF), 0.0);
}

TEST(BotContextGrab, NetworkGuard) {
    SimRun game;
    Scene lost;
    lost.add(network_lost());
    game.show({render(lost).frame});
    auto ctx = game.context();
    EXPECT_FALSE(ctx->net_guard);
    EXPECT_NO_THROW(ctx->grab()) << "the guard is off in a new record";
    ctx->net_guard = true;
    try {
        ctx->grab();
        FAIL() << "no NetworkLost";
    } catch (const NetworkLost& e) {
        EXPECT_STREQ(e.what(), "Ag baglantisi kesildi penceresi goruldu");
    }
    // The guard is still on, so this grab passes because of the new frame alone.
    game.show({render(Scene{}).frame});
    EXPECT_NO_THROW(ctx->grab()) << "nothing is left behind";
}
