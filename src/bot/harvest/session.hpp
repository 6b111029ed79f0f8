#pragma once
// One run of the bot, from the start button to the stop: the mode checked, the
// run's services built and checked, the states of the mode registered and the
// screen-driven machine cycled until an exception ends it. A stop other than
// the stop switch is recorded (a log line, and a screenshot unless the user
// interrupted); closing logs the harvest summary and releases the capture.
//
// A session runs on one thread (the panel's bot worker) and is used for one
// run. The harvester is shared: a paused one outlives its session and is handed
// to the next; the panel's thread takes it through harvester() at any time.
#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/map.hpp"
#include "bot/harvest/harvest_tools.hpp"
#include "bot/harvest/harvester.hpp"
#include "bot/runtime/context.hpp"
#include "bot/runtime/machine.hpp"
#include "bot/runtime/startup.hpp"
#include "core/config.hpp"
#include "core/killswitch.hpp"
#include "platform/platform.hpp"

namespace zelto::bot {

// The modes, in the order the mode error names them.
inline constexpr std::array<std::string_view, 2> MODES = {"izle", "topla"};

// The start line of each mode.
inline constexpr const char* GATHER_READY =
    "Acilis tamam. MOD: topla (spiral tara + bulunan node'a kita gonder). Once referans gorunum: sehir -> harita -> "
    "tek PgUp.";
inline constexpr const char* WATCH_READY = "Acilis tamam. MOD: izle (sadece ekrani tanir, hicbir seye dokunmaz)";

// How a session makes the run's services and the harvester's tools; a test
// may replace any of them.
struct SessionParts {
    ServiceMakers services = ServiceMakers::standard();
    HarvestTools tools;  // empty: standard_tools()
};

class Session {
public:
    // ConfigError for a missing or unknown bot.mode. Nothing of the game is
    // touched. `resume`: a paused harvester to go on with (the city is then
    // not used). The stop switch's clock is the run's clock.
    Session(platform::Platform& os, core::Config cfg, core::KillSwitch& kill_switch,
            std::shared_ptr<Harvester> resume = nullptr, std::optional<MapPos> city = std::nullopt,
            SessionParts parts = {});
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Blocks for the whole run and always ends by raising. Start-up errors
    // (context, self-check) pass unrecorded; of the loop's errors the stop
    // switch's passes unrecorded, every other is recorded, then raised as it is.
    // Any error raised once the switch has tripped is raised as the switch's
    // KillSwitchTriggered (the error as its cause), unrecorded.
    void run();
    // The summary when a harvester exists, then the capture released. Safe in
    // every state; its own failures reach the caller.
    void close();

    const std::string& mode() const { return mode_; }
    // The run's harvester: none before the gathering loop started (and always
    // in "izle"). Safe from any thread.
    std::shared_ptr<Harvester> harvester() const;
    // The run's services, none before they are built; the bot's thread only.
    BotContext* context() const { return ctx_.get(); }
    const StateMachine* machine() const { return machine_.get(); }

private:
    void loop();
    void record_stop(const std::exception& e);
    void set_harvester(std::shared_ptr<Harvester> h);

    platform::Platform& os_;
    const core::Config cfg_;
    core::KillSwitch& kill_switch_;
    SessionParts parts_;
    std::string mode_;
    std::unique_ptr<BotContext> ctx_;
    std::shared_ptr<Harvester> resume_;
    std::optional<MapPos> city_;
    std::unique_ptr<StateMachine> machine_;

    mutable std::mutex harvester_lock_;
    std::shared_ptr<Harvester> harvester_;
};

}  // namespace zelto::bot
