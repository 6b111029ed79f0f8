#pragma once
// The camera position, trusted only when several frames in a row read the same.
#include <optional>

#include <opencv2/core.hpp>

#include "base/map.hpp"
#include "bot/runtime/context.hpp"

namespace zelto::bot {

struct CameraRead {
    std::optional<MapPos> xy;  // none: no pass agreed
    cv::Mat frame;             // the last frame looked at; empty without a pass
};

// Up to `tries` passes of vision.ocr.consensus_frames frames, consensus_interval_s
// apart; a pass counts only when all its frames read the same position, and a
// wait of the same length follows every failed pass. Frames of two passes are
// never mixed. Stop requests and grab errors pass through.
CameraRead read_camera_stable(BotContext& ctx, int tries);

}  // namespace zelto::bot
