#pragma once
// A harvest camera that hands every call to the run's own camera; a test
// derives from it and changes only what it must (a move that fails or stops short).
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "bot/harvest/harvest_tools.hpp"

namespace zelto::testing {

class ForwardingCamera : public bot::HarvestCamera {
public:
    explicit ForwardingCamera(std::unique_ptr<bot::HarvestCamera> inner) : inner_(std::move(inner)) {}
    MapPos go(int x, int y, bool teleport) override { return inner_->go(x, y, teleport); }
    std::optional<MapPos> read_or_nudge(const std::string& reason) override { return inner_->read_or_nudge(reason); }
    void set_region_watch(bool on) override { inner_->set_region_watch(on); }
    bool region_seen() const override { return inner_->region_seen(); }
    void reset_region() override { inner_->reset_region(); }
    bool last_teleported() const override { return inner_->last_teleported(); }
    void forget_position() override { inner_->forget_position(); }
    bool close_teleport_dialog() override { return inner_->close_teleport_dialog(); }
    double speed() const override { return inner_->speed(); }
    void keep_speed(double speed) override { inner_->keep_speed(speed); }

protected:
    bot::HarvestCamera& inner() { return *inner_; }

private:
    std::unique_ptr<bot::HarvestCamera> inner_;
};

}  // namespace zelto::testing
