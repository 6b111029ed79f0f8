/*
 * Prints a rectangle as size, then origin; the stream operator reuses that same text.
 */
#include "base/geometry.hpp"

namespace zelto {

std::string Rect::text() const {
    return std::to_string(width) + "x" + std::to_string(height) + " @ (" + std::to_string(left) + "," +
           std::to_string(top) + ")";
}

std::ostream& operator<<(std::ostream& out, const Rect& r) { return out << r.text(); }

}  // namespace zelto
