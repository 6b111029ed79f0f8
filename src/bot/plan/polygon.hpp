#pragma once
// The user's drawn scan area: a closed outline of corners in map units, checked
// for problems and, when its corners were typed in a tangled order, reordered.
// Everything here is pure and compares exactly, without tolerance.
#include <compare>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelto::bot {

// A corner in real map units, ordered x first, then y.
struct Point {
    double x = 0;
    double y = 0;
    friend constexpr bool operator==(Point, Point) = default;
    friend constexpr auto operator<=>(Point, Point) = default;
};

// The problem codes, in the order in which they are reported. They are locale
// key suffixes ("poly.err_" + code) and words of the harvest stop message.
inline constexpr std::string_view kTooFew = "too_few";
inline constexpr std::string_view kOutOfRange = "out_of_range";
inline constexpr std::string_view kDuplicate = "duplicate";
inline constexpr std::string_view kSelfIntersect = "self_intersect";
inline constexpr std::string_view kZeroArea = "zero_area";

// The enclosed area by the shoelace formula, never negative; 0 below 3 corners.
double polygon_area(const std::vector<Point>& points);

// What makes the area unusable, as codes in their fixed order; empty when usable.
std::vector<std::string> polygon_problems(const std::vector<Point>& points);

// The same corners in an order whose outline does not cross itself, the first
// corner kept first; nothing when the outline is not tangled or no such order was
// found. Areas of more than brute_max corners are only repaired, never searched.
std::optional<std::vector<Point>> untangle(const std::vector<Point>& points, int brute_max = 8);

namespace detail {

// +1 when a, b, c turn counter-clockwise (y up), -1 clockwise, 0 collinear.
int orient(Point a, Point b, Point c);
// p within the bounding box of a-b, all bounds inclusive.
bool on_segment(Point a, Point b, Point p);
// Whether the closed segments p1-p2 and q1-q2 have a point in common.
bool segments_touch(Point p1, Point p2, Point q1, Point q2);
// The first pair of non-adjacent edges (a < b) that touch, if any.
std::optional<std::pair<std::size_t, std::size_t>> first_crossing(const std::vector<Point>& points);
// Neither self-intersecting nor of zero area.
bool simple(const std::vector<Point>& points);

}  // namespace detail

}  // namespace zelto::bot

template <>
struct std::hash<zelto::bot::Point> {
    std::size_t operator()(zelto::bot::Point p) const noexcept {
        const std::size_t hx = std::hash<double>{}(p.x);
        return hx ^ (std::hash<double>{}(p.y) + 0x9e3779b97f4a7c15ULL + (hx << 6) + (hx >> 2));
    }
};
