/*
 * Takes a self-contained copy of the harvester's state and ages that copy to a later time without
 * touching the harvester. make_view fills it, HarvestView::at filters it by the lifetimes stored
 * in it, and ViewBoard swaps a shared pointer under a lock.
 */
#include "bot/harvest/harvest_view.hpp"

#include "bot/plan/area_route.hpp"

namespace zelto::bot {

namespace {

std::vector<Remembered::Item> alive_at(const std::vector<Remembered::Item>& items, double ttl_s, double when) {
    std::vector<Remembered::Item> kept;
    kept.reserve(items.size());
    for (const Remembered::Item& item : items)
        if (when - item.t < ttl_s) kept.push_back(item);
    return kept;
}

}  // namespace

std::shared_ptr<const HarvestView> make_view(const ViewSources& from, double now) {
    auto view = std::make_shared<HarvestView>();
    view->now = now;
    view->stats = from.stats;
    view->last_troops_full = from.last_troops_full;
    view->anchor = from.plan.anchor;
    view->rings = from.plan.rings;
    view->rings_max = from.plan.rings_max;
    view->region_limit = from.plan.region_limit;
    view->cell = from.plan.cell;
    view->polygon = from.plan.polygon;
    view->points = from.plan.points;
    view->memory = from.memory.snapshot();
    view->memory_ttl_s = from.memory.ttl_s();
    // Copies of the live items; the memories themselves are not pruned here.
    view->sent = from.sent.alive(now);
    view->watch = from.watch.alive(now);
    view->watch_count = view->watch.size();
    view->sent_ttl_s = from.sent.ttl_s();
    view->watch_ttl_s = from.watch.ttl_s();
    if (from.plan.polygon) {
        // Works from the memory copied above, so the route and the scan marks in one view agree;
        // the copy has to come first.
        view->route = from.plan.route_view(view->memory);
        view->progress = from.plan.route_progress();
        view->route_items = from.plan.route();
        view->route_pos = from.plan.route_pos;
        view->live_next = from.plan.live_next;
    }
    return view;
}

HarvestView HarvestView::at(double when) const {
    HarvestView out = *this;
    // Written as a negation so that a NaN time also returns the view unchanged.
    if (!(when > now)) return out;
    const double later = when - now;
    out.now = when;
    out.memory.clear();
    out.memory.reserve(memory.size());
    // Iterated by value: the published ages stay as they were.
    for (ScanEntry e : memory) {
        e.age += later;
        if (e.age < memory_ttl_s) out.memory.push_back(e);
    }
    out.sent = alive_at(sent, sent_ttl_s, when);
    out.watch = alive_at(watch, watch_ttl_s, when);
    out.watch_count = out.watch.size();
    // Ages that all grow alike keep the next cells' order; only a mark that
    // expired changes them.
    if (polygon && route_items && out.memory.size() != memory.size())
        out.route.second = upcoming_cells(*route_items, route_pos, out.memory, cell, live_next);
    return out;
}

void ViewBoard::publish(std::shared_ptr<const HarvestView> view) {
    std::lock_guard guard(lock_);
    view_ = std::move(view);
}

std::shared_ptr<const HarvestView> ViewBoard::latest() const {
    // The caller becomes a co-owner, so its view survives a later publish().
    std::lock_guard guard(lock_);
    return view_;
}

}  // namespace zelto::bot
