// The bot's game input on the X11 desktop: clicks land on the image pixel
// asked for, keys and typed digits arrive as their own keys, a covered point
// is refused, and a stop during a hold releases the key.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "base/errors.hpp"
#include "core/game_window.hpp"
#include "core/input.hpp"
#include "core/killswitch.hpp"
#include "platform/keys.hpp"
#include "platform/platform.hpp"
#include "platform/x11/connection.hpp"
#include "support/eventually.hpp"
#include "support/test_config.hpp"
#include "x11_harness.hpp"

namespace zelto::core {
namespace {

using zelto::testing::test_config;
using zelto::testing::TestWindow;

class GameInputX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (!zelto::testing::have_display()) GTEST_SKIP();
        os().input().set_cursor({960, 540});
        game = std::make_unique<TestWindow>();
        gw = prepare_game_window(os(), test_config({{"window.settle_s", 0.05}}));
        ASSERT_TRUE(os().windows().set_foreground(gw.hwnd));
        kill_switch = std::make_unique<KillSwitch>(os(), "f12", false);
        kill_switch->start();
        input = std::make_unique<GameInput>(os(), gw.hwnd, *kill_switch, zelto::testing::fast_input());
    }
    void TearDown() override {
        if (kill_switch) kill_switch->stop();
    }
    platform::Platform& os() { return platform::native(); }

    // The key codes of the next `n` key-downs the game received.
    std::vector<std::string> keydowns(int n) {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) out.push_back(game->wait_for("keydown").value_or("none"));
        return out;
    }

    std::unique_ptr<TestWindow> game;
    GameWindow gw;
    std::unique_ptr<KillSwitch> kill_switch;
    std::unique_ptr<GameInput> input;
};

TEST_F(GameInputX11, ClicksLandOnTheImagePixel) {
    EXPECT_EQ(input->click(812.5, 400.0, "test", false), std::make_pair(812, 400));
    EXPECT_EQ(game->wait_for("press").value_or("none"), "press 1 812 400");
    EXPECT_EQ(game->wait_for("release").value_or("none"), "release 1 812 400");
    // The small layout's scale: image pixels are 1.25 client pixels.
    input->view_scale = 1.25;
    EXPECT_EQ(input->click(1000.0, 500.0, "test", false), std::make_pair(1000, 500));
    EXPECT_EQ(game->wait_for("press").value_or("none"), "press 1 800 400");
}

TEST_F(GameInputX11, BringsTheGameToTheFrontBeforeClicking) {
    TestWindow other({"Notes", "Editor", 300, 200});
    ASSERT_TRUE(os().windows().set_foreground(other.id()));
    ASSERT_NE(os().windows().foreground(), gw.hwnd);
    input->click(100.0, 100.0, "test", false);
    EXPECT_EQ(os().windows().foreground(), gw.hwnd);
    EXPECT_EQ(game->wait_for("press").value_or("none"), "press 1 100 100");
}

TEST_F(GameInputX11, RefusesAPointThatAnotherWindowCovers) {
    TestWindow cover({"Notes", "Editor", 300, 200});
    auto& w = os().windows();
    Box frame = w.frame_rect(cover.id());
    w.set_frame_rect(cover.id(), gw.client.left + 500, gw.client.top + 300, frame.width(), frame.height());
    // An overlay: the game comes to the front, the other window stays on top.
    cover.command("above");
    auto c11 = platform::x11::shared_connection();
    auto above = [&] {
        auto states = c11->atoms(cover.id(), "_NET_WM_STATE").value_or(std::vector<platform::x11::XAtom>{});
        return std::find(states.begin(), states.end(), c11->atom("_NET_WM_STATE_ABOVE")) != states.end();
    };
    ASSERT_TRUE(zelto::testing::eventually(above));
    ASSERT_TRUE(w.set_foreground(gw.hwnd));
    Box c = w.client_rect(cover.id());
    ASSERT_EQ(w.window_at({c.left + 10, c.top + 10}), cover.id());
    EXPECT_THROW(input->click(c.left - gw.client.left + 10.0, c.top - gw.client.top + 10.0, "test", false), InputError);
    // Real time: nothing here can ask the X server what it did not pass on.
    EXPECT_FALSE(game->wait_for("press", std::chrono::milliseconds(300)));
    EXPECT_FALSE(cover.wait_for("press", std::chrono::milliseconds(100)));
}

TEST_F(GameInputX11, KeysAndTypedDigitsArriveAsTheirOwnKeys) {
    input->press("pgup", "zoom");
    input->press("space", "test");
    EXPECT_EQ(keydowns(2), (std::vector<std::string>{"keydown 112", "keydown 65"}));
    input->type_digits("607", "test", {0.0, 0.01}, std::nullopt, 2);
    EXPECT_EQ(keydowns(7), (std::vector<std::string>{"keydown 119", "keydown 119", "keydown 22", "keydown 22",
                                                     "keydown 15", "keydown 19", "keydown 16"}));
    input->hold("left", 0.1, "test");
    EXPECT_EQ(keydowns(1), std::vector<std::string>{"keydown 113"});
    EXPECT_EQ(game->wait_for("keyup").value_or("none"), "keyup 113");
}

TEST_F(GameInputX11, TheStopKeyEndsAHoldAndTheKeyGoesUp) {
    // The user presses F12 once the game has the held key down (until then
    // only the stopper reads what the game tells).
    std::string held;
    std::thread stopper([&] {
        held = game->wait_for("keydown", zelto::testing::kPatience).value_or("none");
        const platform::Key key = *platform::find_key("f12");
        platform::InputEvent f12[] = {platform::InputEvent::key(key.vk, key.scan, false, false),
                                      platform::InputEvent::key(key.vk, key.scan, false, true)};
        os().input().send(f12);
    });
    constexpr auto hold_s = std::chrono::seconds(120);
    auto start = std::chrono::steady_clock::now();
    try {
        input->hold("up", static_cast<double>(hold_s.count()), "nav");
        ADD_FAILURE() << "the hold was not stopped";
    } catch (const KillSwitchTriggered& e) {
        EXPECT_STREQ(e.what(), "F12 basildi");
    }
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, hold_s / 2) << "the hold ran on past the stop";
    EXPECT_EQ(held, "keydown 111");
    EXPECT_EQ(game->wait_for("keyup 111").value_or("none"), "keyup 111") << "the held key stayed down";
}

}  // namespace
}  // namespace zelto::core
