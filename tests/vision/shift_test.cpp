/*
 * These tests measure `image_shift` on pairs of 1600 x 900 views cut from one blurred noise image,
 * so the true offset between the two frames is known to the pixel. The returned delta is how far
 * the content moved from the first frame to the second, and the response says how well the two
 * agree. Later cases cover how the region is read, clipped or refused, and the last one compares
 * the results with OpenCV's own phase correlation.
 */
#include "vision/shift.hpp"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "base/errors.hpp"

using namespace zelto;
using namespace zelto::vision;

namespace {

// A large textured "world" to cut camera views from.
cv::Mat world(unsigned seed) {
    // This is 200 pixels larger than a view in both directions, so `view` accepts x and y from 0
    // to 200; beyond that the crop itself throws.
    cv::Mat noise(1100, 1800, CV_8UC3);
    cv::theRNG().state = seed;
    cv::randu(noise, cv::Scalar::all(0), cv::Scalar::all(256));
    cv::Mat smooth;
    // The zero size lets OpenCV derive the kernel from sigma 2.0.
    cv::GaussianBlur(noise, smooth, cv::Size(0, 0), 2.0);
    return smooth;
}

// The 1600 x 900 view with its top-left corner at (x, y) of the world.
cv::Mat view(const cv::Mat& w, int x, int y) { return w(cv::Rect(x, y, 1600, 900)).clone(); }

const cv::Rect ROI{300, 150, 1000, 600};

}  // namespace

TEST(ImageShift, EqualFramesDoNotMove) {
    const cv::Mat w = world(1);
    const Shift s = image_shift(view(w, 100, 100), view(w, 100, 100), ROI);
    EXPECT_NEAR(s.delta.x, 0.0, 0.05);
    EXPECT_NEAR(s.delta.y, 0.0, 0.05);
    EXPECT_GT(s.response, 0.9);
}

TEST(ImageShift, MovedContentGivesTheMoveAndSwappingNegatesIt) {
    const cv::Mat w = world(2);
    const cv::Mat a = view(w, 100, 100);
    // The camera moved 5 left and 3 down: the content moves 5 right and 3 up.
    const cv::Mat b = view(w, 95, 103);
    // A world point at x = 200 lies at 100 in `a` and 105 in `b`, hence +5; y = 200 goes from 100
    // to 97, hence -3.
    const Shift s = image_shift(a, b, ROI);
    EXPECT_NEAR(s.delta.x, 5.0, 0.2);
    EXPECT_NEAR(s.delta.y, -3.0, 0.2);
    EXPECT_GT(s.response, 0.5);
    const Shift back = image_shift(b, a, ROI);
    EXPECT_NEAR(back.delta.x, -5.0, 0.2);
    EXPECT_NEAR(back.delta.y, 3.0, 0.2);
}

TEST(ImageShift, UnrelatedFramesRespondWeakly) {
    const Shift s = image_shift(view(world(3), 0, 0), view(world(4), 0, 0), ROI);
    EXPECT_LT(s.response, 0.1);
}

TEST(ImageShift, ConfigRegionsAreCutTowardZero) {
    const cv::Mat w = world(5);
    const cv::Mat a = view(w, 100, 100), b = view(w, 98, 101);
    // 300.9 must become 300; rounding would give 301 and other pixels. Both calls then work on the
    // same region, so the results are compared exactly.
    const Shift from_json = image_shift(a, b, core::Json::parse("[300.9, 150.2, 1000, 600]"));
    const Shift exact = image_shift(a, b, ROI);
    EXPECT_EQ(from_json.delta, exact.delta);
    EXPECT_EQ(from_json.response, exact.response);
    for (const char* bad : {"[300, 150, 1000]", R"([300, 150, "w", 600])", "{}"}) {
        EXPECT_THROW(image_shift(a, b, core::Json::parse(bad)), InvalidValueError) << bad;
    }
}

TEST(ImageShift, RegionsPastTheFrameAreClipped) {
    // [1000, 150, 1000, 600] reaches 400 pixels past the right edge: the part
    // inside is measured instead of failing inside OpenCV.
    const cv::Mat w = world(6);
    const cv::Mat a = view(w, 100, 100), b = view(w, 104, 100);
    const Shift s = image_shift(a, b, cv::Rect(1000, 150, 1000, 600));
    EXPECT_NEAR(s.delta.x, -4.0, 0.2);
    EXPECT_NEAR(s.delta.y, 0.0, 0.2);

    // Nothing left to correlate: zero response, which no caller trusts.
    const Shift outside = image_shift(a, b, cv::Rect(1700, 150, 100, 100));
    EXPECT_EQ(outside.response, 0.0);
    // The region lies inside the frame but is only one pixel wide, which also gives zero response.
    EXPECT_EQ(image_shift(a, b, cv::Rect(10, 10, 1, 50)).response, 0.0);
}

TEST(ImageShift, NegativeSizeIsAClearError) {
    const cv::Mat a = view(world(7), 0, 0);
    try {
        image_shift(a, a, cv::Rect(300, 150, -1000, 600));
        FAIL();
    } catch (const InvalidValueError& e) {
        EXPECT_NE(std::string(e.what()).find("negatif"), std::string::npos);
    }
}

TEST(ImageShift, MeasuresWhatOpenCvsPhaseCorrelationMeasures) {
    // Even and odd region sizes, textured and unrelated frames.
    const cv::Mat w = world(8);
    const cv::Mat a = view(w, 100, 100);
    const cv::Mat pairs[] = {view(w, 103, 98), view(w, 100, 100), view(world(9), 0, 0), view(w, 140, 120)};
    // The sizes run from 1000 x 600 down to 2 x 7, smaller than some of the shifts measured in it.
    const cv::Rect regions[] = {ROI, {301, 151, 999, 601}, {10, 20, 45, 33}, {700, 400, 2, 7}};
    for (const cv::Mat& b : pairs) {
        for (const cv::Rect& r : regions) {
            cv::Mat ga, gb, fa, fb, window;
            cv::cvtColor(a(r), ga, cv::COLOR_BGR2GRAY);
            cv::cvtColor(b(r), gb, cv::COLOR_BGR2GRAY);
            ga.convertTo(fa, CV_32F);
            gb.convertTo(fb, CV_32F);
            cv::createHanningWindow(window, r.size(), CV_32F);
            double response = 0.0;
            const cv::Point2d expected = cv::phaseCorrelate(fa, fb, window, &response);
            const Shift s = image_shift(a, b, r);
            EXPECT_NEAR(s.delta.x, expected.x, 1e-3) << r;
            EXPECT_NEAR(s.delta.y, expected.y, 1e-3) << r;
            EXPECT_NEAR(s.response, response, 1e-4) << r;
        }
    }
}
