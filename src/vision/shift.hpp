#pragma once
// How far the picture inside a region moved between two frames, by phase
// correlation with a Hanning window.
#include <opencv2/core.hpp>

#include "core/config.hpp"

namespace zelto::vision {

struct Shift {
    cv::Point2d delta;      // (dx, dy) in pixels, sub-pixel; b's content relative to a's
    double response = 0.0;  // peak strength, 0..1: near 1 for equal or merely shifted crops
};

// a is the earlier frame, b the later one (8-bit BGR). The region is clipped to
// both frames; a region too small to correlate (under 2 x 2 pixels once
// clipped) gives ((0, 0), 0.0), which no caller trusts. A negative width or
// height is an InvalidValueError.
Shift image_shift(const cv::Mat& a, const cv::Mat& b, const cv::Rect& roi);

// The same with a region of the configuration, [x, y, w, h]: four numbers, each
// cut toward zero; anything else is an InvalidValueError.
Shift image_shift(const cv::Mat& a, const cv::Mat& b, const core::Json& roi);

}  // namespace zelto::vision
