#include "bot/harvest/harvest_state.hpp"

#include <utility>

#include "bot/runtime/loggers.hpp"
#include "core/logger.hpp"

namespace zelto::bot {

void run_guarded(Harvester& harvester, const std::function<void()>& work) {
    // The stop handler encloses the network handler, so a harvest stop raised
    // by the network recovery becomes the machine's stop too.
    try {
        try {
            const auto guard = harvester.network_guard();
            work();
        } catch (const NetworkLost&) {
            // The guard is closed by now: the recovery grabs without it.
            harvester.on_network_lost();
        }
    } catch (const HarvestStopped& e) {
        throw BotStopped(e.what(), std::current_exception());
    }
}

RecoverState::RecoverState(std::string name, std::shared_ptr<Harvester> harvester)
    : State(std::move(name)), harvester_(std::move(harvester)) {}

void RecoverState::run(BotContext&, const vision::Screen&, const cv::Mat&) {
    run_guarded(*harvester_, [this] { harvester_->ensure_map(); });
}

HarvestState::HarvestState(std::shared_ptr<Harvester> harvester) : State("harita"), harvester_(std::move(harvester)) {}

void HarvestState::on_enter(BotContext&, const vision::Screen&) {
    state_log().info(harvester_->s.polygon ? "Toplama modu: manuel alan taramasi basliyor"
                                           : "Toplama modu: spiral tarama basliyor");
}

void HarvestState::run(BotContext&, const vision::Screen&, const cv::Mat&) {
    run_guarded(*harvester_, [this] { harvester_->step(); });
}

}  // namespace zelto::bot
