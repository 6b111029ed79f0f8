/*
 * Gives RecoverState and HarvestState their bodies: a run of either calls the harvester's
 * ensure_map under its network guard and ignores the screen and frame it is handed.
 */
#pragma once
// Stands in for the harvest states until they are built; removed with their arrival.
#include "bot/harvest_state.hpp"

namespace zelto::bot {

void run_guarded(Harvester& harvester, const std::function<void()>& work) {
    // Held in a local so that it lasts while work runs and ends on return or on an exception.
    auto guard = harvester.network_guard();
    work();
}
RecoverState::RecoverState(std::string name, std::shared_ptr<Harvester> harvester)
    : State(std::move(name)), harvester_(std::move(harvester)) {}
void RecoverState::run(BotContext&, const vision::Screen&, const cv::Mat&) {
    run_guarded(*harvester_, [this] { harvester_->ensure_map(); });
}
HarvestState::HarvestState(std::shared_ptr<Harvester> harvester) : State("harita"), harvester_(std::move(harvester)) {}
void HarvestState::on_enter(BotContext&, const vision::Screen&) {}
void HarvestState::run(BotContext&, const vision::Screen&, const cv::Mat&) {
    run_guarded(*harvester_, [this] { harvester_->ensure_map(); });
}

}  // namespace zelto::bot
