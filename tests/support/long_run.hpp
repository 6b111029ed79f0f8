#pragma once
// Hours of a bot run on the game world: the clock handed between the bot's
// thread and the run's driver at every refresh of simulated time, the CPU the
// world itself spends, a map whose nodes come and go, where the run's
// simulated time goes, and what its files take.
//
//   PacedClock paced(run.clock, 0.25);    // the bot sleeps on it
//   ... start the bot on another thread with `paced` as its clock ...
//   for (;;) {
//       if (paced.wait_due(0.005)) { refresh(); paced.release(); }   // the bot waits meanwhile
//       else if (!bot_running) { paced.advance_idle(); refresh(); }
//   }
#include <array>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>

#include "base/clock.hpp"
#include "bot/harvest/harvest_tools.hpp"
#include "bot/runtime/startup.hpp"
#include "core/config.hpp"
#include "core/logger.hpp"
#include "support/fake_clock.hpp"
#include "support/game_world.hpp"

namespace zelto::testing {

class SimGame;

// The regular files under a folder (all levels); with an extension (".png"), only those.
struct FolderUse {
    int files = 0;
    std::uintmax_t bytes = 0;
};
FolderUse folder_use(const std::filesystem::path& folder, std::string_view extension = {});

// The least the configured waits allow for one arrow-key cell: the machine's
// pause, the key hold over one cell's width, the settle pause and the gaps of
// the consensus reads.
double cell_floor_s(const core::Config& cfg);

// A fake clock that one bot thread sleeps on and one driver serves: a sleep
// that reaches the next due time stops there until the driver has done its
// refresh and released it, so the driver sees the run at every period of
// simulated time while the bot stands still. Without a sleeper (no bot runs)
// the driver moves the clock itself.
class PacedClock final : public Clock {
public:
    PacedClock(FakeClock& base, double period_s);

    double now() const override { return base_.now(); }
    // The bot's thread.
    void sleep(double seconds) override;

    // Called on the sleeping thread with each sleep's length, before it passes,
    // and when it stops at a due time, before the driver is told. Set them
    // before the bot starts.
    std::function<void(double seconds)> on_sleep;
    std::function<void()> on_due;

    // ---- the driver's side
    // Waits up to `real_s` real seconds for a sleeper to stop at the due time; true then.
    bool wait_due(double real_s);
    // The sleeper goes on; the next due time is one period later.
    void release();
    // With no sleeper: the clock moves to the due time, the next one is a period later.
    void advance_idle();
    double due() const;
    double period() const { return period_; }

private:
    FakeClock& base_;
    const double period_;
    const double origin_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    long long ticks_ = 1;
    bool waiting_ = false;
};

// Where a run's simulated time goes, told apart from what the bot's thread
// does while it sleeps: camera moves (key holds, teleports), the pause after a
// hold, the coordinate reads' gaps, the scan's rescans after a teleport, the
// work on nodes after a cell's scan, recoveries (dialogs, the reference view,
// the network), the state machine's pause between steps, and the rest
// (start-up). Fed by the timed tools and reader below, by the bot's log
// records and by each sleep; used on the bot's thread only. The machine's
// pause is the sleep of bot.loop_interval_s that comes straight after the
// harvester published its view (each step and recovery ends so).
class TimeUse {
public:
    enum Kind { move, settle, read, scan, collect, recover, loop, other, kinds };
    static constexpr std::array<const char*, kinds> NAMES = {"move",    "settle",  "read", "scan",
                                                             "collect", "recover", "loop", "other"};
    enum class Scope { camera, hands, dialog };

    // `held`: whether a key or mouse button is down on the desktop now;
    // `view`: the harvester's latest published view (null without a harvester);
    // `loop_s`: the machine's pause between steps (bot.loop_interval_s).
    TimeUse(std::function<bool()> held, std::function<std::shared_ptr<const void>()> view, double loop_s);

    void enter(Scope scope);
    void leave(Scope scope);
    void read_event();
    void log_event(const core::LogRecord& record);
    void slept(double seconds);

    double seconds(Kind kind) const { return seconds_[kind]; }

private:
    Kind kind_of(double seconds);
    void event();

    std::function<bool()> held_;
    std::function<std::shared_ptr<const void>()> view_;
    double loop_s_;
    std::shared_ptr<const void> view_at_event_;  // held, so that no later view takes its address
    std::vector<Scope> scopes_;
    bool after_read_ = false;  // no other event since a coordinate or troop read
    bool after_hold_ = false;  // a key was held since the last read
    bool after_move_ = false;  // the step's camera move ended; its scan comes next
    bool after_cell_ = false;  // the step's cell is scanned; the rest is its nodes
    bool recovering_ = false;  // a recovery's first line came in this step
    std::array<double, kinds> seconds_{};
};

// A log output that hands the bot thread's records to a TimeUse.
class TimeUseLog final : public core::Handler {
public:
    TimeUseLog(TimeUse& use, std::thread::id skip) : use_(use), skip_(skip) { set_level(core::Level::Info); }

protected:
    void emit(const core::LogRecord& record) override {
        if (record.thread != skip_) use_.log_event(record);
    }

private:
    TimeUse& use_;
    std::thread::id skip_;
};

// The harvester's tools and the coordinate reader with TimeUse's scopes and
// read events round them; otherwise the given ones.
bot::HarvestTools timed_tools(bot::HarvestTools tools, TimeUse& use);
bot::ServiceMakers timed_services(bot::ServiceMakers services, TimeUse& use);

// The CPU the game world spends on the bot's thread: drawing its frames and
// answering the input, by `thread_cpu` (the calling thread's CPU seconds).
// Installed over the world's binding to the desktop (the desktop's other hooks go).
class WorldMeter {
public:
    WorldMeter(SimGame& desktop, GameWorld& world, std::function<double()> thread_cpu);
    double cpu_s() const;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

// Gem nodes that appear round the city now and then, are taken by other
// players after a while (a march, then the pickaxe) and then go; a node our
// own troop has gathered goes once the troop has left it.
class NodeLife {
public:
    struct Settings {
        cv::Point2d centre{600, 600};
        cv::Point2d half{100, 90};  // the area they appear in: centre +- half
        double mean_gap_s = 90;     // between two appearances
        double free_min_s = 600;    // how long one stays free, at least ...
        double free_max_s = 2400;   // ... and at most
        double march_s = 40;        // another player's march, then the pickaxe ...
        double taken_s = 300;       // ... for this long
        double min_apart = 4;       // map units between two live nodes
    };
    NodeLife(unsigned seed, Settings settings);

    // Brings the map up to `now`; from the driver while the bot stands still.
    void tend(GameWorld& world, double now);

    int appeared() const { return appeared_; }
    int taken_by_others() const { return taken_; }
    int gathered() const { return gathered_; }
    std::size_t live() const { return nodes_.size(); }

private:
    struct Node {
        int id = 0;
        cv::Point2d at;
        double free_until = 0;
        int stage = 0;  // 0 free, 1 another's march coming, 2 taken
        double next = 0;
        bool ours = false;
    };
    void appear(GameWorld& world, double now);

    Settings s_;
    std::mt19937 rng_;
    double next_ = -1;
    std::vector<Node> nodes_;
    int appeared_ = 0;
    int taken_ = 0;
    int gathered_ = 0;
};

}  // namespace zelto::testing
