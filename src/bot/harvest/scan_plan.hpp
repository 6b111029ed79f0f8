#pragma once
// Where the harvester looks next: the spiral of scan cells round the city,
// growing ring by ring up to a limit, or the route through the user's manual
// area, toured again and again. Cells scanned within the scan memory's
// lifetime are passed over; once every cell is fresh, the cell scanned longest
// ago comes back. The plan also keeps the ring limit that other-region
// sightings lower, and gives the panel its two views of the manual route.
//
// Used on the bot's thread only; the panel gets copies through the harvest view.
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/map.hpp"
#include "bot/harvest/harvest_settings.hpp"
#include "bot/harvest/harvest_stats.hpp"
#include "bot/plan/spiral.hpp"

namespace zelto::bot {

// The route's cells in order, and the cells that come next.
using RouteView = std::pair<std::vector<Cell>, std::vector<Cell>>;
// (position, length) of the manual route's tour.
using RouteProgress = std::pair<int, int>;

class ScanPlan {
public:
    using FindAnchor = std::function<std::optional<MapPos>()>;
    using RememberCity = std::function<void(MapPos)>;

    explicit ScanPlan(const HarvestSettings& s);

    // The centre of the next cell to scan; nothing while the city's position
    // cannot be found. HarvestStopped when the manual area gives no route.
    std::optional<MapPos> next_cell(ScanMemory& memory, const FindAnchor& find_anchor,
                                    const RememberCity& remember_city);

    // The ring of a map position round the anchor (0 without an anchor).
    int ring_of(MapPos xy) const;

    // An other-region sighting on the way to `target`: outside the city's own
    // cell it lowers the ring limit (never raises it), counts the warning and
    // asks for a fresh spiral; true then. The manual area ignores sightings.
    bool region_sighting(MapPos target, Stats& stats);

    // The city stands elsewhere than the anchor says: the next cell request
    // takes `moved_to` as the new centre and walks a fresh spiral.
    void city_moved(MapPos moved_to);

    RouteView route_view(const std::vector<ScanEntry>& scanned) const;
    // Nothing outside the manual area; (0, 0) before the route exists.
    std::optional<RouteProgress> route_progress() const;
    const std::shared_ptr<const std::vector<RouteItem>>& route() const { return route_; }

    const bool polygon;
    const CellSize cell;
    const int rings_start;
    const std::vector<MapPos> points;
    const ManualRouteSettings manual;
    const int live_next;

    std::optional<MapPos> anchor;
    std::optional<MapPos> pending_anchor;
    int rings;
    int rings_max;
    std::optional<int> region_limit;
    bool restart_spiral = false;
    bool saturated = false;
    int route_pos = -1;

private:
    using Items = std::shared_ptr<const std::vector<RouteItem>>;
    // A fixed list and a read position; reading consumes an item.
    struct Cursor {
        Items items = std::make_shared<const std::vector<RouteItem>>();
        std::size_t pos = 0;
        const RouteItem* read() { return pos < items->size() ? &(*items)[pos++] : nullptr; }
    };

    Items spiral(int rings) const;
    void set_spiral();
    // The first centre of the cursor that is not fresh.
    std::optional<MapPos> walk(ScanMemory& memory);
    std::optional<MapPos> next_spiral_cell(ScanMemory& memory);
    std::optional<MapPos> next_route_cell(ScanMemory& memory);
    // Logs the return to the cell scanned longest ago (never scanned first) and gives it.
    MapPos back_to_oldest(const std::vector<RouteItem>& items, ScanMemory& memory) const;
    void build_route();
    MapPos route_target(MapPos target);

    Cursor cells_;
    Items route_;
    std::map<std::pair<int, int>, int> route_index_;
};

}  // namespace zelto::bot
