#include "vision/march.hpp"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "base/errors.hpp"
#include "support/draw_gems.hpp"
#include "support/test_config.hpp"

using namespace zelto;
using namespace zelto::vision;
using zelto::testing::hsv_color;

namespace {

// The node: a 60 x 50 box whose centre is (730, 425); its right edge is x 760.
const Blob NODE{700, 400, 60, 50, 1500};

const cv::Scalar BLUE = hsv_color(102, 220, 230);       // vivid blue
const cv::Scalar DULL_BLUE = hsv_color(102, 130, 130);  // blue, but no marker
const cv::Scalar GREEN = hsv_color(58, 245, 225);
const cv::Scalar WHITE(255, 255, 255);

class March : public ::testing::Test {
protected:
    MarchDetector detector = MarchDetector::from_config(zelto::testing::test_config());
    const cv::Scalar ground{100, 100, 100};  // grey, value 100
    cv::Mat frame{900, 1600, CV_8UC3, ground};

    void clear() { frame.setTo(ground); }

    void put(int x, int y, int w, int h, const cv::Scalar& c) {
        cv::rectangle(frame, cv::Rect(x, y, w, h), c, cv::FILLED);
    }
    bool incoming(const Blob& node = NODE) const { return detector.incoming(frame, node); }
};

}  // namespace

TEST_F(March, ReadsItsSettings) {
    ASSERT_EQ(detector.colors().size(), 3u);
    EXPECT_EQ(detector.colors()[0], (MarchColor{{99, 105, 120, 255, 120, 255}, 158, 165, 255, 0, 0, 0}));
    EXPECT_EQ(detector.colors()[2], (MarchColor{{0, 179, 0, 60, 190, 255}, 0, 240, 12, 24, 8, 90}));
    EXPECT_EQ(detector.ring_px(), 130);
    EXPECT_EQ(detector.near_px(), 28);
    EXPECT_NEAR(detector.cos_limit(), 0.819152, 1e-6);
    EXPECT_EQ(detector.exclude().size(), 10u);
    EXPECT_EQ(detector.exclude()[5], cv::Rect(1500, 130, 100, 390));
}

TEST_F(March, ConfigFaultsReachTheCaller) {
    auto missing = zelto::testing::default_config_json();
    missing["vision"]["march"].erase("ring_px");
    EXPECT_THROW(MarchDetector::from_config(core::Config(missing, "config.json")), ConfigError);
    auto no_range = zelto::testing::default_config_json();
    no_range["vision"]["march"]["colors"]["mavi"].erase("h_min");
    try {
        MarchDetector::from_config(core::Config(no_range, "config.json"));
        FAIL();
    } catch (const ConfigError& e) {
        EXPECT_STREQ(e.what(),
                     "config.json icinde 'vision.march.colors.mavi.h_min' ayari eksik (istenen: "
                     "'vision.march.colors.mavi.h_min').");
    }
}

TEST_F(March, NothingAroundTheNode) { EXPECT_FALSE(incoming()); }

TEST_F(March, AMarkerAloneIsNoMarch) {
    put(760, 423, 5, 4, BLUE);
    EXPECT_FALSE(incoming());
}

TEST_F(March, MarkerWithATrailLeadingAway) {
    put(765, 423, 5, 4, BLUE);
    put(785, 423, 5, 4, BLUE);
    EXPECT_TRUE(incoming());
}

TEST_F(March, MarkerGapLimit) {
    for (const auto& [gap, expected] : {std::pair{28, true}, {29, false}, {0, true}}) {
        clear();
        put(760 + gap, 423, 4, 4, BLUE);
        put(760 + gap + 16, 423, 4, 4, BLUE);
        EXPECT_EQ(incoming(), expected) << "gap " << gap;
    }
}

TEST_F(March, TrailAtLeastFourPixelsBeyond) {
    for (const auto& [dx, expected] : {std::pair{4, true}, {3, false}}) {
        clear();
        put(770, 424, 2, 2, BLUE);
        put(770 + dx, 424, 2, 2, BLUE);  // 2 x 2 patches: area 4, the smallest counted
        EXPECT_EQ(incoming(), expected) << "dx " << dx;
    }
}

TEST_F(March, TrailWithinTheCollinearAngle) {
    for (const auto& [deg, expected] :
         {std::pair{0.0, true}, {30.0, true}, {40.0, false}, {-30.0, true}, {-40.0, false}}) {
        clear();
        put(768, 423, 4, 4, BLUE);  // centroid (769.5, 424.5)
        const double r = 30.0, a = deg * CV_PI / 180.0;
        const cv::Point c(static_cast<int>(std::lround(769.5 + r * std::cos(a))),
                          static_cast<int>(std::lround(424.5 + r * std::sin(a))));
        put(c.x - 1, c.y - 1, 3, 3, BLUE);
        EXPECT_EQ(incoming(), expected) << deg << " degrees";
    }
}

TEST_F(March, FragmentsBackTowardsTheNodeNeverConfirm) {
    put(770, 423, 4, 4, BLUE);
    put(650, 423, 4, 4, BLUE);  // beyond the node, on the same line
    EXPECT_FALSE(incoming());
}

TEST_F(March, AreaBounds) {
    const struct {
        int area;
        bool expected;
    } cases[] = {{4, true}, {3, false}, {250, true}, {251, false}};
    for (const auto& c : cases) {
        clear();
        // The marker: c.area pixels in one component, beside the node.
        put(765, 400, 10, c.area / 10, BLUE);
        if (c.area % 10) put(765, 400 + c.area / 10, c.area % 10, 1, BLUE);
        if (c.area < 10) {
            frame(cv::Rect(765, 400, 10, 1)).setTo(ground);
            put(765, 400, 2, 2, BLUE);
            if (c.area == 3) frame.at<cv::Vec3b>(401, 766) = cv::Vec3b(100, 100, 100);  // the ground
        }
        put(800, 404, 4, 4, DULL_BLUE);  // the trail, too far out to be a marker itself
        EXPECT_EQ(incoming(), c.expected) << "area " << c.area;
    }
}

TEST_F(March, BlueAndGreenMarkersNeedAVividPixel) {
    const struct {
        int s, v;
        bool expected;
    } cases[] = {{158, 165, true}, {157, 230, false}, {230, 164, false}};
    for (const auto& c : cases) {
        clear();
        put(765, 423, 4, 4, hsv_color(102, c.s, c.v));
        put(785, 423, 4, 4, DULL_BLUE);  // a dull trail still counts
        EXPECT_EQ(incoming(), c.expected) << c.s << "/" << c.v;
    }
    clear();
    put(765, 423, 4, 4, GREEN);
    put(785, 423, 4, 4, GREEN);
    EXPECT_TRUE(incoming());
}

TEST_F(March, TheTrailMustBeOfTheMarkersColour) {
    put(765, 423, 4, 4, BLUE);
    put(785, 423, 4, 4, GREEN);
    EXPECT_FALSE(incoming());
}

TEST_F(March, WhiteMarkersNeedWidthAndABrightSurrounding) {
    const struct {
        int w, trail_len, ground_v;
        bool expected;
    } cases[] = {
        {8, 10, 100, true},   // plain white march
        {7, 10, 100, false},  // marker narrower than 8
        {8, 24, 100, true},   // trail of 24 pixels
        {8, 25, 100, false},  // trail too long to be a march part
        {8, 10, 90, true},    // surrounding median 90
        {8, 10, 89, false},   // 89: white on a dark panel
    };
    for (const auto& c : cases) {
        clear();
        put(750, 410, 40, 30, cv::Scalar::all(c.ground_v));
        put(764, 423, c.w, 3, WHITE);
        put(790, 423, c.trail_len, 3, WHITE);
        EXPECT_EQ(incoming(), c.expected) << c.w << " " << c.trail_len << " " << c.ground_v;
    }
}

TEST_F(March, CentroidEdgesOfTheBoxAndOfExclusions) {
    // A centroid exactly on the box's right edge (x 760) lies inside the box.
    put(759, 420, 3, 3, BLUE);
    put(775, 420, 3, 3, DULL_BLUE);
    EXPECT_FALSE(incoming());
    clear();
    put(760, 420, 3, 3, BLUE);
    put(775, 420, 3, 3, DULL_BLUE);
    EXPECT_TRUE(incoming());

    // An exclusion rectangle ending exactly at the centroid's x does not hold it.
    const MarchDetector edge(detector.colors(), 130, 28, 4, 250, 35, {{765, 400, 6, 60}});
    const MarchDetector past(detector.colors(), 130, 28, 4, 250, 35, {{765, 400, 7, 60}});
    clear();
    put(770, 420, 3, 3, BLUE);  // centroid x 771
    put(790, 420, 3, 3, DULL_BLUE);
    EXPECT_TRUE(edge.incoming(frame, NODE));
    EXPECT_FALSE(past.incoming(frame, NODE));
}

TEST_F(March, OnlyWithinTheRing) {
    // On the diagonal from the node's bottom-right corner: the trail inside the
    // ring counts, the one in the square's corner does not.
    put(763, 453, 3, 3, BLUE);
    put(845, 535, 3, 3, DULL_BLUE);  // about 163 pixels from the centre
    EXPECT_FALSE(incoming());
    put(810, 500, 3, 3, DULL_BLUE);  // about 110
    EXPECT_TRUE(incoming());
}

TEST_F(March, NodesAtTheFrameCorner) {
    // The square is cut at the frame's edge; fragments keep frame coordinates.
    const MarchDetector open(detector.colors(), 130, 28, 4, 250, 35);
    const Blob corner{5, 5, 40, 30, 900};
    put(50, 18, 4, 4, BLUE);
    put(70, 18, 4, 4, BLUE);
    EXPECT_TRUE(open.incoming(frame, corner));
    // The default settings exclude the profile block there.
    EXPECT_FALSE(incoming(corner));
}
