/*
 * Checks the HSV masking, exclusion, rectangle parsing and blob finding code against small drawn
 * masks and against slower reference computations. The colour tests build pixels from HSV values,
 * convert them to BGR and compare the resulting mask pixel by pixel, and one test runs through
 * every 24-bit colour. The blob tests do the same with regions: fixed shapes pin down areas, boxes
 * and order, then random masks are compared with a plain OpenCV labelling. Inputs are also checked
 * for being left unchanged, since callers reuse the mask they pass in.
 */
#include "vision/color.hpp"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "base/errors.hpp"

using namespace zelto;
using namespace zelto::vision;

namespace {

// One BGR pixel of the given HSV colour, checked to convert back exactly.
cv::Mat hsv_pixels(const std::vector<cv::Vec3b>& hsv) {
    // Gives one row with one column per colour, so the index in the list is the x that set_pixels
    // reports. Hue is on OpenCV's 8-bit scale of 0 to 179. Rounding to 8-bit BGR can move a hue by
    // a step, so a test that relies on exact hues has to convert back and look.
    cv::Mat in(1, static_cast<int>(hsv.size()), CV_8UC3), out;
    for (size_t i = 0; i < hsv.size(); ++i) in.at<cv::Vec3b>(0, static_cast<int>(i)) = hsv[i];
    cv::cvtColor(in, out, cv::COLOR_HSV2BGR);
    return out;
}

// Reads row 0 only, which fits the one-row images of hsv_pixels.
std::vector<bool> set_pixels(const cv::Mat& mask) {
    std::vector<bool> out;
    for (int x = 0; x < mask.cols; ++x) out.push_back(mask.at<uchar>(0, x) != 0);
    return out;
}

// The order is hue, saturation, value, each as low then high. The low hue 165 is above the high
// hue 8, so the range runs 165 to 179 and then on from 0 to 8.
const HsvRange GEM_RED{165, 8, 100, 255, 45, 255};

}  // namespace

TEST(HsvMask, WrappingRangeCoversBothEndsOfTheHueCircle) {
    EXPECT_TRUE(GEM_RED.wraps());
    // Hues as HSV2BGR -> BGR2HSV give them back; the pixel of hue 170 with low
    // saturation is in neither half.
    const cv::Mat bgr = hsv_pixels({{170, 200, 200},
                                    {179, 200, 200},
                                    {0, 200, 200},
                                    {5, 200, 200},
                                    {9, 200, 200},
                                    {164, 200, 200},
                                    {170, 60, 200},
                                    {0, 200, 30}});
    cv::Mat hsv;
    cv::cvtColor(bgr, hsv, cv::COLOR_BGR2HSV);
    // If rounding had moved one of these hues, the expectations below would test another colour
    // than intended. The last two pixels are left out because saturation 60 (below 100) and value
    // 30 (below 45) rule them out.
    const std::vector<int> hues{170, 179, 0, 5, 9, 164};
    for (size_t i = 0; i < hues.size(); ++i) ASSERT_EQ(hsv.at<cv::Vec3b>(0, static_cast<int>(i))[0], hues[i]);
    // Hues 9 and 164 lie one step outside the two ends of the range, so an off-by-one at either
    // bound shows up here.
    EXPECT_EQ(set_pixels(hsv_mask(bgr, GEM_RED)),
              (std::vector<bool>{true, true, true, true, false, false, false, false}));
}

TEST(HsvMask, EqualHueBoundsHoldOneHueOnly) {
    // Low equal to high must count as a plain range. Taken as a wrapping one, 60 to 179 plus 0 to
    // 60 would let in every hue. The last pixel has the right hue but saturation 40, under the
    // minimum of 50.
    const HsvRange green{60, 60, 50, 255, 50, 255};
    EXPECT_FALSE(green.wraps());
    const cv::Mat bgr = hsv_pixels({{59, 200, 200}, {60, 200, 200}, {61, 200, 200}, {60, 40, 200}});
    EXPECT_EQ(set_pixels(hsv_mask(bgr, green)), (std::vector<bool>{false, true, false, false}));
}

// The one-pass mask must equal cvtColor + inRange for every 8-bit colour, for
// wrapping and plain ranges, empty ones and bounds outside 0..255.
TEST(HsvMask, EqualsConvertThenRangeForEveryColour) {
    // 4096 x 4096 is 2^24, exactly one pixel for each BGR colour.
    cv::Mat every(4096, 4096, CV_8UC3);
    for (int y = 0; y < every.rows; ++y) {
        auto* row = every.ptr<cv::Vec3b>(y);
        for (int x = 0; x < every.cols; ++x) {
            // The running pixel number is split into three bytes. For y = 1, x = 2 it is 4098, or
            // 0x1002, which gives blue 2, green 16, red 0.
            const int c = y * every.cols + x;
            row[x] = cv::Vec3b(static_cast<uchar>(c), static_cast<uchar>(c >> 8), static_cast<uchar>(c >> 16));
        }
    }
    cv::Mat hsv;
    cv::cvtColor(every, hsv, cv::COLOR_BGR2HSV);
    // Bounds are inclusive, so the all-zero range still holds black. Saturation 100 to 50 and 256
    // to 300 can hold nothing, while -5 to 200 with its wide partners holds everything.
    const std::vector<HsvRange> ranges{
        GEM_RED,
        {99, 105, 120, 255, 120, 255},
        {54, 63, 230, 255, 150, 255},
        {0, 179, 0, 60, 190, 255},
        {0, 0, 0, 0, 0, 0},
        {170, 10, 1, 254, 1, 254},
        {30, 30, 0, 255, 0, 255},
        {90, 150, 200, 255, 0, 255},
        {60, 20, 100, 50, 0, 255},
        {-5, 200, -10, 300, -3, 400},
        {179, 0, 256, 300, 0, 255},
    };
    for (const HsvRange& r : ranges) {
        SCOPED_TRACE(r.to_dict().dump());
        // An odd-width view checks the row ends and a non-continuous image.
        const cv::Rect view(1, 3, every.cols - 4, every.rows - 5);
        const cv::Mat fast = hsv_mask(every(view), r);
        // The conversion works on each pixel alone, so cutting the view out of the image converted
        // once gives the same as converting the view, without repeating it for each range.
        const cv::Mat slow = hsv_range_mask(hsv(view), r);
        ASSERT_EQ(fast.type(), CV_8UC1);
        ASSERT_EQ(fast.size(), view.size());
        // The comparison gives 255 wherever the two masks differ, so a count of zero means they
        // are identical.
        EXPECT_EQ(cv::countNonZero(fast != slow), 0);
    }
}

TEST(HsvRange, FromDictReadsTheSixKeys) {
    // 8.9 must become 8, so fractions are cut off and not rounded. The two extra keys show that a
    // larger settings object can be passed as it is.
    const auto d = core::Json::parse(
        R"({"h_min": 99, "h_max": 8.9, "s_min": 120, "s_max": 255, "v_min": 120, "v_max": 255,
            "core_s_min": 0, "part_max_px": 24})");
    EXPECT_EQ(HsvRange::from_dict(d), (HsvRange{99, 8, 120, 255, 120, 255}));
    EXPECT_EQ(HsvRange::from_dict(HsvRange::from_dict(d).to_dict()), HsvRange::from_dict(d));

    // Each fault starts from its own copy of the good object, so only one thing is wrong at a
    // time. A missing key and a value of the wrong type raise different errors, and the first must
    // name the key.
    auto missing = d;
    missing.erase("v_max");
    try {
        HsvRange::from_dict(missing);
        FAIL();
    } catch (const NotFoundError& e) {
        EXPECT_NE(std::string(e.what()).find("v_max"), std::string::npos);
    }
    auto text = d;
    text["s_min"] = "cok";
    EXPECT_THROW(HsvRange::from_dict(text), InvalidValueError);
}

TEST(ApplyExclusions, ClearsClippedRectanglesOnACopy) {
    const cv::Mat mask(900, 1600, CV_8UC1, cv::Scalar(255));
    EXPECT_EQ(cv::norm(apply_exclusions(mask, {}), mask, cv::NORM_INF), 0.0);

    // In a 1600 x 900 mask the first rectangle ends exactly at the right edge, the second is cut
    // to 50 columns, the third lies wholly outside and is ignored, and the fourth keeps 5 columns
    // and 20 rows.
    const std::vector<cv::Rect> rects{{1500, 130, 100, 390}, {1550, 0, 100, 10}, {2000, 0, 10, 10}, {-5, 880, 10, 40}};
    const cv::Mat out = apply_exclusions(mask, rects);
    EXPECT_EQ(cv::countNonZero(mask), 1600 * 900);  // the input is unchanged
    EXPECT_EQ(cv::countNonZero(out(cv::Rect(1500, 130, 100, 390))), 0);
    // These single pixels sit just above, below and left of the first rectangle, whose rows run
    // from 130 to 519.
    EXPECT_EQ(out.at<uchar>(129, 1500), 255);
    EXPECT_EQ(out.at<uchar>(520, 1599), 255);
    EXPECT_EQ(out.at<uchar>(130, 1499), 255);
    EXPECT_EQ(cv::countNonZero(out(cv::Rect(1550, 0, 50, 10))), 0);
    EXPECT_EQ(out.at<uchar>(0, 1549), 255);
    EXPECT_EQ(cv::countNonZero(out(cv::Rect(0, 880, 5, 20))), 0);
    EXPECT_EQ(out.at<uchar>(880, 5), 255);
    // The cleared parts don't overlap, so their areas can simply be subtracted: 1440000 - 39000 -
    // 500 - 100 = 1400400.
    EXPECT_EQ(cv::countNonZero(out), 1600 * 900 - 100 * 390 - 50 * 10 - 5 * 20);

    // A rectangle outside the mask is harmless, but a negative size is refused.
    const std::vector<cv::Rect> negative{{10, 10, -1, 5}};
    EXPECT_THROW(apply_exclusions(mask, negative), InvalidValueError);
}

TEST(RectsFromJson, FourIntegersEach) {
    // With an object only the values count and the key names are dropped; a plain array of arrays
    // is read the same way.
    const auto map = core::Json::parse(R"({"a": [0, 0, 440, 135], "b": [1500, 130, 100, 390]})");
    EXPECT_EQ(rects_from_json(map), (std::vector<cv::Rect>{{0, 0, 440, 135}, {1500, 130, 100, 390}}));
    EXPECT_EQ(rects_from_json(core::Json::parse("[[1, 2, 3, 4]]")), (std::vector<cv::Rect>{{1, 2, 3, 4}}));
    // Too few numbers, a fraction, a number given as text and a value that is no list at all must
    // each be refused.
    for (const char* bad : {R"([[1, 2, 3]])", R"([[1, 2, 3, 4.5]])", R"([[1, 2, 3, "4"]])", R"(5)"}) {
        EXPECT_THROW(rects_from_json(core::Json::parse(bad)), InvalidValueError) << bad;
    }
}

TEST(FindBlobs, NothingSetGivesNothing) { EXPECT_TRUE(find_blobs(cv::Mat::zeros(50, 50, CV_8UC1), 1, 9).empty()); }

TEST(FindBlobs, MergingJoinsNearRegionsButCountsOnlyTheirPixels) {
    cv::Mat mask = cv::Mat::zeros(100, 120, CV_8UC1);
    mask(cv::Rect(30, 40, 20, 25)).setTo(255);
    mask(cv::Rect(54, 40, 20, 25)).setTo(255);  // 4 pixels apart
    const cv::Mat before = mask.clone();
    const auto merged = find_blobs(mask, 800, 9);
    EXPECT_EQ(cv::norm(mask, before, cv::NORM_INF), 0.0);  // the mask passed in is unchanged
    ASSERT_EQ(merged.size(), 1u);
    // The box spans columns 30 to 73, so 44 wide, but the area is 2 x 20 x 25 = 1000. The 4 x 25 =
    // 100 pixels that merging fills in are not counted.
    EXPECT_EQ(merged[0], (Blob{30, 40, 44, 25, 1000}));
    // Unmerged, each part has only 500 pixels and falls below the minimum of 800.
    EXPECT_TRUE(find_blobs(mask, 800, 0).empty());
    const auto apart = find_blobs(mask, 500, 0);
    ASSERT_EQ(apart.size(), 2u);
    EXPECT_EQ(apart[0].area, 500);
}

TEST(FindBlobs, AreaBoundsAreInclusiveAndOrderIsStable) {
    cv::Mat mask = cv::Mat::zeros(60, 200, CV_8UC1);
    mask(cv::Rect(150, 5, 10, 25)).setTo(255);  // 250, labelled last
    mask(cv::Rect(5, 5, 10, 25)).setTo(255);    // 250
    mask(cv::Rect(40, 5, 10, 25)).setTo(255);   // 251 with the extra pixel
    mask.at<uchar>(30, 40) = 255;
    mask(cv::Rect(80, 5, 12, 25)).setTo(255);  // 300
    mask.at<uchar>(50, 100) = 255;             // 1, corner-touching pair below: 2
    mask.at<uchar>(51, 101) = 255;

    const auto all = find_blobs(mask, 250);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].area, 300);
    EXPECT_EQ(all[1].area, 251);
    EXPECT_EQ(all[2], (Blob{5, 5, 10, 25, 250}));  // equal areas in label order
    EXPECT_EQ(all[3], (Blob{150, 5, 10, 25, 250}));

    // The last argument is the largest area allowed. With both bounds at 250, the regions of 251
    // and 300 drop out and the two of exactly 250 stay.
    const auto capped = find_blobs(mask, 250, 0, 250);
    ASSERT_EQ(capped.size(), 2u);
    EXPECT_EQ(capped[0].x, 5);
    EXPECT_EQ(capped[1].x, 150);

    const auto diagonal = find_blobs(mask, 2, 0, 2);  // 8-connectivity joins the corner pair
    ASSERT_EQ(diagonal.size(), 1u);
    EXPECT_EQ(diagonal[0], (Blob{100, 50, 2, 2, 2}));
}

// Integer halves: 10 + 5 / 2 = 12 and 20 + 7 / 2 = 23.
TEST(Blob, CenterUsesFloorHalves) { EXPECT_EQ((Blob{10, 20, 5, 7, 1}.center()), cv::Point(12, 23)); }

namespace {

// find_blobs as plainly as it can be written: the whole mask closed, labelled
// with OpenCV's statistics, areas counted inside each box.
std::vector<Blob> reference_blobs(const cv::Mat& mask, int min_area, int merge_px) {
    // Without merging, the copy itself is labelled; the original mask is still needed below to
    // count its own pixels.
    cv::Mat grouped = mask.clone();
    if (merge_px > 0) {
        cv::morphologyEx(mask, grouped, cv::MORPH_CLOSE,
                         cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(merge_px, merge_px)));
    }
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(grouped, labels, stats, centroids, 8, CV_32S);
    std::vector<Blob> out;
    // Label 0 is the background, so regions start at 1.
    for (int i = 1; i < n; ++i) {
        const cv::Rect box(stats.at<int>(i, 0), stats.at<int>(i, 1), stats.at<int>(i, 2), stats.at<int>(i, 3));
        // The label test leaves out other regions that reach into the same box, and the mask test
        // leaves out pixels that only the closing added.
        const int area = cv::countNonZero((labels(box) == i) & (mask(box) != 0));
        if (area >= min_area) out.push_back({box.x, box.y, box.width, box.height, area});
    }
    // A stable sort keeps regions of equal area in label order, which find_blobs must match for
    // the vectors to compare equal.
    std::stable_sort(out.begin(), out.end(), [](const Blob& a, const Blob& b) { return a.area > b.area; });
    return out;
}

}  // namespace

TEST(FindBlobs, SameAsTheWholeMaskLabelling) {
    // Random masks with many equal-sized shapes (ties keep the label order),
    // specks, odd offsets and shapes at the edges.
    cv::RNG rng(12345);
    for (int round = 0; round < 40; ++round) {
        cv::Mat mask = cv::Mat::zeros(300, 500, CV_8UC1);
        const int shapes = rng.uniform(1, 25);
        for (int i = 0; i < shapes; ++i) {
            // Positions start at -5, so a 6-wide rectangle there shows only its last column.
            const cv::Point at(rng.uniform(-5, 500), rng.uniform(-5, 300));
            if (rng.uniform(0, 3) == 0) {
                cv::rectangle(mask, cv::Rect(at, cv::Size(6, 5)), cv::Scalar(255), cv::FILLED);
            } else if (rng.uniform(0, 2) == 0) {
                cv::circle(mask, at, rng.uniform(2, 20), cv::Scalar(255), rng.uniform(0, 2) ? cv::FILLED : 2);
            } else {
                // Unlike the drawing calls, at() does not clip, so the point must be brought
                // inside the image first.
                mask.at<uchar>(std::clamp(at.y, 0, 299), std::clamp(at.x, 0, 499)) = 255;
            }
        }
        for (const int merge : {0, 9, 4}) {
            for (const int min_area : {1, 30, 800}) {
                EXPECT_EQ(find_blobs(mask, min_area, merge), reference_blobs(mask, min_area, merge))
                    << "round " << round << " merge " << merge << " min " << min_area;
            }
        }
    }
}

TEST(LabelRegions, BoxesAreasAndCentroids) {
    cv::Mat mask = cv::Mat::zeros(40, 60, CV_8UC1);
    mask(cv::Rect(3, 4, 10, 6)).setTo(255);
    mask(cv::Rect(30, 20, 3, 3)).setTo(255);
    cv::Mat counted = cv::Mat::zeros(mask.size(), CV_8UC1);
    // Covers only the left 5 of the first region's 10 columns and none of the second region.
    counted(cv::Rect(3, 4, 5, 6)).setTo(1);
    const Labelled found = label_regions(mask, counted);
    // Entry 0 is the background, so two regions give three entries and indexes match label values.
    ASSERT_EQ(found.regions.size(), 3u);
    EXPECT_EQ(found.regions[1].box, cv::Rect(3, 4, 10, 6));
    // The area counts 5 x 6 = 30 pixels of the second image, while the box and centroid still come
    // from the whole region: columns 3 to 12 average 7.5, where the counted half alone would give
    // 5.
    EXPECT_EQ(found.regions[1].area, 30);
    EXPECT_EQ(found.regions[1].centroid, cv::Point2d(7.5, 6.5));
    EXPECT_EQ(found.regions[2].area, 0);
    EXPECT_EQ(found.regions[2].centroid, cv::Point2d(31, 21));
    // Without a second image the region's own 3 x 3 pixels are counted.
    EXPECT_EQ(label_regions(mask).regions[2].area, 9);
    EXPECT_THROW(label_regions(mask, cv::Mat::zeros(10, 10, CV_8UC1)), InvalidValueError);
}
