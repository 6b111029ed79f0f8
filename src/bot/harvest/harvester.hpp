#pragma once
// The state and operations of one gathering run: the settings read once, the
// scan plan round the city, the scan memory and the three node memories, the
// counters, and the operations that the harvest step calls: the reference view
// and its recoveries, the network recovery, collecting a node with the
// missed-click retry, returning to watched nodes, the city anchor and the
// other-region ring limit.
//
// It runs on the bot's thread only. The panel's thread reads view(): an
// immutable copy published after every change.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "base/clock.hpp"
#include "base/errors.hpp"
#include "base/map.hpp"
#include "bot/harvest/harvest_settings.hpp"
#include "bot/harvest/harvest_stats.hpp"
#include "bot/harvest/harvest_tools.hpp"
#include "bot/harvest/harvest_view.hpp"
#include "bot/harvest/remembered.hpp"
#include "bot/harvest/scan_plan.hpp"
#include "bot/plan/spiral.hpp"
#include "bot/runtime/context.hpp"
#include "vision/gems.hpp"
#include "vision/screens.hpp"
#include "vision/shift.hpp"

namespace zelto::bot {

// A clock that reads whichever clock the current run lends it, so the memories
// keep no reference into an ended run.
class RunClock final : public Clock {
public:
    explicit RunClock(Clock& clock) : clock_(&clock) {}
    double now() const override { return clock_->now(); }
    void sleep(double seconds) override { clock_->sleep(seconds); }
    void lend(Clock& clock) { clock_ = &clock; }

private:
    Clock* clock_;
};

// Whether the network-lost dialog's confirm button may be pressed: its top lies
// strictly below the title's bottom, and its centre within `max_offcenter`
// pixels of the title's exact centre across.
bool confirm_trusted(const vision::Screen& screen, double max_offcenter);

// Whether the picture after a teleport to a city candidate matches the
// reference view's: a strong enough match, shifted at most `max_units` map
// units on either axis (both bounds included).
bool city_verified(const vision::Shift& shift, std::pair<double, double> px_per_unit, double min_response,
                   double max_units);

class Harvester {
public:
    // ConfigError when a setting is missing or unreadable; no harvester then.
    Harvester(BotContext& ctx, HarvestTools tools, std::optional<MapPos> city = std::nullopt);
    Harvester(const Harvester&) = delete;
    Harvester& operator=(const Harvester&) = delete;

    // ---- lifecycle
    // The run ended on the user's pause: remembers when, keeps the learned
    // speed as a number and lets go of the run's context and tools.
    void pause();
    // Continues in a new run: new camera and hands, a fresh reference view and
    // city check, the three lifetimes reread, the paused time left out.
    void resume(BotContext& ctx);
    bool paused() const { return ctx_ == nullptr; }
    // The latest published view; safe from any thread.
    std::shared_ptr<const HarvestView> view() const { return board_.latest(); }

    // ---- the network guard and recovery
    class NetworkGuard {
    public:
        explicit NetworkGuard(BotContext& ctx) : ctx_(&ctx) { ctx.net_guard = true; }
        ~NetworkGuard() { ctx_->net_guard = false; }
        NetworkGuard(const NetworkGuard&) = delete;
        NetworkGuard& operator=(const NetworkGuard&) = delete;

    private:
        BotContext* ctx_;
    };
    NetworkGuard network_guard() { return NetworkGuard(ctx()); }
    void on_network_lost();

    // ---- the reference view
    void ensure_map();
    void reset_view(const std::string& reason);
    void teleport_blocked(const TeleportBlocked& e);

    // ---- the step: one unit of work on the world map. Either a visit to the
    // newest watched node once a troop is free, or one scanned cell with up to
    // max_nodes free nodes collected. Navigation and collection errors end the
    // step; harvest stops, NetworkLost and stop requests pass.
    void step();
    // The troop counter, a troop-free reading believed only when the
    // confirming frames agree: true all out, false one free, none unreadable.
    std::optional<bool> troops_full_confirmed();

    // ---- scanning
    std::optional<MapPos> next_cell();
    // One scan; after a teleport, rescans until two scans agree or time runs out.
    std::pair<cv::Mat, std::vector<vision::GemNode>> settled_scan();
    MapPos node_xy(MapPos camera, cv::Point center, const cv::Mat& frame) const;
    bool near_edge(const vision::Blob& blob, const cv::Mat& frame) const;
    void collect(const vision::GemNode& node, MapPos camera, const cv::Mat& frame, bool recentered = false);
    void visit_watched();
    int ring_of(MapPos xy) const { return plan.ring_of(xy); }
    bool region_changed(MapPos target);

    // ---- the city
    bool small() const;
    std::optional<MapPos> find_anchor();
    std::optional<MapPos> city_anchor();
    std::optional<MapPos> read_city_box();
    std::optional<MapPos> cached_city() const;
    void remember_city(MapPos xy);

    // ---- missed clicks
    enum class Op { probe, collect };
    std::optional<NodeOutcome> click_with_retry(Op op, const vision::GemNode& node, MapPos xy);
    std::optional<vision::GemNode> wait_for_crystal(const vision::GemNode& node, MapPos xy, const std::string& error,
                                                    int attempt);

    // Makes and publishes the panel's view now.
    void publish();

    BotContext& ctx() const;
    HarvestCamera& camera() const;
    HarvestHands& hands() const;
    double now() const { return clock_.now(); }

    const HarvestSettings s;

private:
    RunClock clock_;

public:
    ScanPlan plan;
    std::optional<MapPos> manual_city;
    ScanMemory memory;
    Remembered sent;
    Remembered watch;
    Remembered bad;
    bool recheck_anchor = false;
    int blocked_in_row = 0;
    bool view_ready = false;
    Stats stats;
    int since_recheck = 0;
    std::optional<bool> last_troops_full;
    std::optional<double> paused_at;

private:
    // Publishes once the outermost operation ends, also on an exception.
    class Publishing {
    public:
        explicit Publishing(Harvester& h) : h_(h) { ++h_.depth_; }
        ~Publishing();
        Publishing(const Publishing&) = delete;
        Publishing& operator=(const Publishing&) = delete;

    private:
        Harvester& h_;
    };

    enum class Space { absent, shown, city };

    vision::Screen screen();
    void watch_regions();
    bool wait_screen(std::string_view name, double timeout_s);
    Space space_visible(const vision::Screen& screen);
    vision::Screen clear_warning(const vision::Screen& screen);
    vision::Screen close_left_open(const vision::Screen& screen);
    bool go_to_city();
    bool reset_view_once();
    void reset_view_attempts(const std::string& reason);
    void recheck_city();
    void recover_network();
    void reconnect();
    void collect_here(const vision::GemNode& node, const cv::Mat& frame, MapPos xy);
    void sleep(double seconds);

    HarvestTools tools_;
    BotContext* ctx_;
    std::unique_ptr<HarvestCamera> camera_;
    std::unique_ptr<HarvestHands> hands_;
    double kept_speed_ = 1.0;
    ViewBoard board_;
    int depth_ = 0;
};

}  // namespace zelto::bot
