// One simulated hour of the gathering night of night_run.hpp: the live source
// and the offscreen panel over the bot on the game world, with nodes coming
// and going, a network drop, stray dialogs, a pause and a resume. Nothing is
// logged at error level, no forbidden input reaches the game, the feed and
// the log files keep to their sizes, and under the address sanitizer nothing
// leaks. It takes minutes, so it runs only where ZELTO_LONG_RUN=1 is set (the
// asan test preset sets it).
#include <gtest/gtest.h>

#include <QApplication>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>

#include "ui/kit/theme.hpp"
#include "ui/panel/night_run.hpp"

namespace zelto::testing {
namespace {

std::int64_t counter(const NightReport& night, const char* name) {
    const auto it = night.stats.find(name);
    return it == night.stats.end() ? 0 : it->second;
}

// The process's one application, for all its nights, ended after the last
// test and before the program exits. Its end takes Qt's font database down,
// and fontconfig's with it: held to the exit, fontconfig's patterns would show
// as leaks, as they reach their parts by offsets that the leak check does not
// follow.
class NightApp final : public ::testing::Environment {
public:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QApplication>(argc_, argv_.data());
        ui::apply_dark(*app_);
    }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[10] = "night_run";
    std::array<char*, 2> argv_{name_, nullptr};
    std::unique_ptr<QApplication> app_;
};
[[maybe_unused]] ::testing::Environment* const night_app = ::testing::AddGlobalTestEnvironment(new NightApp);

TEST(NightRun, ARunTheBotEndsItselfIsAStopAndItsTimeIsNotTheBots) {
    // The game's window goes a simulated minute in: the run stops with the
    // panel's alert, and the resume half-way stops again at its start.
    NightPlan plan;
    plan.idle.real_time = false;  // the idle minutes played fast: this test is not the measure
    plan.hours = 0.05;
    plan.pause_at_h = 0.025;
    plan.pause_s = 30.0;
    plan.faults = [](WorldRun& run, double start) {
        run.world.when(Trigger::at(start + 60.0), [&run](GameWorld&) { run.os.remove_window(run.desktop.game); });
    };
    const NightReport night = NightRun(plan).run();
    EXPECT_EQ(night.stops, 2);
    ASSERT_FALSE(night.stop_lines.empty());
    EXPECT_NE(night.stop_lines.front().find("pencere"), std::string::npos) << night.stop_lines.front();
    EXPECT_GT(night.bot_s, 55.0);
    EXPECT_LT(night.bot_s, 90.0);
    EXPECT_NEAR(night.sim_s, plan.hours * 3600.0 + plan.pause_s, 1.0);
}

TEST(NightRun, OneHourBehindThePanel) {
    const char* long_run = std::getenv("ZELTO_LONG_RUN");
    if (!long_run || std::string(long_run) != "1") GTEST_SKIP() << "a long run: set ZELTO_LONG_RUN=1 to run it";

    NightPlan plan;
    plan.idle.real_time = false;  // the idle minutes played fast: this test is not the measure
    plan.hours = 1.0;
    plan.pause_at_h = 0.6;
    plan.pause_s = 300.0;
    plan.stray_every_s = 900.0;
    const NightReport night = NightRun(plan).run();

    std::string errors;
    for (const auto& line : night.error_lines) errors += line + "\n";
    EXPECT_EQ(night.errors, 0) << errors;
    std::string stops;
    for (const auto& line : night.stop_lines) stops += line + "\n";
    EXPECT_EQ(night.stops, 0) << stops;
    EXPECT_GE(night.bot_s, plan.hours * 3600.0);
    for (const auto& v : night.violations) ADD_FAILURE() << "forbidden input: " << v.what << " (" << v.rule << ")";
    EXPECT_TRUE(night.resumed);
    EXPECT_EQ(night.hours.size(), 1u);
    EXPECT_GE(counter(night, "cells"), 300);
    EXPECT_GE(counter(night, "sent"), 3);
    EXPECT_GE(counter(night, "reconnects"), 1);
    EXPECT_LE(night.feed_lines, 400u);
    // bot.log and its three backups of at most 5 MB each, the history and the city cache.
    EXPECT_LE(night.logs.bytes - night.shots.bytes, 4u * 5u * 1024u * 1024u + 64u * 1024u);
}

}  // namespace
}  // namespace zelto::testing
