/*
 * Gives states empty default hooks and adds an observer that logs coordinates without sending
 * input. Entering clears the remembered reading, and each run then logs only a reading that
 * differs from it.
 */
#include "bot/runtime/state.hpp"

#include "bot/runtime/loggers.hpp"
#include "core/logger.hpp"
#include "vision/screens.hpp"

namespace zelto::bot {

using namespace core;

namespace {

std::string xy(const MapPos& p) { return "X:" + std::to_string(p.x) + " Y:" + std::to_string(p.y); }

}  // namespace

void State::on_enter(bot::BotContext&, const vision::Screen&) {}

void State::run(bot::BotContext&, const vision::Screen&, const cv::Mat&) {}

void ObserveState::on_enter(bot::BotContext&, const vision::Screen&) { last_.reset(); }

void ObserveState::run(bot::BotContext& ctx, const vision::Screen& screen, const cv::Mat& frame) {
    if (!vision::holds(vision::COORD_SCREENS, screen.name)) return;
    const auto camera = ctx.reader->read_map_coords(frame);
    Reading reading;
    std::string text;
    if (!screen.anchors.empty()) {
        // Just the first anchor in the container's order is used. An unreadable node is still a
        // reading, so the failure is logged once, not on every frame.
        const auto node = ctx.reader->read_box_coords(frame, screen.anchors.begin()->second);
        reading = {"node", node};
        text = (node ? "NODE konumu " + xy(*node) : std::string("NODE konumu okunamadi")) +
               " (kamera: " + (camera ? xy(*camera) : std::string("?")) + ")";
    } else {
        if (!camera) return;  // unreadable frames neither log nor forget the last reading
        reading = {"kamera", camera};
        text = "konum " + xy(*camera);
    }
    // The camera position is not compared in the node case, so camera movement alone logs nothing
    // new.
    if (last_ == reading) return;
    state_log().info("[" + name() + "] " + text);
    last_ = reading;
}

}  // namespace zelto::bot
