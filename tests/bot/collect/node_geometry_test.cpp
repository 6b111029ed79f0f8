/*
 * Checks the pure geometry that turns blobs found in a frame into map positions, click candidates
 * and comparable scan results. The inputs are literal values, so nothing here needs a running
 * game. The position cases use a frame of 1600 by 900, whose middle (800, 450) shows the camera's
 * map position. `gem` builds the nodes that the scan key, nearest node and selection tests share,
 * and the later tests rely on its box being centred on the given point.
 */
#include "bot/collect/node_geometry.hpp"

#include <gtest/gtest.h>

namespace zelto::bot {
namespace {

constexpr Size kFrame{1600, 900};

TEST(NodeXy, PixelToMapWithExactHalvesAndEvenRounding) {
    struct Case {
        MapPos camera;
        cv::Point pixel;
        std::pair<double, double> ppu;
        MapPos expected;
    };
    // The offset from the frame's middle is divided by the pixels per unit, and y is flipped
    // because screen y grows downwards. In the first row (1006 - 800) / 103 = 2 and (450 - 352) /
    // 49 = 2, so (500, 600) becomes (502, 602). Exact halves go to the even neighbour.
    const Case cases[] = {
        {{500, 600}, {1006, 352}, {103, 49}, {502, 602}}, {{10, 10}, {850, 450}, {100, 100}, {10, 10}},  // 10.5 -> 10
        {{10, 10}, {950, 450}, {100, 100}, {12, 10}},                                                    // 11.5 -> 12
        {{10, 10}, {800, 400}, {100, 100}, {10, 10}},                                                    // y 10.5 -> 10
        {{10, 10}, {800, 300}, {100, 100}, {10, 12}},                                                    // y 11.5 -> 12
        {{10, 10}, {801, 451}, {2, 2}, {10, 10}},  // 10.5 / 9.5 -> 10, 10
    };
    for (const auto& c : cases) {
        const auto got = node_xy(c.camera, c.pixel, kFrame, c.ppu);
        EXPECT_EQ(got, c.expected) << c.pixel.x << "," << c.pixel.y << " -> " << got.x << "," << got.y;
    }
    // An odd frame size keeps its half pixel.
    EXPECT_EQ(node_xy({0, 0}, {2, 0}, {5, 0}, {1, 1}), (MapPos{0, 0}));  // -0.5 -> 0
    EXPECT_EQ(node_xy({0, 0}, {4, 0}, {5, 0}, {1, 1}), (MapPos{2, 0}));  // 1.5 -> 2
}

TEST(NearEdge, BordersAreHalfOpenAndPanelsNeedAnOverlap) {
    const std::vector<Rect> panels{{1500, 130, 100, 390}};
    struct Case {
        vision::Blob blob;
        bool near;
        const char* what;
    };
    // With a margin of 60 the panel grows to x from 1440 and y from 70 to 580. A box at x 1420
    // with width 20 ends at 1440 and only touches it, while one at 1421 overlaps by a pixel. The
    // bottom limit is 900 - 60 = 840, which a box may reach but not pass.
    const Case cases[] = {
        {{60, 300, 20, 20}, false, "x equal to the margin"},
        {{59, 300, 20, 20}, true, "x inside the margin"},
        {{300, 60, 20, 20}, false, "y equal to the margin"},
        {{300, 820, 20, 20}, false, "bottom edge at H - m"},
        {{300, 821, 20, 20}, true, "bottom edge past H - m"},
        {{1420, 300, 20, 20}, false, "box ends where the widened panel begins"},
        {{1421, 300, 20, 20}, true, "box reaches into the widened panel"},
        {{1450, 560, 20, 20}, true, "below the panel within the margin"},
        {{1450, 580, 20, 20}, false, "below the widened panel"},
    };
    for (const auto& c : cases) EXPECT_EQ(near_edge(c.blob, kFrame, 60, panels), c.near) << c.what;
}

// Takes the centre, not the corner. The area of 80 is a plain default that callers may overwrite,
// as it is independent of the box size.
vision::GemNode gem(int cx, int cy, vision::NodeStatus status) {
    return {vision::Blob{cx - 5, cy - 5, 10, 10, 80}, status};
}

TEST(ScanKey, GridOfTenWithEvenHalvesIgnoringOrderAndNonGems) {
    using vision::NodeStatus;
    EXPECT_TRUE(scan_key({}).empty());
    EXPECT_TRUE(scan_key({gem(100, 100, NodeStatus::KRISTAL_DEGIL)}).empty());
    const auto a = scan_key(
        {gem(25, 35, NodeStatus::BOS), gem(300, 300, NodeStatus::DOLU), gem(50, 50, NodeStatus::KRISTAL_DEGIL)});
    const auto b = scan_key({gem(300, 300, NodeStatus::DOLU), gem(25, 35, NodeStatus::BOS)});
    EXPECT_EQ(a, b);
    ASSERT_EQ(a.size(), 2u);
    // 25 / 10 = 2.5 and 35 / 10 = 3.5 both round to the even side, giving 2 and 4.
    EXPECT_EQ(a[0], (std::tuple<std::string, long, long>{"bos", 2, 4}));
    EXPECT_EQ(a[1], (std::tuple<std::string, long, long>{"dolu", 30, 30}));
}

}  // namespace
}  // namespace zelto::bot

namespace zelto::bot {
namespace {

TEST(NearestNode, SquaredDistanceFirstOnTiesLimitIncluded) {
    using vision::NodeStatus;
    // The first two nodes lie 70 pixels left and right of (800, 450), so order decides between
    // them. The third is only 10 away and would win if the predicate did not exclude it.
    const std::vector<vision::GemNode> nodes{gem(870, 450, NodeStatus::BOS), gem(730, 450, NodeStatus::BOS),
                                             gem(800, 440, NodeStatus::KRISTAL_DEGIL)};
    const auto free = [](const vision::GemNode& n) { return n.status == NodeStatus::BOS; };
    // The result points into the caller's vector, so addresses are compared and the vector must
    // outlive the pointer.
    EXPECT_EQ(nearest_node(nodes, {800, 450}, free), &nodes[0]) << "equal distances: the first";
    EXPECT_EQ(nearest_node(nodes, {800, 450}, free, 70.0), &nodes[0]) << "exactly at the limit";
    EXPECT_EQ(nearest_node(nodes, {800, 450}, free, 69.9), nullptr);
    EXPECT_EQ(nearest_node(nodes, {800, 450}, [](const vision::GemNode&) { return true; }), &nodes[2]);
    EXPECT_EQ(nearest_node({}, {0, 0}, free), nullptr);
}

TEST(ChosenNodes, FreeOnlyLargestFirstStableThenCut) {
    using vision::NodeStatus;
    const auto sized = [](int x, int area, NodeStatus status = NodeStatus::BOS) {
        vision::GemNode n = gem(x, 450, status);
        n.blob.area = area;
        return n;
    };
    // The two nodes of area 80 must keep their input order, 200 before 600, which needs a stable
    // sort. The three of area 900 would come first if status were not filtered before sorting.
    const std::vector<vision::GemNode> nodes{sized(100, 50),
                                             sized(200, 80),
                                             sized(300, 900, NodeStatus::DOLU),
                                             sized(400, 900, NodeStatus::GELEN_VAR),
                                             sized(500, 900, NodeStatus::KRISTAL_DEGIL),
                                             sized(600, 80)};
    const auto xs = [&](int max_nodes) {
        std::vector<int> out;
        for (const auto& n : chosen_nodes(nodes, max_nodes)) out.push_back(n.center().x);
        return out;
    };
    struct Case {
        int max_nodes;
        std::vector<int> xs;
    };
    // A limit above the number of free nodes returns them all, and zero or a negative limit
    // returns none.
    const Case cases[] = {{2, {200, 600}}, {3, {200, 600, 100}}, {9, {200, 600, 100}}, {1, {200}}, {0, {}}, {-1, {}}};
    for (const auto& c : cases) EXPECT_EQ(xs(c.max_nodes), c.xs) << "max_nodes " << c.max_nodes;
    EXPECT_TRUE(chosen_nodes({}, 2).empty());
}

}  // namespace
}  // namespace zelto::bot
