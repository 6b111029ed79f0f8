#pragma once
// The game's world map: positions in its own integer units, 0..MAP_MAX on both
// axes, both ends included.
#include <cstdint>

namespace zelto {

inline constexpr int MAP_MAX = 1200;

inline constexpr bool on_map(std::int64_t x, std::int64_t y) {
    return 0 <= x && x <= MAP_MAX && 0 <= y && y <= MAP_MAX;
}

// A position in the game's map units.
struct MapPos {
    int x = 0;
    int y = 0;
    friend constexpr bool operator==(MapPos, MapPos) = default;
};

}  // namespace zelto
