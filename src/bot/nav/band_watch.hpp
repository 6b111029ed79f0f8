#pragma once
// The watch for the band the game lays across the screen when the camera
// enters another region. It looks at the frames polled during every key hold,
// every watched wait and every frame the teleporter polls after a jump; a band
// seen on enough frames in a row latches until the harvest engine resets it.
#include <functional>
#include <optional>

#include <opencv2/core.hpp>

#include "base/map.hpp"
#include "bot/runtime/context.hpp"
#include "vision/region_band.hpp"

namespace zelto::bot {

// The screenshot reason of a confirmed sighting.
inline constexpr const char* BAND_SCREENSHOT = "bolge_seridi";

class BandWatch {
public:
    // `band` none switches the watch off; `last` gives the position printed in
    // the sighting's warning.
    BandWatch(BotContext& ctx, std::optional<vision::RegionBand> band, double poll_s, int confirm,
              std::function<std::optional<MapPos>()> last);

    // One look at a grabbed frame, or at the frame given. Nothing (not even a
    // grab) while switched off, without a detector or once latched. A band frame
    // the recogniser names the pass warning counts as no band. Grab and
    // recogniser errors pass through.
    void watch_frame();
    void watch_frame(const cv::Mat& frame);
    // Waits `seconds` on the stop switch, looking before the first wait and
    // every poll_s; the looks' own time counts against the wait.
    void watch_sleep(double seconds);
    // Back to watching with no sighting counted.
    void reset();

    bool seen() const { return seen_; }
    int hits() const { return hits_; }
    const std::optional<vision::RegionBand>& band() const { return band_; }
    double poll_s() const { return poll_s_; }
    int confirm() const { return confirm_; }

    // The master switch; off suspends the watch without changing its state.
    bool active = true;

private:
    bool idle() const { return !active || !band_ || seen_; }
    void look(const cv::Mat& frame);

    BotContext& ctx_;
    std::optional<vision::RegionBand> band_;
    double poll_s_;
    int confirm_;
    std::function<std::optional<MapPos>()> last_;
    bool seen_ = false;
    int hits_ = 0;
};

}  // namespace zelto::bot
