#include "bot/runtime/machine.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include "base/errors.hpp"
#include "bot/runtime/loggers.hpp"
#include "bot/runtime/snapshot.hpp"
#include "core/killswitch.hpp"
#include "core/logger.hpp"
#include "core/values.hpp"
#include "vision/screens.hpp"

namespace zelto::bot {

using namespace core;

namespace {

int whole(std::int64_t v) {
    return static_cast<int>(
        std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

std::string button_list(const vision::Screen& screen) {
    std::vector<std::string> names;
    for (const auto& [name, match] : screen.buttons) names.push_back(name);
    if (names.empty()) return "-";
    std::sort(names.begin(), names.end());
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

}  // namespace

MachineSettings MachineSettings::from_config(const core::Config& cfg) {
    const core::Section bot(cfg, "bot");
    return {bot.real("loop_interval_s"),
            bot.convert("unknown_retries", [](const core::Json& v) { return whole(core::int_value(v)); }),
            bot.real("unknown_retry_wait_s")};
}

StateMachine::StateMachine(bot::BotContext& ctx, States states)
    : StateMachine(ctx, MachineSettings::from_config(ctx.cfg), std::move(states)) {}

StateMachine::StateMachine(bot::BotContext& ctx, const MachineSettings& settings, States states)
    : ctx_(ctx),
      states_(std::move(states)),
      interval_(settings.loop_interval_s),
      unknown_retries_(settings.unknown_retries),
      unknown_wait_(settings.unknown_retry_wait_s) {}

void StateMachine::run() {
    for (;;) {
        ctx_.kill_switch.check();
        step();
        ctx_.kill_switch.sleep(interval_);
    }
}

void StateMachine::step() {
    const cv::Mat frame = ctx_.grab();
    const vision::Screen screen = ctx_.screens->recognize(frame);
    if (screen.name == vision::BILINMEYEN) {
        ++unknown_count_;
        if (unknown_count_ > unknown_retries_) {
            bot::save_error_screenshot(ctx_.cfg, frame, "bilinmeyen_ekran");
            throw BotStopped(UNKNOWN_SCREEN_STOP);
        }
        machine_log().warning("Ekran taninmadi, tekrar bakiliyor (" + std::to_string(unknown_count_) + "/" +
                              std::to_string(unknown_retries_) + ")");
        ctx_.kill_switch.sleep(unknown_wait_);
        return;
    }
    unknown_count_ = 0;
    State& state = state_for(screen.name);
    if (&state != current_) {
        machine_log().info("DURUM: " + screen.name + " (butonlar: " + button_list(screen) + ")");
        current_ = &state;  // set first, so that it holds also when on_enter fails
        state.on_enter(ctx_, screen);
    }
    state.run(ctx_, screen, frame);
}

State& StateMachine::state_for(const std::string& name) {
    auto it = states_.find(name);
    if (it == states_.end() || !it->second)
        it = states_.insert_or_assign(name, std::make_shared<ObserveState>(name)).first;
    return *it->second;
}

}  // namespace zelto::bot
