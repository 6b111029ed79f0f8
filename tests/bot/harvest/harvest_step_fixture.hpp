#pragma once
// The harvest game of harvest_fixture.hpp, set up for the harvester's step and
// its states: a troop counter that reads a script one look at a time, and a
// camera that can stop a little short of where it was sent.
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "bot/harvest/harvest_fixture.hpp"
#include "bot/harvest/harvester.hpp"
#include "support/forwarding_camera.hpp"

namespace zelto::testing {

struct StepGame;

// The game's reader, with the troop counter taken from StepGame::troops first.
class ScriptedTroops final : public bot::CoordReader {
public:
    explicit ScriptedTroops(StepGame& game) : game_(game) {}
    std::optional<MapPos> read_map_coords(const cv::Mat&) override;
    std::optional<MapPos> read_box_coords(const cv::Mat&, const vision::Match&) override;
    std::optional<bool> troops_full(const cv::Mat&) override;

private:
    StepGame& game_;
};

// FakeCamera, except that a move ends `short_by` map units from its target.
class ShortCamera final : public ForwardingCamera {
public:
    ShortCamera(std::unique_ptr<bot::HarvestCamera> inner, StepGame& game)
        : ForwardingCamera(std::move(inner)), game_(game) {}
    MapPos go(int x, int y, bool teleport) override;

private:
    StepGame& game_;
};

struct StepGame {
    explicit StepGame(core::Config cfg = game_config()) : game(std::move(cfg)) {
        auto m = game.run.makers();
        m.reader = [this](const core::Config&, const std::string&) { return std::make_unique<ScriptedTroops>(*this); };
        game.ctx = game.run.context(m);
    }

    bot::HarvestTools tools() {
        auto base = game.tools();
        return {[this, camera = base.camera](bot::BotContext& c) -> std::unique_ptr<bot::HarvestCamera> {
                    return std::make_unique<ShortCamera>(camera(c), *this);
                },
                base.hands};
    }
    // A harvester in the reference view over the city, the log cleared.
    std::shared_ptr<bot::Harvester> ready() {
        auto h = std::make_shared<bot::Harvester>(*game.ctx, tools());
        h->ensure_map();
        game.log.clear();
        return h;
    }
    std::vector<std::string> lines() const { return game.log.messages_of("harvest"); }

    HarvestGame game;
    std::deque<std::optional<bool>> troops;  // one per look at the counter; then game.troops_full
    int troop_looks = 0;
    MapPos short_by{0, 0};
};

inline std::optional<MapPos> ScriptedTroops::read_map_coords(const cv::Mat&) { return game_.game.camera_at; }
inline std::optional<MapPos> ScriptedTroops::read_box_coords(const cv::Mat&, const vision::Match&) {
    return game_.game.box_reading ? game_.game.box_reading() : std::nullopt;
}
inline std::optional<bool> ScriptedTroops::troops_full(const cv::Mat&) {
    ++game_.troop_looks;
    if (game_.troops.empty()) return game_.game.troops_full;
    const auto reading = game_.troops.front();
    game_.troops.pop_front();
    return reading;
}

inline MapPos ShortCamera::go(int x, int y, bool teleport) {
    MapPos at = inner().go(x, y, teleport);
    if (game_.short_by == MapPos{0, 0}) return at;
    at = {at.x + game_.short_by.x, at.y + game_.short_by.y};
    game_.game.camera_at = at;
    game_.game.redraw();
    return at;
}

}  // namespace zelto::testing
