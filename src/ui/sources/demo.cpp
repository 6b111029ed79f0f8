#include "ui/sources/demo.hpp"

#include <algorithm>
#include <chrono>

#include "base/format.hpp"
#include "bot/plan/area_route.hpp"
#include "bot/plan/polygon.hpp"
#include "core/i18n.hpp"
#include "core/local_time.hpp"
#include "ui/sources/live_rules.hpp"

namespace zelto::ui {

using namespace demo;

namespace {

using core::i18n::t;

std::string pos_text(MapPos p) { return format_point_int(p.x, p.y); }

std::uint64_t system_seed() {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

// The area route of a start, empty when the area or its settings do not allow one.
std::vector<bot::RouteItem> area_route(const std::vector<MapPos>& points, const std::optional<core::Json>& manual) {
    if (!manual || !manual->is_object() || manual->empty()) return {};
    std::vector<bot::Point> corners;
    for (const MapPos& p : points) corners.push_back({static_cast<double>(p.x), static_cast<double>(p.y)});
    if (!bot::polygon_problems(corners).empty()) return {};
    try {
        return bot::polygon_route(corners, {static_cast<double>(CITY.x), static_cast<double>(CITY.y)}, CELL,
                                  manual->at("min_cover").get<double>(), manual->at("cover_samples").get<int>(),
                                  manual->at("jump_closer").get<double>(), manual->at("jump_min_rings").get<int>());
    } catch (const core::Json::exception&) {
        return {};  // settings that do not read as numbers: the spiral instead
    }
}

}  // namespace

double DemoRandom::real() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }

int DemoRandom::integer(int lo, int hi) {
    const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - lo + 1);
    return lo + static_cast<int>(engine_() % span);
}

// ---------------------------------------------------------------- the script

std::int64_t& DemoScript::count(const char* name) { return source_->snap_.stats[name]; }

void DemoScript::advance() {
    DemoSource& s = *source_;
    switch (at_) {
        case At::begin:
            s.snap_.alert.reset();
            s.set(t("ph.ref_view"), t("ph.ref_space"));
            at_ = At::opened1;
            return;
        case At::opened1:
            s.emit(INFO, t("ev.city_reached"));
            s.set(t("ph.ref_view"), t("ph.city_to_map"));
            at_ = At::opened2;
            return;
        case At::opened2:
            s.emit(INFO, t("ev.map_ready"));
            s.emit(INFO, t("ev.zoom", {{"ms", "42.6"}}));
            s.snap_.camera = CITY;
            s.troops();
            s.emit(INFO, t("ev.anchor", {{"xy", pos_text(CITY)}}));
            at_ = At::opened3;
            return;
        case At::opened3:
            ring_ = settings_.rings;
            if (!s.route_.empty()) {
                int farthest = 0;
                for (const auto& item : s.route_) farthest = std::max(farthest, bot::ring_of(item.cell));
                s.emit(INFO, t("ev.route_ready", {{"n", static_cast<int>(s.route_.size())}, {"r", farthest}}));
            }
            start_pass();
            move_to(0);
            return;
        case At::moving:
            if (s.rng.real() < 0.08) {
                ++count("cells_skipped");
                s.emit(WARNING, t("ev.cell_skipped", {{"xy", pos_text(target_)}}));
                next_cell();
                return;
            }
            scan();
            at_ = At::scanned;
            return;
        case At::scanned: after_scan(); return;
        case At::sending: send(); return;
    }
}

void DemoScript::start_pass() {
    DemoSource& s = *source_;
    s.snap_.ring = ring_;
    if (!s.route_.empty()) {
        cells_ = s.route_;
        return;
    }
    cells_.clear();
    for (const bot::RouteItem& item : bot::spiral_cells(CITY, CELL, ring_)) cells_.push_back(item);
}

void DemoScript::move_to(std::size_t k) {
    DemoSource& s = *source_;
    if (k >= cells_.size()) {
        if (!s.route_.empty()) {
            s.emit(INFO, t("ev.route_lap"));
        } else if (ring_ < settings_.rings_max) {
            ++ring_;
            s.emit(INFO, t("ev.spiral_done", {{"n", ring_}}));
        }
        start_pass();
        k = 0;
    }
    k_ = k;
    target_ = cells_[k].pos;
    if (!s.route_.empty()) s.route_pos_ = static_cast<int>(k);
    s.set(t("ph.to_cell"), t("ph.target", {{"x", target_.x}, {"y", target_.y}}));
    at_ = At::moving;
}

void DemoScript::scan() {
    DemoSource& s = *source_;
    const int dx = s.rng.integer(-1, 1);
    const int dy = s.rng.integer(-1, 1);
    camera_ = {target_.x + dx, target_.y + dy};
    s.snap_.camera = camera_;
    ++count("cells");
    s.scanned_.push_back({camera_.x, camera_.y, s.clock_.now()});
    free_ = s.rng.real() < 0.3 ? 1 : 0;
    busy_ = s.rng.real() < 0.25 ? 1 : 0;
    count("seen_bos") += free_;
    count("seen_busy") += busy_;
    const core::i18n::Fields fields{{"xy", pos_text(camera_)}, {"b", free_}, {"d", busy_}};
    s.set(t("ph.scanning"), t("ph.cell", fields));
    s.emit(INFO, t("ev.cell", fields));
    const bool back = s.rng.real() < 0.2;  // drawn whatever the troops
    if (back && s.used_ > 0) {
        --s.used_;
        s.emit(INFO, t("ev.troop_free"));
    }
    s.troops();
}

void DemoScript::after_scan() {
    DemoSource& s = *source_;
    if (free_ == 0) return next_cell();
    const int dx = s.rng.integer(-4, 4);
    const int dy = s.rng.integer(-3, 3);
    node_ = {camera_.x + dx, camera_.y + dy};
    if (s.snap_.troops_full == true) {
        ++count("watched");
        ++s.snap_.watching;
        s.watch_.push_back(node_);
        s.emit(WARNING, t("ev.troops_full", {{"xy", pos_text(node_)}}));
        return next_cell();
    }
    s.set(t("ph.sending"), t("ph.new_troops"));
    at_ = At::sending;
}

void DemoScript::send() {
    DemoSource& s = *source_;
    if (s.rng.real() < 0.15) {
        ++count("busy_after_click");
        s.emit(INFO, t("ev.busy_click", {{"xy", pos_text(node_)}}));
        return next_cell();
    }
    ++count("sent");
    s.sent_.push_back(node_);
    ++s.used_;
    if (s.rng.real() < 0.3) s.snap_.watching = std::max(0, s.snap_.watching - 1);
    s.troops();
    s.emit(SUCCESS, t("ev.sent", {{"xy", pos_text(node_)}}));
    next_cell();
}

// ---------------------------------------------------------------- the source

DemoSource::DemoSource(std::optional<std::uint64_t> seed, bool alert, std::optional<core::Json> manual, Clock& clock)
    : clock_(clock), rng(seed ? *seed : system_seed()), alert_(alert), manual_(std::move(manual)) {}

void DemoSource::emit(std::string_view level, std::string text) {
    events_.emplace_back(core::format_local_time(std::chrono::system_clock::now(), "%H:%M:%S"), std::string(level),
                         std::move(text));
}

void DemoSource::set(std::string phase, std::string detail) {
    snap_.phase = std::move(phase);
    snap_.detail = std::move(detail);
}

void DemoSource::stop_run(std::string phase, std::string detail, double now) {
    active_s_ += now - run_started_;
    snap_.uptime_s = active_s_;
    snap_.running = false;
    snap_.paused = true;
    set(std::move(phase), std::move(detail));
}

void DemoSource::troops() { snap_.troops_full = used_ >= 5; }

void DemoSource::start(const Settings& settings, std::optional<MapPos>) {
    if (snap_.running) return;
    snap_ = Snapshot{};
    snap_.running = true;
    set(t("ph.starting"), t("ph.startup_checks"));
    snap_.rings_max = settings.rings_max;
    for (const char* name :
         {"cells", "cells_skipped", "seen_bos", "seen_busy", "sent", "watched", "busy_after_click", "errors"})
        snap_.stats[name] = 0;
    active_s_ = 0.0;
    run_started_ = clock_.now();
    alerted_ = false;
    next_at_ = 0.0;
    scanned_.clear();
    sent_.clear();
    watch_.clear();
    rings_max_ = settings.rings_max;
    route_pos_ = -1;
    points_ = settings.points;
    route_ = settings.scan == "polygon" ? area_route(points_, manual_) : std::vector<bot::RouteItem>{};
    script_ = std::make_unique<DemoScript>(*this, settings);
    emit(INFO,
         t("demo.started", {{"mode", t("mode." + settings.mode)}, {"r", settings.rings}, {"rm", settings.rings_max}}));
}

void DemoSource::pause() {
    if (!snap_.running) return;
    stop_run(t("ph.paused"), t("ph.paused_detail"), clock_.now());
    emit(WARNING, t("ev.paused"));
}

void DemoSource::resume() {
    if (!snap_.paused) return;
    snap_.running = true;
    snap_.paused = false;
    snap_.alert.reset();
    run_started_ = clock_.now();
    set(t("ph.resuming"), t("ph.startup_checks"));
    emit(SUCCESS, t("ev.session_resumed", {{"r", std::max(1, snap_.ring)},
                                           {"rm", rings_max_},
                                           {"c", counter(snap_, "cells")},
                                           {"s", counter(snap_, "sent")},
                                           {"w", snap_.watching}}));
}

void DemoSource::end() {
    if (snap_.running) stop_run(t("ph.session_closed"), t("reason.end"), clock_.now());
    if (!snap_.paused) return;
    snap_.paused = false;
    script_.reset();
    set(t("ph.session_closed"), t("reason.end"));
    emit(WARNING, t("ev.session_closed", {{"reason", t("reason.end")}}));
}

void DemoSource::dismiss_alert() { snap_.alert.reset(); }

std::vector<Event> DemoSource::drain_events() {
    std::vector<Event> out(std::make_move_iterator(events_.begin()), std::make_move_iterator(events_.end()));
    events_.clear();
    return out;
}

Snapshot DemoSource::snapshot() {
    const double now = clock_.now();
    if (snap_.running) {
        snap_.uptime_s = active_s_ + now - run_started_;
        if (alert_ && snap_.uptime_s >= ALERT_AFTER_S && !alerted_) {
            alerted_ = true;
            auto alert = city_alert();
            stop_run(t("ph.stopped"), alert->title, now);
            snap_.alert = alert;
            emit(ERROR, t("ev.bot_stopped", {{"title", alert->title}}));
        } else if (now >= next_at_) {
            next_at_ = now + STEP_S;
            if (script_) script_->advance();
        }
    }
    snap_.tour.reset();
    if (!route_.empty()) snap_.tour = Tour{route_pos_ + 1, static_cast<int>(route_.size())};
    if (!scanned_.empty() || snap_.camera) {
        MapData map(CITY, CELL, std::max(1, snap_.ring), rings_max_, DEMO_TTL_S);
        for (const Mark& m : scanned_)
            if (now - m.t < DEMO_TTL_S) map.scanned.push_back({m.x, m.y, now - m.t});
        map.camera = snap_.camera;
        map.sent = sent_;
        map.watch = watch_;
        if (!route_.empty()) {
            std::vector<MapPos> cells;
            for (const auto& item : route_) cells.push_back({item.cell.i, item.cell.j});
            map.route = std::move(cells);
            std::vector<bot::ScanEntry> marks;
            for (const ScannedCell& c : map.scanned)
                marks.push_back({static_cast<double>(c.x), static_cast<double>(c.y), c.age});
            long live_next = 30;
            try {
                live_next = manual_->at("live_next").get<long>();
            } catch (const core::Json::exception&) {
            }
            for (const bot::Cell& c : bot::upcoming_cells(route_, route_pos_, marks, CELL, live_next))
                map.upcoming.push_back({c.i, c.j});
            map.area = points_;
        }
        snap_.map = std::move(map);
    }
    return snap_;
}

}  // namespace zelto::ui
