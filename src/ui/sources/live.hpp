#pragma once
// The live source: runs the bot behind the panel. Each start or resume runs
// one session run on a worker thread "bot"; the bot's log records come back
// through a handler on the root logger and become phases, events and the
// minimap's camera (live_rules); a run's end becomes a paused session (kept
// for resume with its harvester) or a closed one, handed to the history.
//
// Threads: the panel's thread calls every command and poll; one worker at a
// time runs a session. Everything the two share sits in one State, owned
// jointly by the source and the worker, so a worker that outlives close()
// touches nothing freed. The state's mutex is never held while the log is
// pumped; the pause and end requests are sequentially consistent atomics and
// the run's kill switch sits behind its own small mutex, so a stop asked
// during start-up always reaches the run's switch.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/clock.hpp"
#include "base/map.hpp"
#include "bot/harvest/harvest_view.hpp"
#include "bot/record/history.hpp"
#include "core/config.hpp"
#include "core/killswitch.hpp"
#include "core/logger.hpp"
#include "platform/platform.hpp"
#include "ui/sources/source.hpp"

namespace zelto::ui {

// The live source's own error line when a run ends on an unexpected failure
// (the failure shows as the alert; the line stays out of the feed).
inline constexpr std::string_view UNEXPECTED_LINE = "Panel: beklenmeyen hata";

// Queues every record of the logger tree, info level and up, for the pump.
class LogBridge final : public core::Handler {
public:
    LogBridge() { set_level(core::Level::Info); }
    // The oldest queued record, none when the queue is empty; never waits.
    std::optional<core::LogRecord> take();
    std::size_t queued() const;

protected:
    void emit(const core::LogRecord& record) override;

private:
    mutable std::mutex lock_;
    std::deque<core::LogRecord> records_;
};

// What the source keeps of a run's harvester: the panel reads its published
// view; the next run of a paused session resumes it.
class HarvestHold {
public:
    virtual ~HarvestHold() = default;
    // The latest published view; safe from any thread.
    virtual std::shared_ptr<const bot::HarvestView> view() const = 0;
    // The run ended on a pause (worker thread).
    virtual void pause() = 0;
};

// One run of the bot.
class LiveSession {
public:
    virtual ~LiveSession() = default;
    // Runs until a failure (a stop request included) ends it.
    virtual void run() = 0;
    // Logs the summary and releases the capture.
    virtual void close() = 0;
    // "topla" or "izle".
    virtual std::string mode() const = 0;
    // The run's harvester once its screen cycle has begun (the resumed one
    // when resuming); none before and in the watch mode. Safe from any thread.
    virtual std::shared_ptr<HarvestHold> harvester() const = 0;
};

struct SessionArgs {
    const core::Config& cfg;
    std::shared_ptr<core::KillSwitch> kill_switch;
    std::shared_ptr<HarvestHold> resume;  // the paused session's harvester, or none
    std::optional<MapPos> city;           // the city the user typed, or none
};
// Makes a run's session; ConfigError when the settings do not allow one.
using SessionFactory = std::function<std::shared_ptr<LiveSession>(const SessionArgs&)>;

struct LiveOptions {
    SessionFactory make_session;
    // The configuration as a run reads it; by default load_config over the platform's process facts.
    std::function<core::Config()> load_config;
    // Where the session history lives (history.file is relative to it); the program folder when empty.
    std::filesystem::path root;
    Clock* clock = nullptr;  // monotonic; the real clock when null
    double close_wait_s = 5.0;
};

// The bot mode and the settings a session's history record carries, read
// from the run's configuration: ("topla", {}) without one or when they cannot
// be read from it.
std::pair<std::string, bot::RunSettings> session_settings(const std::optional<core::Config>& run_cfg);

class BotSource final : public Source {
public:
    // Attaches the log handler at once; starts no thread.
    BotSource(platform::Platform& os, LiveOptions options);
    ~BotSource() override;

    void start(const Settings& settings, std::optional<MapPos> city = std::nullopt) override;
    void pause() override;
    void resume() override;
    void end() override;
    Snapshot snapshot() override;
    void dismiss_alert() override;
    std::vector<Event> drain_events() override;
    // Ends as end() does, waits for the worker at most close_wait_s, then
    // detaches the log handler. A worker still running is left to itself.
    void close() override;

    // True while a worker thread runs.
    bool busy() const;
    // Waits up to `seconds` (real time) for the worker to end; true when none runs.
    bool wait_worker(double seconds);
    // Handles every queued log record (the caller must not hold the lock).
    void pump_logs();

    struct State;

private:
    void launch();
    void request_stop(const std::string& reason, const std::string& detail);

    std::shared_ptr<State> state_;
    std::thread thread_;
    bool closed_ = false;
};

// Workers that close() left running; the program's entry ends the process at
// once (std::_Exit) when there are any, instead of freeing what they use.
int live_workers_running();

}  // namespace zelto::ui
