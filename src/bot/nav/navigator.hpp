#pragma once
// The map camera: where it is (read only when frames agree, nudged when the
// text is hidden), moved by timed arrow-key holds with a learned speed or by the
// teleport dialog, and watched for the other-region band all the while.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/map.hpp"
#include "bot/nav/band_watch.hpp"
#include "bot/nav/hold_speed.hpp"
#include "bot/nav/nav_settings.hpp"
#include "bot/nav/teleporter.hpp"
#include "bot/runtime/context.hpp"
#include "vision/region_band.hpp"

namespace zelto::bot {

class Navigator {
public:
    // The arrow keys: the coordinate each moves (0: x, 1: y) and its direction.
    // "up" raises y, "right" raises x.
    struct Axis {
        int index;
        int sign;
    };
    static Axis axis_of(std::string_view key);

    // ConfigError for an empty hold table. The teleporter's frame hook is bound
    // to this navigator's band watch, so a navigator is never copied or moved.
    Navigator(BotContext& ctx, NavSettings settings, std::unique_ptr<Teleporter> teleporter = nullptr,
              std::optional<vision::RegionBand> band = std::nullopt);
    Navigator(const Navigator&) = delete;
    Navigator& operator=(const Navigator&) = delete;

    // The run's navigator: the teleporter first (only when teleport.enabled),
    // then the settings and the band detector.
    static std::unique_ptr<Navigator> from_config(BotContext& ctx);

    // ---- position
    // A consensus read (nav.read_tries passes); a position read becomes `last`.
    std::optional<MapPos> read();
    // A short hold along read_nudges[index modulo its length], scaled by the
    // learned factor, then a watched settle wait.
    void nudge(int index, const std::string& reason);
    // Reads, nudging through read_nudges while the position is unreadable.
    std::optional<MapPos> read_or_nudge(const std::string& reason);

    // ---- key moves
    double hold_time(double units) const { return hold.hold_time(units); }
    // Holds towards the target until within `tolerance`; NavigationError after
    // max_read_fails unreadable reads in a row or max_steps passes.
    MapPos move_to(int tx, int ty);

    // ---- going anywhere
    // Teleport or keys, whichever fits, and the other once when the first
    // fails. TeleportBlocked or NavigationError; stop requests and input
    // errors pass through.
    MapPos go(int tx, int ty, bool teleport = false);

    // ---- the band watch
    void watch_frame() { watch.watch_frame(); }
    void watch_frame(const cv::Mat& frame) { watch.watch_frame(frame); }
    void watch_sleep(double seconds) { watch.watch_sleep(seconds); }
    bool region_seen() const { return watch.seen(); }
    void reset_region() { watch.reset(); }
    // The watch's master switch; the harvest engine turns it off and on.
    bool region_watch() const { return watch.active; }
    void set_region_watch(bool on) { watch.active = on; }

    // ---- the learned factor
    double speed() const { return hold.speed; }
    // A resumed run's factor, taken over as the one last logged too, so the
    // copy itself is not reported as a change.
    void keep_speed(double factor) { hold.speed = hold.logged_speed = factor; }

    const NavSettings& settings() const { return s_; }
    // One hold towards a target `distance` units away along `key`; gives the
    // planned seconds.
    double step(const std::string& key, double distance, const std::string& reason);

    // The fields the harvest engine reads and sets.
    std::optional<MapPos> last;                    // last position read or reached
    bool last_teleported = false;                  // the last go arrived by teleport
    const std::unique_ptr<Teleporter> teleporter;  // none when teleporting is off
    HoldSpeed hold;                                // the table and the learned factor (speed, logged_speed)
    BandWatch watch;                               // watch.active switches the watch

private:
    BotContext& ctx_;
    NavSettings s_;
};

}  // namespace zelto::bot
