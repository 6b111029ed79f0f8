#pragma once
// A frame as a reading profile sees it: brought to the profile's frame size by
// area interpolation, region by region.
#include <optional>
#include <utility>

#include <opencv2/core.hpp>

namespace zelto::vision {

// Scales only the pixels a reading looks at, and gets the values a whole-frame
// resize would give.
class FittedFrame {
public:
    // No size, or a frame of that width already: the frame as it is.
    FittedFrame(const cv::Mat& frame, std::optional<cv::Size> size);
    cv::Size size() const { return size_; }
    // The frame as it came.
    const cv::Mat& source() const { return frame_; }
    // The region clipped to the fitted frame and its pixels (empty when nothing
    // is left).
    std::pair<cv::Rect, cv::Mat> region(const cv::Rect& r) const;

private:
    cv::Mat frame_;
    cv::Size size_;
    bool scaled_ = false;
    int period_x_ = 1, period_y_ = 1;  // fitted pixels per whole number of frame pixels; 0: none
};

// The whole frame brought to `size` (the frame itself without a size, or when
// its width already matches).
cv::Mat fit_frame(const cv::Mat& frame, std::optional<cv::Size> size);

}  // namespace zelto::vision
