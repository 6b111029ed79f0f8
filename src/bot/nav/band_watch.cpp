#include "bot/nav/band_watch.hpp"

#include <algorithm>

#include "bot/nav/nav_lines.hpp"
#include "bot/runtime/snapshot.hpp"
#include "core/logger.hpp"
#include "vision/screens.hpp"

namespace zelto::bot {

namespace {

// The screen that shows the band as part of its own warning.
constexpr const char* PASS_WARNING = "gecit_uyarisi";

}  // namespace

BandWatch::BandWatch(BotContext& ctx, std::optional<vision::RegionBand> band, double poll_s, int confirm,
                     std::function<std::optional<MapPos>()> last)
    : ctx_(ctx), band_(std::move(band)), poll_s_(poll_s), confirm_(confirm), last_(std::move(last)) {}

void BandWatch::watch_frame() {
    if (idle()) return;
    look(ctx_.grab());
}

void BandWatch::watch_frame(const cv::Mat& frame) {
    if (idle()) return;
    look(frame);
}

void BandWatch::look(const cv::Mat& frame) {
    // The recogniser is costly: it runs only on frames that show the band.
    const bool band = band_->visible(frame) && ctx_.screens->recognize(frame).name != PASS_WARNING;
    if (!band) {
        hits_ = 0;
        return;
    }
    if (++hits_ < confirm_) return;
    seen_ = true;
    const auto m = band_->measure(frame).value_or(vision::RegionBand::Measure{});
    core::get_logger("nav").warning(line_band_seen(hits_, m.full, m.textless, m.sides, m.white, last_()));
    save_error_screenshot(ctx_.cfg, frame, BAND_SCREENSHOT);
}

void BandWatch::watch_sleep(double seconds) {
    Clock& clock = ctx_.kill_switch.clock();
    const double end = clock.now() + seconds;
    for (;;) {
        watch_frame();
        const double left = end - clock.now();
        if (left <= 0) return;
        ctx_.kill_switch.sleep(std::min(poll_s_, left));
    }
}

void BandWatch::reset() {
    seen_ = false;
    hits_ = 0;
}

}  // namespace zelto::bot
