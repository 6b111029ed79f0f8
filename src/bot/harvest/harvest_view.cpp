#include "bot/harvest/harvest_view.hpp"

namespace zelto::bot {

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
        view->route = from.plan.route_view(view->memory);
        view->progress = from.plan.route_progress();
    }
    return view;
}

void ViewBoard::publish(std::shared_ptr<const HarvestView> view) {
    std::lock_guard guard(lock_);
    view_ = std::move(view);
}

std::shared_ptr<const HarvestView> ViewBoard::latest() const {
    std::lock_guard guard(lock_);
    return view_;
}

}  // namespace zelto::bot
