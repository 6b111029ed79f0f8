#include "bot/nav/camera_read.hpp"

#include <vector>

#include "core/values.hpp"
#include "vision/coord_line.hpp"

namespace zelto::bot {

CameraRead read_camera_stable(BotContext& ctx, int tries) {
    const core::Section ocr(ctx.cfg, "vision.ocr");
    const int n = ocr.integer("consensus_frames");
    const double gap = ocr.real("consensus_interval_s");
    CameraRead out;
    for (int pass = 0; pass < tries; ++pass) {
        std::vector<vision::MapReading> readings;
        cv::Mat last;
        for (int i = 0; i < n; ++i) {
            if (i > 0) ctx.kill_switch.sleep(gap);
            last = ctx.grab();
            readings.push_back(ctx.reader->read_map_coords(last));
        }
        out.frame = last;
        if (const auto xy = vision::agree(readings)) {
            out.xy = xy;
            return out;
        }
        ctx.kill_switch.sleep(gap);
    }
    return out;
}

}  // namespace zelto::bot
