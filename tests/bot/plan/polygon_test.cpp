/*
 * Checks the rules for a usable outline and the repair of a tangled one. polygon_problems reports
 * codes in a fixed order, and the tests of orient, segments_touch, first_crossing and simple cover
 * the geometry of crossings on its own. untangle returns the same corners in an order that simple
 * accepts, or nothing. Outlines are closed: the last corner joins the first, and edge k runs from
 * corner k to the next one.
 */
#include "bot/plan/polygon.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace zelto::bot {

using Points = std::vector<Point>;
using Codes = std::vector<std::string>;

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
// Point; otherwise failures would not print points in this form.
void PrintTo(Point p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }

// An outline with the codes expected for it, in order; an empty list means the outline is usable.
struct ProblemCase {
    const char* name;
    Points points;
    Codes codes;
};
void PrintTo(const ProblemCase& c, std::ostream* os) { *os << c.name; }

class PolygonProblems : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(PolygonProblems, CodesInTheirOrder) {
    const auto& c = GetParam();
    const Points before = c.points;
    EXPECT_EQ(polygon_problems(c.points), c.codes);
    EXPECT_EQ(c.points, before);
}

// Fewer than three corners yields too_few alone, even when they are off the map. A duplicate also
// keeps the later codes back: the "duplicate" outline has area 0 but no zero_area. out_of_range
// does not hold back self_intersect, as the last case shows. Both 0 and 1200 are still in range.
INSTANTIATE_TEST_SUITE_P(
    Table, PolygonProblems,
    ::testing::Values(
        ProblemCase{"empty", {}, {"too_few"}}, ProblemCase{"two", {{0, 0}, {5, 5}}, {"too_few"}},
        ProblemCase{"two_out_of_range", {{-5, 0}, {2000, 0}}, {"too_few"}},
        ProblemCase{"square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {}},
        ProblemCase{"square_reversed", {{0, 10}, {10, 10}, {10, 0}, {0, 0}}, {}},
        ProblemCase{"map_corners", {{0, 1200}, {1200, 0}, {1200, 1200}}, {}},
        ProblemCase{"below_zero", {{-1, 5}, {1200, 0}, {1200, 1200}}, {"out_of_range"}},
        ProblemCase{"above_max", {{5, 1201}, {1200, 0}, {1200, 1200}}, {"out_of_range"}},
        ProblemCase{"half_above", {{0.5, 1200.5}, {1200, 0}, {1200, 1200}}, {"out_of_range"}},
        ProblemCase{"duplicate", {{0, 0}, {10, 0}, {0, 0}, {0, 10}}, {"duplicate"}},
        ProblemCase{"duplicate_out_of_range", {{0, 0}, {10, 0}, {0, 0}, {0, 1201}}, {"out_of_range", "duplicate"}},
        ProblemCase{"bow_tie", {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, {"self_intersect", "zero_area"}},
        ProblemCase{"lopsided_bow_tie", {{0, 0}, {10, 10}, {10, 0}, {0, 20}}, {"self_intersect"}},
        ProblemCase{"fold_back_inside", {{0, 0}, {10, 0}, {5, 0}}, {"self_intersect", "zero_area"}},
        ProblemCase{"fold_back_closing", {{0, 0}, {5, 0}, {10, 0}}, {"self_intersect", "zero_area"}},
        ProblemCase{"straight_run", {{0, 0}, {5, 0}, {10, 0}, {10, 10}}, {}},
        ProblemCase{
            "corner_touches_edge", {{0, 0}, {10, 0}, {10, 10}, {6, 10}, {5, 0}, {4, 10}, {0, 10}}, {"self_intersect"}},
        ProblemCase{"crossing_and_out_of_range",
                    {{0, 0}, {20, 10}, {0, 20}, {10, -5}, {10, 25}},
                    {"out_of_range", "self_intersect"}}));

TEST(PolygonProblemsEdge, NotANumberIsOutOfRange) {
    // Comparisons with NaN are false, so a test for x < 0 or x > 1200 would let it pass; the check
    // has to ask whether x is inside the range.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(polygon_problems({{nan, 5}, {1200, 0}, {1200, 1200}}), (Codes{"out_of_range"}));
    EXPECT_EQ(polygon_problems({{0, 0}, {std::numeric_limits<double>::infinity(), 0}, {0, 10}}),
              (Codes{"out_of_range"}));
}

TEST(PolygonArea, ShoelaceNeverNegative) {
    EXPECT_EQ(polygon_area({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), 100.0);
    // Walking the corners the other way makes the sum -200 instead of 200, so the sign must be
    // dropped after halving.
    EXPECT_EQ(polygon_area({{0, 10}, {10, 10}, {10, 0}, {0, 0}}), 100.0);
    // The cross products are 0, -100, 200 and 0, and half their sum is 50. In the even bow tie
    // below the two lobes of 25 turn opposite ways and cancel to 0.
    EXPECT_EQ(polygon_area({{0, 0}, {10, 10}, {10, 0}, {0, 20}}), 50.0);
    EXPECT_EQ(polygon_area({{0, 0}, {5, 0}, {10, 0}, {10, 10}}), 50.0);
    EXPECT_EQ(polygon_area({{0, 0}, {10, 10}, {10, 0}, {0, 10}}), 0.0);
    EXPECT_EQ(polygon_area({}), 0.0);
    EXPECT_EQ(polygon_area({{1, 1}, {5, 5}}), 0.0);
}

TEST(PolygonPredicates, Orientation) {
    EXPECT_EQ(detail::orient({0, 0}, {10, 0}, {5, 5}), 1);
    EXPECT_EQ(detail::orient({0, 0}, {10, 0}, {5, -5}), -1);
    // The third point lies past the end of the segment and still gives 0: orient judges the whole
    // line, so touching on one line needs a further check of the extents.
    EXPECT_EQ(detail::orient({0, 0}, {10, 0}, {20, 0}), 0);
}

TEST(PolygonPredicates, SegmentsTouch) {
    struct {
        Point p1, p2, q1, q2;
        bool touch;
    } cases[] = {
        {{0, 0}, {10, 0}, {5, 0}, {15, 0}, true},                                               // overlap
        {{0, 0}, {5, 0}, {5, 0}, {9, 0}, true},                                                 // end to end
        {{0, 0}, {4, 0}, {5, 0}, {9, 0}, false},                                                // gap on one line
        {{0, 0}, {10, 0}, {0, 1}, {10, 1}, false},                                              // parallel
        {{0, 0}, {10, 0}, {5, 0}, {5, 7}, true},                                                // end on the other
        {{0, 0}, {10, 0}, {5, 1}, {5, 7}, false},  {{0, 0}, {10, 10}, {10, 0}, {0, 10}, true},  // proper crossing
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detail::segments_touch(c.p1, c.p2, c.q1, c.q2), c.touch);
        EXPECT_EQ(detail::segments_touch(c.q1, c.q2, c.p1, c.p2), c.touch) << "symmetric";
    }
}

TEST(PolygonPredicates, FirstCrossingOnlyNonAdjacent) {
    using Pair = std::pair<std::size_t, std::size_t>;
    EXPECT_EQ(detail::first_crossing({{0, 0}, {10, 10}, {10, 0}, {0, 10}}), (Pair{0, 2}));
    // Corner (5, 0) lies on edge 0 and belongs to edges 3 and 4; the pair with the lower index is
    // returned.
    EXPECT_EQ(detail::first_crossing({{0, 0}, {10, 0}, {10, 10}, {6, 10}, {5, 0}, {4, 10}, {0, 10}}), (Pair{0, 3}));
    // In a triangle each two edges share a corner, so nothing is found here even though the
    // outline folds back on itself. polygon_problems still reports such a fold as self_intersect.
    EXPECT_EQ(detail::first_crossing({{0, 0}, {10, 0}, {5, 0}}), std::nullopt);
    EXPECT_EQ(detail::first_crossing({{0, 0}, {5, 0}, {10, 0}}), std::nullopt);
    EXPECT_EQ(detail::first_crossing({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), std::nullopt);
}

// True from simple does not mean usable: repeated corners, points off the map and lists that are
// too short all pass, and are left to the earlier codes of polygon_problems.
TEST(PolygonPredicates, SimpleIgnoresTheEarlyCodes) {
    EXPECT_TRUE(detail::simple({{0, 0}, {10, 0}, {0, 0}, {0, 10}}));
    EXPECT_TRUE(detail::simple({{0, 0}, {10, 0}, {0, 0}, {0, 1201}}));
    EXPECT_TRUE(detail::simple({{0, 0}, {5, 5}}));
    EXPECT_FALSE(detail::simple({{0, 0}, {10, 10}, {10, 0}, {0, 20}}));
}

struct UntangleCase {
    const char* name;
    Points points;
    // Empty both when the order needs no change and when no good order was found, so the result
    // alone does not tell these apart.
    std::optional<Points> result;
    // Largest number of corners for which all orders may be searched. The same six corners are
    // solved with 8 and given up with 5.
    int brute_max = 8;
};
void PrintTo(const UntangleCase& c, std::ostream* os) { *os << c.name; }

class Untangle : public ::testing::TestWithParam<UntangleCase> {};

TEST_P(Untangle, ReordersTheSameCorners) {
    const auto& c = GetParam();
    const Points before = c.points;
    const auto got = untangle(c.points, c.brute_max);
    EXPECT_EQ(got, c.result);
    EXPECT_EQ(c.points, before) << "the caller's list stays as it was";
    // These hold for any repaired outline, whatever the table expects: the first corner keeps its
    // place and no corner is lost, added or moved.
    if (got) {
        EXPECT_EQ(got->front(), c.points.front());
        EXPECT_TRUE(std::is_permutation(got->begin(), got->end(), c.points.begin(), c.points.end()));
        EXPECT_TRUE(detail::simple(*got));
    }
}

// A crossing of edges a and b is undone by reversing corners a + 1 to b. In "bow_tie" edges 0 and
// 2 cross, so corners 1 and 2 swap. "two_reversals" first turns corners 1 to 4 round, then swaps
// corners 2 and 3. Points off the map stay where they are, and collinear corners have no good
// order at all.
INSTANTIATE_TEST_SUITE_P(
    Table, Untangle,
    ::testing::Values(
        UntangleCase{"three_collinear", {{0, 0}, {10, 0}, {5, 0}}, std::nullopt},
        UntangleCase{"usable", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, std::nullopt},
        UntangleCase{"only_out_of_range", {{0, 0}, {10, 0}, {10, 1300}, {0, 10}}, std::nullopt},
        UntangleCase{"only_duplicate", {{0, 0}, {10, 0}, {0, 0}, {0, 10}}, std::nullopt},
        UntangleCase{"bow_tie", {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, Points{{0, 0}, {10, 0}, {10, 10}, {0, 10}}},
        UntangleCase{"straight_run", {{0, 0}, {10, 0}, {5, 0}, {5, 10}}, Points{{0, 0}, {5, 0}, {10, 0}, {5, 10}}},
        UntangleCase{"two_reversals",
                     {{0, 0}, {10, 10}, {20, 0}, {20, 10}, {10, 0}, {0, 10}},
                     Points{{0, 0}, {10, 0}, {20, 0}, {20, 10}, {10, 10}, {0, 10}}},
        UntangleCase{"three_reversals_out_of_range",
                     {{0, 0}, {20, 10}, {0, 20}, {10, -5}, {10, 25}},
                     Points{{0, 0}, {0, 20}, {10, 25}, {20, 10}, {10, -5}}},
        UntangleCase{"loop_comes_back_then_search",
                     {{4, 2}, {1, 1}, {1, 5}, {1, 4}, {1, 2}, {0, 5}},
                     Points{{4, 2}, {1, 1}, {1, 2}, {1, 4}, {0, 5}, {1, 5}}},
        UntangleCase{
            "loop_comes_back_search_too_small", {{4, 2}, {1, 1}, {1, 5}, {1, 4}, {1, 2}, {0, 5}}, std::nullopt, 5},
        UntangleCase{"four_collinear", {{0, 0}, {10, 0}, {5, 0}, {20, 0}}, std::nullopt},
        UntangleCase{"nine_collinear_no_search",
                     {{0, 0}, {10, 0}, {5, 0}, {20, 0}, {15, 0}, {30, 0}, {25, 0}, {40, 0}, {35, 0}},
                     std::nullopt}));

}  // namespace zelto::bot
