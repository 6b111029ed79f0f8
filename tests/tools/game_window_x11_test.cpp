// The game world's window program on the test desktop, played through the
// program's own X11 window placement, capture, recogniser, reader and input.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "bot/runtime/context.hpp"
#include "bot/runtime/startup.hpp"
#include "core/killswitch.hpp"
#include "game_window_options.hpp"
#include "platform/platform.hpp"
#include "support/test_config.hpp"
#include "x11_harness.hpp"

using namespace zelto;
using zelto::testing::TestWindow;

namespace {

class GameWindowX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (!zelto::testing::have_display()) GTEST_SKIP();
        game = std::make_unique<TestWindow>(zelto::testing::game_window_options());
        kill_switch = std::make_unique<core::KillSwitch>(platform::native(), "f12", false);
        kill_switch->start();
        ctx = bot::build_context(platform::native(), cfg, *kill_switch);
    }
    void TearDown() override {
        ctx.reset();
        if (kill_switch) kill_switch->stop();
    }

    // The first reading that equals `want`, or the last one read within two seconds.
    std::optional<MapPos> read_until(std::optional<MapPos> want) {
        std::optional<MapPos> now;
        for (int k = 0; k < 40; ++k) {
            now = ctx->reader->read_map_coords(ctx->grab());
            if (now == want) break;
            steady_clock().sleep(0.05);
        }
        return now;
    }

    // Space, then the screen it leads to, looked for within ten seconds.
    bool space_to(const std::string& screen) {
        ctx->input->press("space", "test");
        for (int k = 0; k < 200; ++k) {
            if (ctx->screens->recognize(ctx->grab()).name == screen) return true;
            steady_clock().sleep(0.05);
        }
        return false;
    }

    const core::Config cfg = zelto::testing::test_config({{"bot.game_language", "tr"}, {"window.settle_s", 0.05}});
    std::unique_ptr<TestWindow> game;
    std::unique_ptr<core::KillSwitch> kill_switch;
    std::unique_ptr<bot::BotContext> ctx;
};

}  // namespace

TEST_F(GameWindowX11, IsPlacedCapturedAndRecognisedAndAHeldArrowMovesIt) {
    EXPECT_EQ(ctx->game.client.width, 1600);
    EXPECT_EQ(ctx->game.client.height, 900);
    EXPECT_EQ(ctx->screens->recognize(ctx->grab()).name, "harita");
    ASSERT_EQ(read_until(MapPos{600, 600}), (MapPos{600, 600}));
    ctx->input->hold("right", 0.3, "test");
    // The window says where the hold left its camera: "key right up harita X,Y".
    const auto line = game->wait_for("key right up");
    ASSERT_TRUE(line);
    int x = 0, y = 0;
    ASSERT_EQ(std::sscanf(line->c_str(), "key right up harita %d,%d", &x, &y), 2) << *line;
    // 0.3 s of the hold table is 7 units; the real clock and X add a little either way.
    EXPECT_GE(x, 604);
    EXPECT_LE(x, 611);
    EXPECT_EQ(y, 600);
    EXPECT_EQ(read_until(MapPos{x, y}), (MapPos{x, y})) << "the reader sees where the camera went";
}

TEST_F(GameWindowX11, ReportsForbiddenInputAndTakesFaults) {
    game->command("overlay war");
    // The yes button of the war warning, which the bot never presses.
    ctx->input->click(654, 561, "test", false);
    const auto line = game->wait_for("forbidden");
    ASSERT_TRUE(line);
    EXPECT_NE(line->find("forbidden: evet"), std::string::npos) << *line;
    game->command("network");
    for (int k = 0; k < 40 && ctx->screens->recognize(ctx->grab()).name != "ag_kesildi"; ++k)
        steady_clock().sleep(0.05);
    EXPECT_EQ(ctx->screens->recognize(ctx->grab()).name, "ag_kesildi");
}

TEST_F(GameWindowX11, TheMapOpenedFromTheCityShowsTheCameraOverTheCity) {
    ASSERT_EQ(read_until(MapPos{600, 600}), (MapPos{600, 600}));
    ctx->input->hold("right", 0.3, "test");
    const auto line = game->wait_for("key right up");
    ASSERT_TRUE(line);
    int x = 0, y = 0;
    ASSERT_EQ(std::sscanf(line->c_str(), "key right up harita %d,%d", &x, &y), 2) << *line;
    ASSERT_GT(x, 602);
    ASSERT_EQ(read_until(MapPos{x, y}), (MapPos{x, y}));
    // The city stands where the camera started.
    ASSERT_TRUE(space_to("sehir"));
    ASSERT_TRUE(space_to("harita"));
    EXPECT_EQ(read_until(MapPos{600, 600}), (MapPos{600, 600}));
    // A city moved elsewhere is where the map opens next.
    game->command("home 640 600");
    ASSERT_TRUE(space_to("sehir"));
    ASSERT_TRUE(space_to("harita"));
    EXPECT_EQ(read_until(MapPos{640, 600}), (MapPos{640, 600}));
}
