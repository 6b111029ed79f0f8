#pragma once
// A short-lived list of map positions: nodes troops were sent to, nodes waiting
// for a free troop, positions not to try again for a while. An item lives
// ttl_s seconds on the given clock (an infinite lifetime: for ever) and covers
// the square of positions at most `near` units away on both axes.
//
// Used on the bot's thread only; the panel sees copies through the harvest view.
#include <cstddef>
#include <optional>
#include <vector>

#include "base/clock.hpp"
#include "base/map.hpp"

namespace zelto::bot {

class Remembered {
public:
    struct Item {
        int x = 0;
        int y = 0;
        double t = 0.0;  // clock reading when it was remembered
        friend bool operator==(const Item&, const Item&) = default;
    };

    explicit Remembered(double ttl_s, const Clock& clock = steady_clock(), int near = 3)
        : ttl_s_(ttl_s), near_(near), clock_(&clock) {}

    // Remembers xy unless a live item covers it; an old item keeps its time.
    void add(MapPos xy);
    bool has(MapPos xy);
    // The stored position of the oldest live item that covers xy.
    std::optional<MapPos> find(MapPos xy);
    // Forgets every item that covers xy, expired or not; prunes nothing else.
    void remove(MapPos xy);
    // The position of the live item added last.
    std::optional<MapPos> newest();
    // The number of live items.
    std::size_t size();
    bool empty() { return size() == 0; }

    // Drops the items whose age reached ttl_s.
    void prune();

    double ttl_s() const { return ttl_s_; }
    // Applies to every item from the next query on.
    void set_ttl_s(double ttl_s) { ttl_s_ = ttl_s; }
    int near() const { return near_; }
    const Clock& clock() const { return *clock_; }
    // The items as they stand (expired ones included until the next prune), oldest first.
    const std::vector<Item>& items() const { return items_; }
    // The items alive at `now`, without pruning.
    std::vector<Item> alive(double now) const;

private:
    bool covers(const Item& item, MapPos xy) const;

    double ttl_s_;
    int near_;
    const Clock* clock_;
    std::vector<Item> items_;
};

}  // namespace zelto::bot
