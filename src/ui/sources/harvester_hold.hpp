#pragma once
// The live source's hold on the bot's own harvester: the panel reads its
// published view; the worker pauses it when a run ends on a pause. The
// session adapter hands the held harvester back to the next run.
#include <memory>
#include <utility>

#include "bot/harvest/harvester.hpp"
#include "ui/sources/live.hpp"

namespace zelto::ui {

class HarvesterHold final : public HarvestHold {
public:
    explicit HarvesterHold(std::shared_ptr<bot::Harvester> harvester) : harvester_(std::move(harvester)) {}
    std::shared_ptr<const bot::HarvestView> view() const override { return harvester_->view(); }
    void pause() override { harvester_->pause(); }
    const std::shared_ptr<bot::Harvester>& harvester() const { return harvester_; }

private:
    std::shared_ptr<bot::Harvester> harvester_;
};

}  // namespace zelto::ui
