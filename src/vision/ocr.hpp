#pragma once
// Map coordinates and their reading.

namespace zelto::vision {

// The largest map coordinate; map coordinates run from 0 to MAP_MAX inclusive.
inline constexpr int MAP_MAX = 1200;

}  // namespace zelto::vision
