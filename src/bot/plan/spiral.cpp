/*
 * Produces the scan route as a square spiral and remembers which positions were scanned recently.
 * SpiralCells draws offsets from its own SpiralOffsets and passes on those that land on the map;
 * both advance with each call and cannot be rewound. ScanMemory works apart from them, with a list
 * of timed marks behind a lock.
 */
#include "bot/plan/spiral.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zelto::bot {

namespace {

// Step directions in turning order: +x, +y, -x, -y.
constexpr int kDirs[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};

}  // namespace

std::optional<Cell> SpiralOffsets::next() {
    if (!started_) {
        started_ = true;
        return Cell{0, 0};
    }
    if (done_) return std::nullopt;
    // A leg is used up: turn, and lengthen after every second turn. The walk runs (0,0), (1,0),
    // (1,1), (0,1), (-1,1), and with one ring it ends on reaching (2,-1).
    if (taken_ == length_) {
        taken_ = 0;
        ++dir_;
        if (++legs_ == 2) {
            legs_ = 0;
            ++length_;
        }
    }
    i_ += kDirs[dir_ % 4][0];
    j_ += kDirs[dir_ % 4][1];
    ++taken_;
    // Each ring is complete before the next is entered, so the first offset
    // beyond the limit ends the walk.
    if (std::max(std::llabs(i_), std::llabs(j_)) > rings_) {
        done_ = true;
        return std::nullopt;
    }
    return Cell{static_cast<int>(i_), static_cast<int>(j_)};
}

std::optional<RouteItem> SpiralCells::next() {
    while (auto c = offsets_.next()) {
        // Computed in 64 bits and narrowed to int only after on_map has accepted the position.
        const std::int64_t x = center_.x + static_cast<std::int64_t>(c->i) * cell_.w;
        const std::int64_t y = center_.y + static_cast<std::int64_t>(c->j) * cell_.h;
        if (on_map(x, y)) return RouteItem{*c, MapPos{static_cast<int>(x), static_cast<int>(y)}};
    }
    return std::nullopt;
}

// Only the clock's address is kept, so the clock must outlive this object.
ScanMemory::ScanMemory(CellSize cell, double ttl_s, const Clock& clock)
    : half_w_(cell.w / 2.0), half_h_(cell.h / 2.0), ttl_s_(ttl_s), clock_(&clock) {}

bool ScanMemory::matches(const Mark& m, double x, double y) const {
    // Strict bounds keep neighbouring centres apart: with a width of 10, a mark at x = 100 matches
    // 104 but not 105.
    return std::abs(x - m.x) < half_w_ && std::abs(y - m.y) < half_h_;
}

void ScanMemory::prune_locked() {
    const double now = clock_->now();
    const double ttl = ttl_s_.load();
    // A mark whose age equals the lifetime is dropped. Raising the lifetime later does not bring
    // dropped marks back.
    std::erase_if(seen_, [&](const Mark& m) { return !(now - m.t < ttl); });
}

void ScanMemory::mark(int x, int y) {
    std::lock_guard guard(lock_);
    prune_locked();
    seen_.push_back(Mark{x, y, clock_->now()});
}

std::optional<double> ScanMemory::age(int x, int y) {
    std::lock_guard guard(lock_);
    prune_locked();
    const double now = clock_->now();
    std::optional<double> best;
    for (const Mark& m : seen_) {
        if (!matches(m, x, y)) continue;
        const double a = now - m.t;
        // A position may have several matching marks, and the most recent scan decides.
        if (!best || a < *best) best = a;
    }
    return best;
}

bool ScanMemory::is_fresh(int x, int y) { return age(x, y).has_value(); }

std::vector<ScanEntry> ScanMemory::snapshot() const {
    std::vector<Mark> copy;
    double now;
    {
        // The clock is read under the lock so that no copied mark is younger
        // than the reading.
        std::lock_guard guard(lock_);
        now = clock_->now();
        copy = seen_;
    }
    const double ttl = ttl_s_.load();
    std::vector<ScanEntry> out;
    out.reserve(copy.size());
    for (const Mark& m : copy) {
        // Expired marks are filtered from the copy, since this const method leaves pruning to the
        // other calls.
        if (now - m.t < ttl) out.push_back(ScanEntry{double(m.x), double(m.y), now - m.t});
    }
    return out;
}

std::size_t ScanMemory::size() {
    std::lock_guard guard(lock_);
    prune_locked();
    return seen_.size();
}

}  // namespace zelto::bot
