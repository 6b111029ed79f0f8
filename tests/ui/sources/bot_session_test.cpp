/*
 * Checks what bot_sessions makes of the configured mode: "TOPLA" yields a session that reports
 * "topla" and holds no harvester yet, while an unknown mode throws ConfigError. No session is run
 * here, so a simulated platform and a fake clock are enough.
 */
#include "ui/sources/bot_session.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "base/errors.hpp"
#include "core/killswitch.hpp"
#include "platform/sim/sim_platform.hpp"
#include "support/fake_clock.hpp"
#include "support/test_config.hpp"

namespace zelto::ui {
namespace {

struct BotSessions : ::testing::Test {
    platform::sim::SimPlatform os;
    testing::FakeClock clock;
    // Built from os and clock, so it must stay declared after both.
    std::shared_ptr<core::KillSwitch> kill_switch = std::make_shared<core::KillSwitch>(os, "f12", false, 0, 0.0, clock);
};

TEST_F(BotSessions, ModeIsTheBotsOwnAndNoHarvesterBeforeTheRun) {
    const core::Config cfg = testing::test_config({{"bot.mode", "TOPLA"}});
    const std::shared_ptr<LiveSession> session = bot_sessions(os)(SessionArgs{cfg, kill_switch, nullptr, std::nullopt});
    EXPECT_EQ(session->mode(), "topla");
    EXPECT_EQ(session->harvester(), nullptr);
    session->close();  // safe before any run
}

TEST_F(BotSessions, UnknownModeIsRefusedWhenTheSessionIsMade) {
    const core::Config cfg = testing::test_config({{"bot.mode", "bekle"}});
    // The throw must come from making the session, before any call on it.
    try {
        bot_sessions(os)(SessionArgs{cfg, kill_switch, nullptr, std::nullopt});
        FAIL() << "no ConfigError";
    } catch (const ConfigError& e) {
        EXPECT_STREQ(e.what(), "bot.mode gecersiz: 'bekle'. izle ya da topla olmali.");
    }
}

}  // namespace
}  // namespace zelto::ui
