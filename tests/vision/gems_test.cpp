// The gem detector's decisions on plain synthetic blobs: saturation gates,
// pickaxe, template verification and the march check, each at its limits.
#include "vision/gems.hpp"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "core/paths.hpp"
#include "support/draw_gems.hpp"
#include "support/test_config.hpp"

using namespace zelto;
using namespace zelto::vision;
using namespace zelto::testing;

namespace {

const cv::Scalar GREY(100, 100, 100);

// A red (hue 0) pixel of exactly saturation s at value v, when s * v / 255 is whole.
cv::Scalar red(int s, int v) {
    // Saturation is 255 * (v - min) / v, so min is v less s * v / 255. For s 180 and v 204 that is
    // 204 - 144 = 60, and 255 * 144 / 204 gives 180 back. At the gate limits 150 and 215 both
    // shades used below come out exact.
    const int min = v - static_cast<int>(std::lround(s * v / 255.0));
    return {static_cast<double>(min), static_cast<double>(min), static_cast<double>(v)};
}

// A striped red block: its saturation is the same in both stripe shades.
void block(cv::Mat& frame, cv::Rect r, int s) {
    cv::rectangle(frame, r, red(s, 204), cv::FILLED);
    for (int y = r.y; y < r.y + r.height; y += 8) {
        // Four rows of every eight take the darker shade. The clip keeps the last stripe inside
        // the block: with a height of 42 the stripe at offset 40 would get 2 rows.
        cv::rectangle(frame, cv::Rect(r.x, y, r.width, std::min(4, r.y + r.height - y)), red(s, 153), cv::FILLED);
    }
    // The upright bar at a third of the width adds detail along x, so a match has to agree
    // sideways as well as in height.
    cv::rectangle(frame, cv::Rect(r.x + r.width / 3, r.y, 4, r.height), red(s, 153), cv::FILLED);
}

Template gem_template() {
    cv::Mat ref(120, 140, CV_8UC3, GREY);
    block(ref, {40, 35, 60, 44}, 180);
    cv::Mat gray;
    // The crop leaves 5 pixels of ground on each side of the 60 by 44 block, which makes the
    // template 70 by 54.
    cv::cvtColor(ref(cv::Rect(35, 30, 70, 54)), gray, cv::COLOR_BGR2GRAY);
    return {"blok", gray};
}

// GoogleTest builds a new fixture for each test, so drawing on the frame never carries over into
// another test.
class Gems : public ::testing::Test {
protected:
    Template pickaxe = load_template(core::project_root() / "templates" / "markers" / "kazma.png");
    MarchDetector march = MarchDetector::from_config(test_config());
    cv::Mat frame{900, 1600, CV_8UC3, GREY};

    GemDetector detector(bool with_march = true, int min_area = 800) const {
        // The tests lean on the least gem score 0.45, the least pickaxe score 0.56 and the
        // saturation gates 150 and 215. Changing one of these means moving the cases built around
        // it.
        return GemDetector({165, 8, 100, 255, 45, 255}, {}, min_area, 9, {gem_template()}, pickaxe, 0.45, 20, 0.56, 40,
                           with_march ? std::optional(march) : std::nullopt, 150, 215);
    }
    std::vector<GemNode> detect(bool with_march = true) const { return detector(with_march).detect(frame); }
};

}  // namespace

TEST_F(Gems, KeepsGemTemplatesThenTheirLowerHalves) {
    const auto tpls = detector().gem_templates();
    ASSERT_EQ(tpls.size(), 2u);
    EXPECT_EQ(tpls[0].name, "blok");
    EXPECT_EQ(tpls[1].name, "blok_alt");
    EXPECT_EQ(tpls[1].size(), cv::Size(70, 27));
    // An infinity norm of 0 means no pixel differs, so the second template is exactly rows 27 to
    // 53 of the first.
    EXPECT_EQ(cv::norm(tpls[1].image, tpls[0].image.rowRange(27, 54), cv::NORM_INF), 0.0);
}

TEST_F(Gems, StatusTextForms) {
    EXPECT_EQ(to_string(NodeStatus::BOS), "bos");
    EXPECT_EQ(to_string(NodeStatus::DOLU), "dolu");
    EXPECT_EQ(to_string(NodeStatus::GELEN_VAR), "gelen_var");
    EXPECT_EQ(to_string(NodeStatus::KRISTAL_DEGIL), "kristal_degil");
}

TEST_F(Gems, SaturationGatesHoldAtTheirLimits) {
    const struct {
        int s;
        NodeStatus status;
    } cases[] = {{149, NodeStatus::KRISTAL_DEGIL},
                 {150, NodeStatus::BOS},
                 {215, NodeStatus::BOS},
                 {216, NodeStatus::KRISTAL_DEGIL}};
    for (const auto& c : cases) {
        // The frame is shared by the cases of the loop, so the previous block has to be wiped or
        // its pixels would stay in the picture.
        frame.setTo(GREY);
        block(frame, {700, 400, 60, 44}, c.s);
        const auto nodes = detect();
        ASSERT_EQ(nodes.size(), 1u) << c.s;
        EXPECT_EQ(nodes[0].status, c.status) << c.s;
        // The area equals the full rectangle, so both shades and the bar belong to one blob.
        EXPECT_EQ(nodes[0].blob, (Blob{700, 400, 60, 44, 60 * 44}));
        if (c.status == NodeStatus::BOS) {
            EXPECT_GE(nodes[0].gem_score, 0.45);
        } else {
            EXPECT_EQ(nodes[0].gem_score, 0.0) << c.s;
        }
        if (c.s < 150) {
            EXPECT_EQ(nodes[0].pickaxe_score, 0.0);
        }
        if (c.s > 215) {
            EXPECT_GT(nodes[0].pickaxe_score, 0.0);  // measured before the upper gate
        }
    }
}

// Saturation 140 with a badge is still no crystal, so the lower gate decides first. Saturation 240
// with a badge is taken although the upper gate would refuse it, so the pickaxe decides before
// that gate.
TEST_F(Gems, PickaxeComesAfterTheLowerGateAndBeforeTheUpperOne) {
    const struct {
        int s;
        NodeStatus status;
    } cases[] = {{140, NodeStatus::KRISTAL_DEGIL}, {180, NodeStatus::DOLU}, {240, NodeStatus::DOLU}};
    for (const auto& c : cases) {
        frame.setTo(GREY);
        block(frame, {700, 400, 60, 44}, c.s);
        draw_pickaxe_badge(frame, {730, 378});
        const auto nodes = detect();
        ASSERT_EQ(nodes.size(), 1u);
        EXPECT_EQ(nodes[0].status, c.status) << c.s;
        if (c.status == NodeStatus::DOLU) {
            // A taken node carries -1 as its gem score, which tells it from a rejected node with
            // 0.
            EXPECT_EQ(nodes[0].gem_score, -1.0);
            EXPECT_GE(nodes[0].pickaxe_score, 0.56);
        } else {
            EXPECT_EQ(nodes[0].pickaxe_score, 0.0);
            EXPECT_EQ(nodes[0].gem_score, 0.0);
        }
    }
}

TEST_F(Gems, MarchesAreAskedAboutConfirmedNodesOnly) {
    block(frame, {700, 400, 60, 44}, 180);
    draw_march(frame, {700, 400, 60, 44}, MarchDrawColor::Blue, 10.0);
    EXPECT_EQ(detect(true)[0].status, NodeStatus::GELEN_VAR);
    // The same frame without a march detector gives an empty node, so the march alone makes the
    // difference above.
    EXPECT_EQ(detect(false)[0].status, NodeStatus::BOS);
    // A taken node stays taken whatever heads to it.
    draw_pickaxe_badge(frame, {730, 378});
    EXPECT_EQ(detect(true)[0].status, NodeStatus::DOLU);
}

TEST_F(Gems, RegionsAtTheFrameEdges) {
    // At the left edge the padded region is narrower than the gem template:
    // no score, no gem.
    block(frame, {0, 400, 25, 44}, 180);
    auto nodes = detect();
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].gem_score, 0.0);
    EXPECT_EQ(nodes[0].status, NodeStatus::KRISTAL_DEGIL);

    // At the top edge the pickaxe region is cut at row 0; shorter than the
    // 30-pixel marker it gives no score.
    frame.setTo(GREY);
    // The block covers 60 * 12 = 720 pixels, below the usual minimum of 800, hence the detector
    // with a minimum of 100.
    block(frame, {700, 0, 60, 12}, 180);
    nodes = detector(true, 100).detect(frame);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].pickaxe_score, 0.0);
}

TEST_F(Gems, EveryBlobGivesOneNodeLargestFirst) {
    // The areas are 1200, 2640 and 1500 pixels, so the order by size is 700, 1000, 500 and differs
    // from the order from left to right. Rejected blobs keep their place in the list.
    block(frame, {500, 400, 40, 30}, 120);   // too dull
    block(frame, {700, 400, 60, 44}, 180);   // a gem
    block(frame, {1000, 400, 50, 30}, 250);  // too vivid
    const auto nodes = detect();
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0].blob.x, 700);
    EXPECT_EQ(nodes[0].status, NodeStatus::BOS);
    EXPECT_EQ(nodes[1].blob.x, 1000);
    EXPECT_EQ(nodes[1].status, NodeStatus::KRISTAL_DEGIL);
    EXPECT_EQ(nodes[2].blob.x, 500);
    EXPECT_EQ(nodes[2].status, NodeStatus::KRISTAL_DEGIL);
    EXPECT_EQ(nodes[0].center(), cv::Point(730, 422));
}
