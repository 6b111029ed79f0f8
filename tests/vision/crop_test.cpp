/*
 * Checks that cropping clips a region to the image, gives an empty result when nothing is left,
 * and refuses a negative size with an error.
 */
#include "vision/crop.hpp"

#include <gtest/gtest.h>

#include "base/errors.hpp"

using namespace zelto;

TEST(Crop, ClipsRegionsToTheImage) {
    // Expected sizes follow from clipping: 190 + 50 passes the width of 200, leaving 10 columns,
    // and -5 + 20 leaves 15.
    cv::Mat img(100, 200, CV_8UC3, cv::Scalar(1, 2, 3));
    struct {
        int x, y, w, h;
        cv::Size expected;
    } cases[] = {
        {10, 10, 20, 30, {20, 30}},    // inside
        {190, 90, 50, 50, {10, 10}},   // past the bottom-right corner
        {-5, -5, 20, 20, {15, 15}},    // past the top-left corner
        {0, 0, 200, 100, {200, 100}},  // the whole image
        {250, 10, 10, 10, {0, 0}},     // wholly outside
        {10, 10, 0, 5, {0, 0}},        // empty
    };
    for (auto c : cases) {
        cv::Mat part = vision::crop(img, c.x, c.y, c.w, c.h);
        EXPECT_EQ(part.size(), c.expected) << c.x << "," << c.y << " " << c.w << "x" << c.h;
    }
}

TEST(Crop, NegativeSizeIsAClearError) {
    cv::Mat img(10, 10, CV_8UC1);
    try {
        vision::crop(img, 0, 0, -1, 5);
        FAIL() << "expected an error";
    } catch (const InvalidValueError& e) {
        // Both the kind and a word of the message are checked, so rewording it breaks this test.
        EXPECT_EQ(e.kind(), "InvalidValueError");
        EXPECT_NE(std::string(e.what()).find("negatif"), std::string::npos);
    }
}

TEST(Crop, EmptyImageGivesEmpty) { EXPECT_TRUE(vision::crop(cv::Mat(), 0, 0, 5, 5).empty()); }
