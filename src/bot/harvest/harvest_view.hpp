#pragma once
// What the panel sees of a running harvester: one immutable copy of the
// counters, the spiral's state, the scan memory, the sent and watched nodes and
// the manual route's views, made on the bot's thread after each change and
// handed over whole. The panel's thread reads nothing else of the harvester,
// and reading a view changes nothing. Nothing is published while the bot is
// paused, so the panel asks a view for its state at its own time (at()).
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/map.hpp"
#include "bot/harvest/harvest_stats.hpp"
#include "bot/harvest/remembered.hpp"
#include "bot/harvest/scan_plan.hpp"
#include "bot/plan/spiral.hpp"

namespace zelto::bot {

struct HarvestView {
    double now = 0.0;  // monotonic seconds when the view was made
    Stats stats;
    std::size_t watch_count = 0;  // live watched nodes
    std::optional<bool> last_troops_full;
    std::optional<MapPos> anchor;
    int rings = 0;
    int rings_max = 0;
    std::optional<int> region_limit;
    CellSize cell;
    bool polygon = false;
    std::vector<MapPos> points;
    std::vector<ScanEntry> memory;  // scanned cell centres with their ages at `now`
    double memory_ttl_s = 0.0;
    std::vector<Remembered::Item> sent;   // live at `now`
    std::vector<Remembered::Item> watch;  // live at `now`
    double sent_ttl_s = 0.0;
    double watch_ttl_s = 0.0;
    RouteView route;                        // empty outside the manual area
    std::optional<RouteProgress> progress;  // nothing outside the manual area
    // What the next cells are worked out from again: the manual route, its
    // current index and how many cells are shown (no route outside the area).
    std::shared_ptr<const std::vector<RouteItem>> route_items;
    int route_pos = -1;
    int live_next = 0;

    // The view as of `when` (the same monotonic clock): every age grown by the
    // time since the view was made, the scan marks and nodes that expired
    // meanwhile left out, and the next cells worked out again when a mark went.
    // A time before the view's own gives the view as it is.
    HarvestView at(double when) const;
};

// The pieces a view is made of, on the bot's thread.
struct ViewSources {
    const ScanPlan& plan;
    const ScanMemory& memory;
    const Remembered& sent;
    const Remembered& watch;
    const Stats& stats;
    std::optional<bool> last_troops_full;
};
std::shared_ptr<const HarvestView> make_view(const ViewSources& from, double now);

// The latest view, handed from the bot's thread to the panel's.
class ViewBoard {
public:
    void publish(std::shared_ptr<const HarvestView> view);
    std::shared_ptr<const HarvestView> latest() const;

private:
    mutable std::mutex lock_;
    std::shared_ptr<const HarvestView> view_ = std::make_shared<const HarvestView>();
};

}  // namespace zelto::bot
