// Free and taken gem nodes on every ground the world draws, through the
// program's gem detector, and the bare map read as the map wherever the camera
// stands. The positions are where the search for the pickaxe badge above a node
// lies on a light spot of that ground's texture, and the free node a
// whole-program run saw judged taken.
#include <gtest/gtest.h>

#include <string>

#include <opencv2/core.hpp>

#include "support/world_fixture.hpp"
#include "vision/gems.hpp"

using namespace zelto;
using namespace zelto::testing;

namespace {

class NodesOnEveryTerrain : public WorldTest {};

INSTANTIATE_TEST_SUITE_P(Layouts, NodesOnEveryTerrain, both_layouts(), layout_name);

enum class Ground { grass, earth, woods, border };

struct Spot {
    Ground ground;
    cv::Point2d at;  // map position of the node
};

const Spot kSpots[] = {
    {Ground::earth, {390.4, 1029.7}}, {Ground::grass, {535.4, 657.7}},
    {Ground::grass, {970.4, 130.7}},  {Ground::woods, {651.4, 533.7}},
    {Ground::woods, {941.4, 161.7}},  {Ground::border, {709.4, 688.7}},  // grass meeting earth
    {Ground::border, {585, 588}},  // brownish: seen taken on every pass of a whole-program run
};

std::string name(Ground g) {
    switch (g) {
        case Ground::grass: return "grass";
        case Ground::earth: return "earth";
        case Ground::woods: return "woods";
        case Ground::border: return "border";
    }
    return "?";
}

// The ground of the bare map (mean BGR) where the badge is looked for.
Ground ground_of(const cv::Scalar& bgr) {
    if (std::max({bgr[0], bgr[1], bgr[2]}) < 95) return Ground::woods;
    if (bgr[2] > bgr[1] + 5) return Ground::earth;
    if (bgr[1] > bgr[2] + 20) return Ground::grass;
    return Ground::border;
}

// The rows searched for the badge: from 60 above the node's red box to 20
// below its middle, 20 beside it (the detector's defaults).
cv::Rect badge_search(const vision::Blob& b) {
    const int top = b.y - 60;
    return cv::Rect(b.x - 20, top, b.w + 40, b.y + b.h / 2 + 20 - top) & cv::Rect(0, 0, 1600, 900);
}

}  // namespace

TEST_P(NodesOnEveryTerrain, FreeNodesAreFreeAndTakenNodesTaken) {
    const double threshold = run.cfg.get("vision.pickaxe.threshold").get<double>();
    for (const Spot& spot : kSpots) {
        SCOPED_TRACE(name(spot.ground) + " at (" + std::to_string(spot.at.x) + ", " + std::to_string(spot.at.y) + ")");
        world.set_camera(spot.at + cv::Point2d(-0.4, 0.3));
        const cv::Mat bare = ctx->grab();
        const int id = world.add_gem(spot.at);
        const auto as_free = ctx->gems->detect(ctx->grab());
        ASSERT_EQ(as_free.size(), 1u);
        const cv::Scalar mean = cv::mean(bare(badge_search(as_free[0].blob)));
        EXPECT_EQ(name(ground_of(mean)), name(spot.ground)) << "the table's ground: mean BGR " << mean;
        EXPECT_EQ(as_free[0].status, vision::NodeStatus::BOS) << "pickaxe " << as_free[0].pickaxe_score;
        // Not a near thing either: the free node stays well under the threshold.
        EXPECT_LT(as_free[0].pickaxe_score, threshold - 0.05);

        world.set_look(id, GemDrawStatus::Taken);
        const auto as_taken = ctx->gems->detect(ctx->grab());
        ASSERT_EQ(as_taken.size(), 1u);
        EXPECT_EQ(as_taken[0].status, vision::NodeStatus::DOLU) << "pickaxe " << as_taken[0].pickaxe_score;
        EXPECT_GT(as_taken[0].pickaxe_score, threshold + 0.2);
        world.remove(id);
    }
}

// After a plain arrow-key hold the camera can stand anywhere: the bare map must
// read as the map, never as a node box whose label alone showed.
TEST_P(NodesOnEveryTerrain, TheBareMapIsNoNodeBox) {
    const double label = run.cfg.get("vision.screen_thresholds.kaynak_noktasi").get<double>();
    // Where a 25-minute run read "node_kutusu_dolu", and a walk round the map.
    std::vector<cv::Point2d> cameras = {{215, 506}, {606, 419}};
    for (double x = 150; x < 1100; x += 190)
        for (double y = 150; y < 1100; y += 170) cameras.emplace_back(x, y);
    for (const cv::Point2d& at : cameras) {
        SCOPED_TRACE("camera (" + std::to_string(at.x) + ", " + std::to_string(at.y) + ")");
        world.set_camera(at);
        const vision::Screen s = screen_now();
        EXPECT_EQ(s.name, "harita");
        EXPECT_LT(s.evidence.at("kaynak_noktasi"), label - 0.05);
    }
}
