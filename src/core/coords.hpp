#pragma once
// Client pixels of the game to screen pixels.
#include <utility>

#include "base/geometry.hpp"

namespace zelto::core {

// The screen pixel of a client point: the point goes to whole pixels (halves
// to even), must lie inside the client area (CoordError otherwise), and is
// offset by the client area's screen origin.
std::pair<int, int> image_to_screen(const Rect& client, double x, double y);

}  // namespace zelto::core
