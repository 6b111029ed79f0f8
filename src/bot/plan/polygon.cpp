/*
 * Checks a drawn corner list for problems and, when its edges cross, looks for an order of the
 * same corners whose outline does not. untangle starts from the verdict of polygon_problems, first
 * reverses stretches between touching edges, and for small inputs then tries the possible orders.
 * Results of both stages must pass detail::simple, which asks polygon_problems again, so the
 * report and the repair share one definition of a crossing. No state is kept between calls.
 */
#include "bot/plan/polygon.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <set>

#include "bot/plan/spiral.hpp"

namespace zelto::bot {

namespace detail {

int orient(Point a, Point b, Point c) {
    // Twice the signed area of triangle a, b, c: (0,0), (2,0), (2,1) gives 2*1 - 0*2 = 2, hence 1.
    const double v = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

bool on_segment(Point a, Point b, Point p) {
    // A box test alone, so it proves that p lies on the segment only once orient has returned 0
    // for the three points.
    return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
           p.y <= std::max(a.y, b.y);
}

bool segments_touch(Point p1, Point p2, Point q1, Point q2) {
    const int o1 = orient(p1, p2, q1);
    const int o2 = orient(p1, p2, q2);
    const int o3 = orient(q1, q2, p1);
    const int o4 = orient(q1, q2, p2);
    // Each segment's ends lie on different sides of the other's line, or on it. Collinear segments
    // give four zeros and fall through to the box tests below.
    if (o1 != o2 && o3 != o4) return true;
    return (o1 == 0 && on_segment(p1, p2, q1)) || (o2 == 0 && on_segment(p1, p2, q2)) ||
           (o3 == 0 && on_segment(q1, q2, p1)) || (o4 == 0 && on_segment(q1, q2, p2));
}

std::optional<std::pair<std::size_t, std::size_t>> first_crossing(const std::vector<Point>& points) {
    const std::size_t n = points.size();
    for (std::size_t a = 0; a < n; ++a) {
        // Starting at a + 2 skips the neighbouring edge, which shares a corner and would count as
        // touching; it also keeps a + 1 below n.
        for (std::size_t b = a + 2; b < n; ++b) {
            if (a == 0 && b == n - 1) continue;  // adjacent through the closing edge
            if (segments_touch(points[a], points[a + 1], points[b], points[(b + 1) % n])) return std::pair{a, b};
        }
    }
    return std::nullopt;
}

bool simple(const std::vector<Point>& points) {
    const auto codes = polygon_problems(points);
    return std::find(codes.begin(), codes.end(), kSelfIntersect) == codes.end() &&
           std::find(codes.begin(), codes.end(), kZeroArea) == codes.end();
}

}  // namespace detail

namespace {

using detail::orient;
using detail::segments_touch;

// NaN counts as out of range too: it is no map position.
bool in_range(double v) { return 0 <= v && v <= MAP_MAX; }

// Edge `second` starts where edge `first` ends; true when it runs straight back
// along the line of `first`.
bool folds_back(Point p, Point q, Point r, Point s) {
    // Callers pass q equal to r. A collinear s with a negative dot product means a reversal:
    // (0,0), (4,0), then (1,0) gives 4 * -3 = -12, while going on to (6,0) gives 8.
    return orient(p, q, s) == 0 && (q.x - p.x) * (s.x - r.x) + (q.y - p.y) * (s.y - r.y) < 0;
}

bool crosses_itself(const std::vector<Point>& pts) {
    const std::size_t n = pts.size();
    auto start = [&](std::size_t e) { return pts[e]; };
    auto end = [&](std::size_t e) { return pts[(e + 1) % n]; };
    bool offends = false;
    // Every pair is examined; one offending pair is enough.
    for (std::size_t a = 0; a < n; ++a) {
        for (std::size_t b = a + 1; b < n; ++b) {
            // Neighbouring edges share a corner and would pass segments_touch every time, so only
            // a fold back along the same line counts against them.
            if (b == a + 1) {
                offends |= folds_back(start(a), end(a), start(b), end(b));
            } else if (a == 0 && b == n - 1) {
                // The last edge ends where edge 0 starts, so it goes in as the earlier of the two.
                offends |= folds_back(start(b), end(b), start(a), end(a));
            } else {
                offends |= segments_touch(start(a), end(a), start(b), end(b));
            }
        }
    }
    return offends;
}

double perimeter(const std::vector<Point>& pts) {
    double total = 0;
    for (std::size_t k = 0; k < pts.size(); ++k) {
        const Point a = pts[k];
        const Point b = pts[(k + 1) % pts.size()];
        total += std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
    }
    return total;
}

}  // namespace

double polygon_area(const std::vector<Point>& points) {
    const std::size_t n = points.size();
    if (n < 3) return 0.0;
    double s = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const Point a = points[k];
        const Point b = points[(k + 1) % n];
        s += a.x * b.y - b.x * a.y;
    }
    // The sign of the sum only tells the drawing direction: (0,0), (4,0), (4,3) sums to 12, an
    // area of 6, and the reverse order to -12.
    return std::abs(s) / 2;
}

std::vector<std::string> polygon_problems(const std::vector<Point>& points) {
    const std::size_t n = points.size();
    if (n < 3) return {std::string(kTooFew)};
    std::vector<std::string> codes;
    if (!std::all_of(points.begin(), points.end(), [](Point p) { return in_range(p.x) && in_range(p.y); }))
        codes.emplace_back(kOutOfRange);
    for (std::size_t a = 0; a < n; ++a) {
        for (std::size_t b = a + 1; b < n; ++b) {
            if (points[a] == points[b]) {
                codes.emplace_back(kDuplicate);
                // Returning here means that kSelfIntersect or kZeroArea in a result implies
                // distinct corners, which untangle builds on.
                return codes;
            }
        }
    }
    if (crosses_itself(points)) codes.emplace_back(kSelfIntersect);
    // A crossed outline can get both codes, as its lobes cancel: (0,0), (2,2), (2,0), (0,2) sums
    // to 0.
    if (polygon_area(points) == 0) codes.emplace_back(kZeroArea);
    return codes;
}

std::optional<std::vector<Point>> untangle(const std::vector<Point>& points, int brute_max) {
    if (points.size() < 4) return std::nullopt;
    const auto codes = polygon_problems(points);
    if (std::find(codes.begin(), codes.end(), kSelfIntersect) == codes.end()) return std::nullopt;

    // Repair: reverse the stretch between each first crossing until none is
    // left or an order comes back.
    std::vector<Point> work = points;
    std::set<std::vector<Point>> met{work};
    while (auto pair = detail::first_crossing(work)) {
        // Replaces the two touching edges by a-b and (a+1)-(b+1). For (0,0), (2,2), (2,0), (0,2)
        // the pair is 0 and 2, and reversing positions 1 to 2 gives the square. Position 0 is
        // never moved.
        std::reverse(work.begin() + static_cast<std::ptrdiff_t>(pair->first + 1),
                     work.begin() + static_cast<std::ptrdiff_t>(pair->second + 1));
        // Orders are finite in number, so stopping at a repeated one guarantees that the loop
        // ends.
        if (!met.insert(work).second) break;
    }
    // first_crossing ignores folds between neighbouring edges, and the loop may have stopped on a
    // repeat, so the result still needs the full check.
    if (detail::simple(work)) return work;
    if (brute_max < 0 || points.size() > static_cast<std::size_t>(brute_max)) return std::nullopt;

    // Small areas: the shortest simple outline over every order of the other
    // corners, each outline in one of its two directions only.
    const Point first = points.front();
    const std::vector<Point> rest(points.begin() + 1, points.end());
    std::vector<std::size_t> perm(rest.size());
    // next_permutation visits every order only when it starts from the sorted one. Eight corners
    // make 7! = 5040 orders.
    std::iota(perm.begin(), perm.end(), std::size_t{0});
    std::optional<std::vector<Point>> best;
    double best_len = std::numeric_limits<double>::infinity();
    std::vector<Point> candidate(points.size());
    do {
        // Distinct corners let exactly one of an order and its mirror image through. In a
        // do-while, continue still runs the condition, so the permutation advances.
        if (rest[perm.front()] > rest[perm.back()]) continue;
        candidate[0] = first;
        for (std::size_t k = 0; k < perm.size(); ++k) candidate[k + 1] = rest[perm[k]];
        const double len = perimeter(candidate);
        // The cheap length comparison spares most of the pairwise edge checks; on equal lengths
        // the earlier outline stays.
        if (len < best_len && detail::simple(candidate)) {
            best_len = len;
            best = candidate;
        }
    } while (std::next_permutation(perm.begin(), perm.end()));
    return best;
}

}  // namespace zelto::bot
