/*
 * Keeps positions in the order they were added and forgets them by age. The queries prune against
 * the clock before they look, so they see live items only, while remove erases by position without
 * reading the clock.
 */
#include "bot/harvest/remembered.hpp"

#include <algorithm>
#include <cstdlib>

namespace zelto::bot {

bool Remembered::covers(const Item& item, MapPos xy) const {
    return std::abs(xy.x - item.x) <= near_ && std::abs(xy.y - item.y) <= near_;
}

std::vector<Remembered::Item> Remembered::alive(double now) const {
    std::vector<Item> kept;
    kept.reserve(items_.size());
    for (const Item& item : items_)
        if (now - item.t < ttl_s_) kept.push_back(item);
    return kept;
}

void Remembered::prune() {
    // An item whose age equals the lifetime is gone; an infinite lifetime keeps all.
    const double now = clock_->now();
    if (std::all_of(items_.begin(), items_.end(), [&](const Item& i) { return now - i.t < ttl_s_; })) return;
    items_ = alive(now);
}

void Remembered::add(MapPos xy) {
    // The lookup prunes first, so an expired item can't block a new one at the same place.
    if (has(xy)) return;
    items_.push_back({xy.x, xy.y, clock_->now()});
}

bool Remembered::has(MapPos xy) { return find(xy).has_value(); }

std::optional<MapPos> Remembered::find(MapPos xy) {
    prune();
    for (const Item& item : items_)
        if (covers(item, xy)) return MapPos{item.x, item.y};
    return std::nullopt;
}

void Remembered::remove(MapPos xy) {
    // Squares can overlap: with near_ 3, items at x 10 and 14 on one row both cover x 12, and both
    // go.
    std::erase_if(items_, [&](const Item& item) { return covers(item, xy); });
}

std::optional<MapPos> Remembered::newest() {
    prune();
    if (items_.empty()) return std::nullopt;
    // Items are appended and pruning keeps their order, so the last one is the newest.
    return MapPos{items_.back().x, items_.back().y};
}

std::size_t Remembered::size() {
    prune();
    return items_.size();
}

}  // namespace zelto::bot
