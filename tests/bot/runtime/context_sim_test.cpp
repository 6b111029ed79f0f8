#include "bot/runtime/context.hpp"

#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "core/capture.hpp"
#include "core/input.hpp"
#include "support/scene.hpp"
#include "support/sim_run.hpp"
#include "vision/screens.hpp"

using namespace zelto;
using namespace zelto::testing;

namespace {

cv::Mat solid(int w, int h, int blue) { return cv::Mat(h, w, CV_8UC3, cv::Scalar(blue, 80, 160)); }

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
    ASSERT_EQ(frame.size(), cv::Size(1600, 900));
    EXPECT_EQ(frame.type(), CV_8UC3);
    EXPECT_EQ(cv::norm(frame, pattern, cv::NORM_INF), 0.0);
}

TEST(BotContextGrab, OtherSizesAreScaledToTheEye) {
    SimRun game;
    auto ctx = game.context();
    // The user shrank the window: one dimension differs.
    game.os.update_window(game.hwnd, [](platform::sim::SimWindow& w) { w.frame.bottom -= 100; });
    game.show({solid(1600, 800, 40)});
    const cv::Mat frame = ctx->grab();
    EXPECT_EQ(frame.size(), cv::Size(1600, 900));
    EXPECT_NEAR(frame.at<cv::Vec3b>(450, 800)[0], 40, 1);
}

TEST(BotContextGrab, FollowsAWindowMovedAfterStartUp) {
    SimRun game;
    const cv::Mat pattern = noise();
    game.show({pattern});
    auto ctx = game.context();
    // The painter shows the pattern where the client area is now: a grab of
    // the start-up rectangle would come back shifted.
    game.os.update_window(game.hwnd, [](platform::sim::SimWindow& w) {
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
    game.show({render(Scene{}).frame});
    EXPECT_NO_THROW(ctx->grab()) << "nothing is left behind";
}
