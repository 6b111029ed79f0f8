// The game world's window program on the test desktop, played through the
// program's own X11 window placement, capture, recogniser, reader and input.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "bot/runtime/context.hpp"
#include "bot/runtime/startup.hpp"
#include "core/killswitch.hpp"
#include "game_window_options.hpp"
#include "platform/platform.hpp"
#include "support/eventually.hpp"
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

    // The first reading that equals `want`, or the last one read within the
    // shared bound: how soon the window shows its new picture is the machine's speed.
    std::optional<MapPos> read_until(std::optional<MapPos> want) {
        std::optional<MapPos> now;
        zelto::testing::eventually(
            [&] {
                now = ctx->reader->read_map_coords(ctx->grab());
                return now == want;
            },
            zelto::testing::kPatience, std::chrono::milliseconds(50));
        return now;
    }

    // Space, then the screen it leads to, looked for within the shared bound.
    bool space_to(const std::string& screen) {
        ctx->input->press("space", "test");
        return zelto::testing::eventually([&] { return ctx->screens->recognize(ctx->grab()).name == screen; },
                                          zelto::testing::kPatience, std::chrono::milliseconds(50));
    }

    // Holds the right arrow and returns where the window says the hold left
    // its camera ("key right up harita X,Y"), once the reader sees it there too.
    MapPos hold_right() {
        ctx->input->hold("right", 0.3, "test");
        const auto line = game->wait_for("key right up");
        EXPECT_TRUE(line);
        if (!line) return {};
        MapPos at{};
        EXPECT_EQ(std::sscanf(line->c_str(), "key right up harita %d,%d", &at.x, &at.y), 2) << *line;
        EXPECT_EQ(read_until(at), at) << "the reader sees where the camera went";
        return at;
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
    const MapPos at = hold_right();
    // Right, by as far as the X server saw the key held, a span the machine's
    // speed stretches; the distances of the hold table are the simulated
    // world's own tests, on the fake clock.
    EXPECT_GT(at.x, 600);
    EXPECT_EQ(at.y, 600);
}

TEST_F(GameWindowX11, ReportsForbiddenInputAndTakesFaults) {
    game->command("overlay war");
    // The yes button of the war warning, which the bot never presses.
    ctx->input->click(654, 561, "test", false);
    const auto line = game->wait_for("forbidden");
    ASSERT_TRUE(line);
    EXPECT_NE(line->find("forbidden: evet"), std::string::npos) << *line;
    game->command("network");
    zelto::testing::eventually([&] { return ctx->screens->recognize(ctx->grab()).name == "ag_kesildi"; },
                               zelto::testing::kPatience, std::chrono::milliseconds(50));
    EXPECT_EQ(ctx->screens->recognize(ctx->grab()).name, "ag_kesildi");
}

TEST_F(GameWindowX11, TheMapOpenedFromTheCityShowsTheCameraOverTheCity) {
    ASSERT_EQ(read_until(MapPos{600, 600}), (MapPos{600, 600}));
    ASSERT_GT(hold_right().x, 602);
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
