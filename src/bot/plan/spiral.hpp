#pragma once
// Where the bot looks next: the grid of scan cells laid round the city, walked as
// a square spiral ring by ring, and the time-limited memory of scanned cells.
#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <vector>

#include "base/clock.hpp"
#include "base/map.hpp"

namespace zelto::bot {

// A cell's offset from the city's cell, in cells: i along x, j along y.
struct Cell {
    int i = 0;
    int j = 0;
    friend constexpr bool operator==(Cell, Cell) = default;
    friend constexpr auto operator<=>(Cell, Cell) = default;
};

// A scan cell's extent in map units.
struct CellSize {
    int w = 10;
    int h = 9;
};

// One place to visit: the cell and the map position of its centre.
struct RouteItem {
    Cell cell;
    MapPos pos;
    friend constexpr bool operator==(const RouteItem&, const RouteItem&) = default;
};

// The ring of a cell: max(|i|, |j|); the city's cell is ring 0.
constexpr int ring_of(Cell c) {
    const int ai = c.i < 0 ? -c.i : c.i;
    const int aj = c.j < 0 ? -c.j : c.j;
    return ai > aj ? ai : aj;
}

// A single-pass iterator over a sequence that hands out items through next().
template <typename Seq, typename Item>
class SequenceIterator {
public:
    using value_type = Item;
    using difference_type = std::ptrdiff_t;

    SequenceIterator() = default;
    explicit SequenceIterator(Seq* seq) : seq_(seq) { ++*this; }
    const Item& operator*() const { return *item_; }
    const Item* operator->() const { return &*item_; }
    SequenceIterator& operator++() {
        item_ = seq_->next();
        return *this;
    }
    void operator++(int) { ++*this; }
    friend bool operator==(const SequenceIterator& it, std::default_sentinel_t) { return !it.item_; }

private:
    Seq* seq_ = nullptr;
    std::optional<Item> item_;
};

// Cell offsets in spiral order: (0, 0) first, then ring after ring, each ring
// from (k, 1 - k) round to (k, -k). Computed one at a time as asked for; the
// walk ends at the first offset beyond `rings` (a negative count gives the
// centre alone). Use next(), or walk it with a range-for.
class SpiralOffsets {
public:
    explicit SpiralOffsets(int rings) : rings_(rings) {}

    std::optional<Cell> next();

    using iterator = SequenceIterator<SpiralOffsets, Cell>;
    iterator begin() { return iterator(this); }
    std::default_sentinel_t end() const { return {}; }

private:
    int rings_;
    bool started_ = false;
    bool done_ = false;
    std::int64_t i_ = 0;
    std::int64_t j_ = 0;
    std::int64_t length_ = 1;  // current leg length: 1, 1, 2, 2, 3, 3, ...
    std::int64_t taken_ = 0;   // steps taken on the current leg
    int dir_ = 0;              // direction counter
    int legs_ = 0;             // legs done at the current length
};

// The spiral's route items round `center`: each offset's cell centre
// (cx + i*cw, cy + j*ch); cells whose centre lies off the map are skipped
// without renumbering the others.
class SpiralCells {
public:
    SpiralCells(MapPos center, CellSize cell, int rings) : center_(center), cell_(cell), offsets_(rings) {}

    std::optional<RouteItem> next();

    using iterator = SequenceIterator<SpiralCells, RouteItem>;
    iterator begin() { return iterator(this); }
    std::default_sentinel_t end() const { return {}; }

private:
    MapPos center_;
    CellSize cell_;
    SpiralOffsets offsets_;
};

inline SpiralOffsets spiral_offsets(int rings) { return SpiralOffsets(rings); }
inline SpiralCells spiral_cells(MapPos center, CellSize cell, int rings) { return SpiralCells(center, cell, rings); }

// One entry of the scan memory's snapshot: a scanned position and the age of the
// scan in seconds.
struct ScanEntry {
    double x = 0;
    double y = 0;
    double age = 0;
    friend constexpr bool operator==(const ScanEntry&, const ScanEntry&) = default;
};

// Which cell centres were scanned, and when. A mark matches a position less than
// half a cell away on each axis, and expires ttl_s seconds after it was made.
//
// The bot's thread marks and asks while the panel's thread takes snapshots, so
// every step runs under one lock and a snapshot always sees a whole list.
class ScanMemory {
public:
    ScanMemory(CellSize cell, double ttl_s, const Clock& clock = steady_clock());
    ScanMemory(const ScanMemory&) = delete;
    ScanMemory& operator=(const ScanMemory&) = delete;

    void mark(int x, int y);
    bool is_fresh(int x, int y);
    // Seconds since the youngest matching unexpired mark; nothing when none matches.
    std::optional<double> age(int x, int y);
    // The unexpired marks, oldest first, with their ages; changes nothing.
    std::vector<ScanEntry> snapshot() const;
    // The number of unexpired marks, repeated marks of one cell included.
    std::size_t size();

    double half_w() const { return half_w_; }
    double half_h() const { return half_h_; }
    // The mark lifetime; the owner may rewrite it while the memory is in use.
    double ttl_s() const { return ttl_s_.load(); }
    void set_ttl_s(double ttl_s) { ttl_s_.store(ttl_s); }

private:
    struct Mark {
        int x;
        int y;
        double t;
    };
    // Drops the expired marks; the caller holds the lock.
    void prune_locked();
    bool matches(const Mark& m, double x, double y) const;

    double half_w_;
    double half_h_;
    std::atomic<double> ttl_s_;
    const Clock* clock_;
    mutable std::mutex lock_;
    std::vector<Mark> seen_;
};

}  // namespace zelto::bot

template <>
struct std::hash<zelto::bot::Cell> {
    std::size_t operator()(zelto::bot::Cell c) const noexcept {
        return std::hash<std::uint64_t>{}((static_cast<std::uint64_t>(static_cast<std::uint32_t>(c.i)) << 32) |
                                          static_cast<std::uint32_t>(c.j));
    }
};
