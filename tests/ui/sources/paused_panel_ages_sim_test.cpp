// A paused session on the game world: the bot publishes nothing while it
// stands, yet the panel's minimap ages as the fake clock goes on, exactly as
// the kept harvester's own lists do.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "support/eventually.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/world_run.hpp"
#include "ui/sources/bot_session.hpp"
#include "ui/sources/harvester_hold.hpp"
#include "ui/sources/live.hpp"

namespace zelto::ui {
namespace {

using zelto::testing::Trigger;

// A run on the game world takes minutes under the thread sanitizer; this
// bound only ends a run that hangs.
constexpr std::chrono::milliseconds kRunPatience = std::chrono::minutes(10);

class PausedPanelAges : public ::testing::Test {
protected:
    void SetUp() override {
        run_.world.set_home(cv::Point2d{600, 600});
        run_.world.set_troops(4, 5);
        run_.world.add_gem({604, 597});  // takes the last free troop
        run_.world.add_gem({612, 596});  // then waits on the watch list
        LiveOptions options;
        options.make_session = [this, make = bot_sessions(run_.os)](const SessionArgs& args) {
            auto session = make(args);
            std::lock_guard guard(lock_);
            last_ = session;
            return session;
        };
        options.load_config = [this] { return run_.cfg; };
        options.root = dir_.path();
        options.clock = &run_.clock;
        source_ = std::make_unique<BotSource>(run_.os, std::move(options));
    }
    void TearDown() override {
        release();
        source_->close();
    }

    // Stops the bot at the world's next grab or input once a node is watched,
    // until the test has pressed pause, so no time passes in between. A run
    // that has watched nothing after ten minutes of game time is ended.
    void pause_once_watching() {
        run_.world.when(Trigger::once([this] { return log_.contains("izlemeye alindi"); }), [this](auto&) {
            std::unique_lock guard(lock_);
            at_watch_ = true;
            changed_.notify_all();
            changed_.wait(guard, [this] { return released_; });
        });
        run_.world.when(Trigger::at(run_.clock.now() + 600), [this](auto&) { run_.os.press_key("f12"); });
    }
    void release() {
        std::lock_guard guard(lock_);
        released_ = true;
        changed_.notify_all();
    }
    // Refreshes as the panel does while the bot runs, until it watches a node
    // or its run ends.
    bool reached_watch() {
        (void)zelto::testing::eventually(
            [this] {
                (void)source_->snapshot();
                (void)source_->drain_events();
                std::lock_guard guard(lock_);
                return at_watch_ || !source_->busy();
            },
            kRunPatience, std::chrono::milliseconds(50));
        std::lock_guard guard(lock_);
        return at_watch_;
    }

    // The paused run's harvester, which no thread changes any more.
    bot::Harvester& kept() {
        std::lock_guard guard(lock_);
        const auto hold = std::dynamic_pointer_cast<HarvesterHold>(last_->harvester());
        EXPECT_TRUE(hold);
        return *hold->harvester();
    }

    // What the kept harvester itself says now, beside what the panel is shown.
    void expect_live_lists(const Snapshot& shown) {
        bot::Harvester& h = kept();
        ASSERT_TRUE(shown.map);
        const std::vector<bot::ScanEntry> marks = h.memory.snapshot();
        ASSERT_EQ(shown.map->scanned.size(), marks.size());
        for (std::size_t k = 0; k < marks.size(); ++k) EXPECT_NEAR(shown.map->scanned[k].age, marks[k].age, 1e-6) << k;
        const double now = run_.clock.now();
        EXPECT_EQ(shown.map->sent.size(), h.sent.alive(now).size());
        EXPECT_EQ(shown.map->watch.size(), h.watch.alive(now).size());
        EXPECT_EQ(static_cast<std::size_t>(shown.watching), h.watch.alive(now).size());
    }

    zelto::testing::LogCapture log_{core::Level::Info};
    zelto::testing::WorldRun run_{
        zelto::testing::SceneLayout::normal,
        zelto::testing::game_config(
            {{"safety.corner_brake", false}, {"safety.require_admin", false}, {"safety.alert_sound", false}})};
    zelto::testing::TempDir dir_;
    std::unique_ptr<BotSource> source_;
    std::shared_ptr<LiveSession> last_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool at_watch_ = false;
    bool released_ = false;
};

TEST_F(PausedPanelAges, ScanMarksAndSentNodesAgeAndExpireWhileThePanelWaits) {
    pause_once_watching();
    source_->start(Settings{}, MapPos{600, 600});
    ASSERT_TRUE(reached_watch()) << log_.dump();
    source_->pause();
    release();
    ASSERT_TRUE(source_->wait_worker(std::chrono::duration<double>(kRunPatience).count()));

    const Snapshot paused = source_->snapshot();
    ASSERT_TRUE(paused.paused) << log_.dump();
    ASSERT_TRUE(paused.map);
    ASSERT_FALSE(paused.map->scanned.empty());
    ASSERT_EQ(paused.map->sent.size(), 1u) << log_.dump();
    ASSERT_EQ(paused.map->watch.size(), 1u) << log_.dump();
    EXPECT_EQ(paused.map->ttl_s, 1800.0);
    expect_live_lists(paused);
    const std::vector<ScannedCell> at_pause = paused.map->scanned;

    run_.clock.advance(20 * 60);
    const Snapshot later = source_->snapshot();
    {
        SCOPED_TRACE("20 minutes");
        expect_live_lists(later);
        ASSERT_TRUE(later.map);
        ASSERT_EQ(later.map->scanned.size(), at_pause.size());
        for (std::size_t k = 0; k < at_pause.size(); ++k)
            EXPECT_NEAR(later.map->scanned[k].age, at_pause[k].age + 1200.0, 1e-6) << k;
        EXPECT_EQ(later.map->sent, paused.map->sent);
        EXPECT_EQ(later.watching, 1);
    }

    run_.clock.advance(30 * 60);
    const Snapshot gone = source_->snapshot();
    {
        SCOPED_TRACE("50 minutes");
        expect_live_lists(gone);
        ASSERT_TRUE(gone.map);
        EXPECT_TRUE(gone.map->scanned.empty()) << "scan marks live 30 minutes";
        EXPECT_TRUE(gone.map->sent.empty()) << "sent nodes live 45 minutes";
        EXPECT_EQ(gone.map->watch, paused.map->watch) << "watched nodes live for ever";
        EXPECT_EQ(gone.watching, 1);
        EXPECT_EQ(gone.uptime_s, paused.uptime_s);
    }
}

}  // namespace
}  // namespace zelto::ui
