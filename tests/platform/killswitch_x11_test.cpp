// The emergency stop on the X11 desktop: the stop key pressed anywhere and
// the cursor pushed into the primary monitor's corner both stop a waiting run.
#include <gtest/gtest.h>

#include <chrono>

#include "base/errors.hpp"
#include "core/killswitch.hpp"
#include "platform/keys.hpp"
#include "platform/platform.hpp"
#include "x11_harness.hpp"

namespace zelto::core {
namespace {

using zelto::testing::TestWindow;

// The reason a long wait ended with, and whether it ended before its time:
// the trip woke it. How soon the desktop passes the key or the cursor on to
// the switch's thread is the machine's speed; the wait outlasts it.
std::pair<std::string, bool> wait_for_trip(KillSwitch& ks) {
    const auto limit = std::chrono::duration<double>(zelto::testing::kPatience);
    auto start = std::chrono::steady_clock::now();
    try {
        ks.sleep(limit.count());
    } catch (const KillSwitchTriggered& e) {
        return {e.what(), std::chrono::steady_clock::now() - start < limit};
    }
    return {"no trip", false};
}

class KillSwitchX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (!zelto::testing::have_display()) GTEST_SKIP();
        // Away from the corner, so only what the test does trips the brake.
        ASSERT_TRUE(os().input().set_cursor({960, 540}));
    }
    platform::Platform& os() { return platform::native(); }

    void tap(const char* key) {
        const platform::Key k = *platform::find_key(key);
        platform::InputEvent events[] = {platform::InputEvent::key(k.vk, k.scan, k.extended, false),
                                         platform::InputEvent::key(k.vk, k.scan, k.extended, true)};
        ASSERT_EQ(os().input().send(events).sent, 2u);
    }
};

TEST_F(KillSwitchX11, TheStopKeyStopsTheRunAndStillReachesTheGame) {
    TestWindow game;
    ASSERT_TRUE(os().windows().set_foreground(game.id()));
    KillSwitch ks(os(), "f12", true, 5, 0.02);
    ks.start();
    tap("f12");
    auto [reason, early] = wait_for_trip(ks);
    EXPECT_EQ(reason, "F12 basildi");
    EXPECT_TRUE(early);
    EXPECT_EQ(game.wait_for("keydown").value_or("none"), "keydown 96");
    ks.stop();
    EXPECT_TRUE(ks.triggered());
}

TEST_F(KillSwitchX11, TheMouseCornerStopsTheRun) {
    KillSwitch ks(os(), "f12", true, 5, 0.02);
    ks.start();
    ASSERT_TRUE(os().input().set_cursor({3, 4}));
    auto [reason, early] = wait_for_trip(ks);
    EXPECT_EQ(reason, "fare sol ust kosede (3,4)");
    EXPECT_TRUE(early);
    ks.stop();
}

TEST_F(KillSwitchX11, OtherKeysAndTheCursorNearTheCornerLeaveItArmed) {
    KillSwitch ks(os(), "f12", true, 5, 0.02);
    ks.start();
    tap("f11");
    ASSERT_TRUE(os().input().set_cursor({6, 0}));
    // Real time: the switch's own thread polls the X server, so only a span of
    // its polls can show that it did not trip.
    EXPECT_NO_THROW(ks.sleep(0.3));
    EXPECT_FALSE(ks.triggered());
    ks.stop();
    // Disarmed: the key no longer trips it.
    tap("f12");
    // Real time, as above: the stopped listener's chance to see the key.
    EXPECT_NO_THROW(ks.sleep(0.2));
    EXPECT_FALSE(ks.triggered());
}

}  // namespace
}  // namespace zelto::core
