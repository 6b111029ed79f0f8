/*
 * Rounds a client point to whole pixels, checks it and shifts it to screen coordinates.
 */
#include "core/coords.hpp"

#include "base/errors.hpp"
#include "base/format.hpp"

namespace zelto::core {

namespace {

// Lower bounds inside, upper bounds outside.
bool inside(std::int64_t width, std::int64_t height, std::int64_t x, std::int64_t y) {
    return 0 <= x && x < width && 0 <= y && y < height;
}

}  // namespace

std::pair<int, int> image_to_screen(const Rect& client, double x, double y) {
    // Rounding comes before the bounds check: at width 1600, x = 1599.5 becomes 1600 and is
    // refused, while x = -0.5 becomes 0 and passes.
    const std::int64_t ix = round_half_even(x);
    const std::int64_t iy = round_half_even(y);
    if (!inside(client.width, client.height, ix, iy))
        throw CoordError("Goruntu noktasi (" + std::to_string(ix) + "," + std::to_string(iy) + ") ic alanin (" +
                         std::to_string(client.width) + "x" + std::to_string(client.height) + ") disinda.");
    return {client.left + static_cast<int>(ix), client.top + static_cast<int>(iy)};
}

}  // namespace zelto::core
