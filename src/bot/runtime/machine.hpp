#pragma once
// The pulse of one bot run: each cycle checks the stop switch, grabs a frame,
// names its screen and hands both to the state registered for that name, then
// pauses. Unknown screens are looked at again a few times; too many in a row
// stop the run with BotStopped.
#include <map>
#include <memory>
#include <string>

#include "bot/runtime/context.hpp"
#include "bot/runtime/state.hpp"

namespace zelto::bot {

// The stop after too many unknown screens in a row.
inline constexpr const char* UNKNOWN_SCREEN_STOP =
    "Ekran taninamadi ve Space butonu gorunmuyor (captcha ya da beklenmeyen pencere olabilir). Kontrol et, "
    "gerekirse elle coz, oyunu SEHIR ekranina getir, sonra botu yeniden baslat.";

// The cycle's settings: bot.loop_interval_s, bot.unknown_retries (cut to a
// whole number) and bot.unknown_retry_wait_s.
struct MachineSettings {
    double loop_interval_s = 0.0;
    int unknown_retries = 0;
    double unknown_retry_wait_s = 0.0;

    static MachineSettings from_config(const core::Config& cfg);
};

class StateMachine {
public:
    // Screen name to state; one state may serve several names (states are told
    // apart by identity).
    using States = std::map<std::string, std::shared_ptr<State>, std::less<>>;

    // With the settings of the run's configuration.
    explicit StateMachine(bot::BotContext& ctx, States states = {});
    StateMachine(bot::BotContext& ctx, const MachineSettings& settings, States states = {});

    // Cycles until an exception ends the run (a stop request, BotStopped, or
    // any error of the grab, the recogniser or a state).
    [[noreturn]] void run();
    // One cycle without the stop check and the closing pause.
    void step();

    // The registered states, with the observing states made so far.
    const States& states() const { return states_; }
    const State* current() const { return current_; }
    int unknown_count() const { return unknown_count_; }
    double interval() const { return interval_; }
    int unknown_retries() const { return unknown_retries_; }
    double unknown_wait() const { return unknown_wait_; }

private:
    State& state_for(const std::string& name);

    bot::BotContext& ctx_;
    States states_;
    double interval_;
    int unknown_retries_;
    double unknown_wait_;
    const State* current_ = nullptr;
    int unknown_count_ = 0;
};

}  // namespace zelto::bot
