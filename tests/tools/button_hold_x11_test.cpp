// The bot's click holds the button down in the game while the user's hand
// takes the pointer to another window (the panel) and clicks there. On X11 the
// press gives the game every pointer event until the release, so the user's
// click would reach the game: the bot lets its button go as soon as the
// pointer leaves the aim, and the click on the panel reaches the panel. The
// hand is a second X client; it waits on the game's own input log, never on
// time.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/errors.hpp"
#include "core/game_window.hpp"
#include "core/input.hpp"
#include "core/killswitch.hpp"
#include "game_window_options.hpp"
#include "platform/platform.hpp"
#include "platform/x11/connection.hpp"
#include "platform/x11/input.hpp"
#include "support/error_text.hpp"
#include "support/test_config.hpp"
#include "x11_harness.hpp"

namespace zelto::core {
namespace {

using namespace std::chrono_literals;
using zelto::testing::TestWindow;

// Long, so that the hand has all the time it needs while the button is down.
constexpr double kHoldS = 20.0;

class ButtonHoldSharedWithTheUser : public ::testing::Test {
protected:
    void SetUp() override {
        if (!zelto::testing::have_display()) GTEST_SKIP();
        os().input().set_cursor({960, 540});
        panel = std::make_unique<TestWindow>(TestWindow::Options("Zelto Pro", "zelto", 240, 160));
        game = std::make_unique<TestWindow>(zelto::testing::game_window_options());
        gw = prepare_game_window(os(), zelto::testing::test_config({{"window.settle_s", 0.05}}));
        // The panel in a corner of the screen, over the game's edge, kept on
        // top while the game has the front; the bot's aim stays clear of it.
        auto& w = os().windows();
        const Box frame = w.frame_rect(panel->id());
        w.set_frame_rect(panel->id(), 1920 - frame.width(), 1080 - frame.height(), frame.width(), frame.height());
        panel->command("above");
        ASSERT_TRUE(w.set_foreground(gw.hwnd));
        ASSERT_TRUE(zelto::testing::eventually([&] {
            const Box c = w.client_rect(panel->id());
            return w.root_of(w.window_at({c.left + c.width() / 2, c.top + c.height() / 2})) == panel->id();
        })) << "the panel is not on top";
        kill_switch = std::make_unique<KillSwitch>(os(), "f12", false);
        kill_switch->start();
        InputSettings settings = zelto::testing::fast_input();
        settings.hold_s = {kHoldS, kHoldS};
        input = std::make_unique<GameInput>(os(), gw.hwnd, *kill_switch, settings);
    }
    void TearDown() override {
        if (kill_switch) kill_switch->stop();
    }
    platform::Platform& os() { return platform::native(); }

    std::unique_ptr<TestWindow> panel;
    std::unique_ptr<TestWindow> game;
    GameWindow gw;
    std::unique_ptr<KillSwitch> kill_switch;
    std::unique_ptr<GameInput> input;
};

TEST_F(ButtonHoldSharedWithTheUser, TheUsersClickOnThePanelReachesThePanel) {
    const Box target = os().windows().client_rect(panel->id());
    const Point on_panel{target.left + target.width() / 2, target.top + target.height() / 2};

    // The hand: its own connection to the X server.
    bool pressed = false, released = false;
    std::thread hand([&] {
        platform::x11::X11Input other(std::make_shared<platform::x11::Connection>());
        pressed = game->wait_for("button 1 down").has_value();
        if (!pressed) return;
        other.set_cursor(on_panel);
        released = game->wait_for("button 1 up").has_value();
        if (!released) return;
        const platform::InputEvent click[] = {platform::InputEvent::mouse(platform::MouseButton::left, false),
                                              platform::InputEvent::mouse(platform::MouseButton::left, true)};
        other.send(click);
    });
    const auto start = std::chrono::steady_clock::now();
    bool by_user = false;
    const std::string error = zelto::testing::error_text([&] {
        try {
            input->click(800, 450, "gem", false);
        } catch (const InputError& e) {
            by_user = user_stop(e);
            throw;
        }
    });
    const auto took = std::chrono::steady_clock::now() - start;
    hand.join();
    ASSERT_TRUE(pressed) << "the bot's press never reached the game";
    ASSERT_TRUE(released) << "the bot's release never reached the game";

    EXPECT_EQ(error.rfind("MouseMoved: Tiklarken fare hedeften kaydi (", 0), 0u) << error;
    EXPECT_TRUE(by_user);
    EXPECT_LT(took, std::chrono::duration<double>(kHoldS / 2)) << "the button stayed down its whole hold";

    // The panel has the user's click; the game nothing after the bot's one
    // press and one release. The bot may deliver its release to the game's
    // window as well (when the panel took the keyboard meanwhile): that copy
    // is sent, the user's own events never are.
    const Box inside = os().windows().client_rect(panel->id());
    const std::string at = std::to_string(on_panel.x - inside.left) + " " + std::to_string(on_panel.y - inside.top);
    EXPECT_EQ(panel->wait_for("press").value_or("none"), "press 1 " + at);
    EXPECT_EQ(panel->wait_for("release").value_or("none"), "release 1 " + at);
    for (const auto& line : game->drain(200ms)) {
        if (line.rfind("button", 0) == 0) {
            EXPECT_TRUE(line.starts_with("button 1 up ") && line.ends_with(" sent")) << line;
        }
    }
}

}  // namespace
}  // namespace zelto::core
