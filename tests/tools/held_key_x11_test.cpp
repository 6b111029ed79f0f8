// An arrow key the bot holds in the game window goes up in the game on every
// way out of the hold, also after another window (the user's panel) took the
// focus: the game's own input log ends with the key's release, and its camera
// stands still. tools/game_window keeps a key held while it has no focus, as
// the game does, so a release that went to the other window shows here.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "base/errors.hpp"
#include "core/game_window.hpp"
#include "core/input.hpp"
#include "core/killswitch.hpp"
#include "game_window_options.hpp"
#include "platform/keys.hpp"
#include "platform/platform.hpp"
#include "support/error_text.hpp"
#include "support/eventually.hpp"
#include "support/test_config.hpp"
#include "x11_harness.hpp"

namespace zelto::core {
namespace {

using namespace std::chrono_literals;
using zelto::testing::TestWindow;

class HeldKeyReachesTheGame;

struct WayOut {
    const char* name;
    double seconds;  // of the hold
    // Done on the bot's thread at the first poll of the hold, once the panel has the focus.
    std::function<void(HeldKeyReachesTheGame&)> act;
    std::string error;
};

void PrintTo(const WayOut& way, std::ostream* out) { *out << way.name; }

class HeldKeyReachesTheGame : public ::testing::TestWithParam<WayOut> {
public:
    platform::Platform& os() { return platform::native(); }
    KillSwitch& stop_switch() { return *kill_switch; }
    // Waits until the switch has tripped.
    void tripped() {
        EXPECT_TRUE(zelto::testing::eventually([&] { return kill_switch->triggered(); }));
    }
    // Waits until the hold has run for its time, counted from its first poll.
    void hold_runs_out() {
        const auto until = first_poll + std::chrono::duration<double>(GetParam().seconds);
        EXPECT_TRUE(zelto::testing::eventually([&] { return std::chrono::steady_clock::now() >= until; }));
    }

protected:
    void SetUp() override {
        if (!zelto::testing::have_display()) GTEST_SKIP();
        os().input().set_cursor({960, 540});
        // The panel first: the window manager gives the newest window the focus.
        panel = std::make_unique<TestWindow>(TestWindow::Options("Zelto Pro", "zelto", 400, 300));
        game = std::make_unique<TestWindow>(zelto::testing::game_window_options());
        gw = prepare_game_window(os(), zelto::testing::test_config({{"window.settle_s", 0.05}}));
        ASSERT_TRUE(os().windows().set_foreground(gw.hwnd));
        kill_switch = std::make_unique<KillSwitch>(os(), "f12", true, 5, 0.02);
        kill_switch->start();
        input = std::make_unique<GameInput>(os(), gw.hwnd, *kill_switch, zelto::testing::fast_input());
    }
    void TearDown() override {
        if (kill_switch) kill_switch->stop();
    }

    // The game's camera now, as it reports it.
    std::pair<double, double> camera() {
        game->command("where");
        const auto line = game->wait_for("at ");
        std::pair<double, double> at{-1, -1};
        if (!line || std::sscanf(line->c_str(), "at %lf %lf", &at.first, &at.second) != 2)
            ADD_FAILURE() << "no camera from the game";
        return at;
    }

    std::unique_ptr<TestWindow> panel;
    std::unique_ptr<TestWindow> game;
    GameWindow gw;
    std::unique_ptr<KillSwitch> kill_switch;
    std::unique_ptr<GameInput> input;
    std::chrono::steady_clock::time_point first_poll;
};

TEST_P(HeldKeyReachesTheGame, TheGamesLogEndsWithTheReleaseAndTheCameraStops) {
    const WayOut& way = GetParam();
    bool first = true;
    const std::string error = zelto::testing::error_text([&] {
        input->hold("right", way.seconds, "nav", [&] {
            if (!first) return;
            first = false;
            first_poll = std::chrono::steady_clock::now();
            ASSERT_TRUE(os().windows().set_foreground(panel->id()));
            way.act(*this);
        });
    });
    EXPECT_EQ(error, way.error);
    EXPECT_EQ(os().windows().foreground(), panel->id()) << "the focus stays where the user put it";

    // The game saw the key go down and then up. The release was sent before
    // hold() returned; how soon the game's own process logs it is the
    // machine's speed, so it is waited for with the generous bound. That the
    // camera stopped there is checked below, from the game's own positions.
    ASSERT_TRUE(game->wait_for("key right down"));
    const auto up = game->wait_for("key right up");
    ASSERT_TRUE(up) << "the game never got the release: its camera runs on";
    for (const auto& line : game->drain(100ms)) EXPECT_NE(line.rfind("key right", 0), 0u) << line;

    const auto at = camera();
    EXPECT_GT(at.first, 600.5) << "the hold moved the camera";
    EXPECT_EQ(camera(), at) << "the camera still moves";
    int x = 0, y = 0;
    ASSERT_EQ(std::sscanf(up->c_str(), "key right up harita %d,%d", &x, &y), 2) << *up;
    EXPECT_NEAR(at.first, x, 0.5) << "the camera stands where the key went up";
}

// PAUSE and STOP, and the panel's close button, are stop requests from the
// panel's thread.
void panel_stop(HeldKeyReachesTheGame& t, const char* reason) {
    std::thread([&] { t.stop_switch().request_stop(reason); }).join();
}

const WayOut kWaysOut[] = {
    {"NormalEnd", 0.5, [](HeldKeyReachesTheGame& test) { test.hold_runs_out(); }, "no error"},
    {"FocusLost", 5.0, [](HeldKeyReachesTheGame&) {}, "FocusLost: Tus basiliyken oyun arkaya dustu; birakildi."},
    {"StopKey", 5.0,
     [](HeldKeyReachesTheGame& test) {
         // Pressed in the panel; the global listener hears it.
         const platform::Key f12 = *platform::find_key("f12");
         const platform::InputEvent tap[] = {platform::InputEvent::key(f12.vk, f12.scan, false, false),
                                             platform::InputEvent::key(f12.vk, f12.scan, false, true)};
         test.os().input().send(tap);
         test.tripped();
     },
     "KillSwitchTriggered: F12 basildi"},
    {"Corner", 5.0,
     [](HeldKeyReachesTheGame& test) {
         test.os().input().set_cursor({0, 0});
         test.tripped();
     },
     "KillSwitchTriggered: fare sol ust kosede (0,0)"},
    {"Pause", 5.0, [](HeldKeyReachesTheGame& test) { panel_stop(test, "panelden duraklatildi"); },
     "KillSwitchTriggered: panelden duraklatildi"},
    {"Close", 5.0, [](HeldKeyReachesTheGame& test) { panel_stop(test, "panelden kapatildi"); },
     "KillSwitchTriggered: panelden kapatildi"},
    {"PollError", 5.0, [](HeldKeyReachesTheGame&) { throw CaptureError("kare alinamadi"); },
     "CaptureError: kare alinamadi"},
};

INSTANTIATE_TEST_SUITE_P(WaysOut, HeldKeyReachesTheGame, ::testing::ValuesIn(kWaysOut),
                         [](const ::testing::TestParamInfo<WayOut>& way) { return std::string(way.param.name); });

}  // namespace
}  // namespace zelto::core
