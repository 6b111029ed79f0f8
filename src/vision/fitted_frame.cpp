/*
 * Brings a frame to a target size by area interpolation, whole or one region at a time. The
 * constructor finds, per axis, the shortest run of fitted pixels that matches whole frame pixels;
 * region() widens a request to such runs, resizes that block and cuts the request out. FittedFrame
 * shares the pixels of the frame it was given, so later writes to them show in its regions.
 */
#include "vision/fitted_frame.hpp"

#include <algorithm>

#include <opencv2/imgproc.hpp>

namespace zelto::vision {

FittedFrame::FittedFrame(const cv::Mat& frame, std::optional<cv::Size> size) : frame_(frame), size_(frame.size()) {
    if (!size || frame.empty() || frame.cols == size->width) return;
    scaled_ = true;
    size_ = *size;
    // The smallest run of fitted pixels that covers a whole number of frame
    // pixels: regions aligned to it scale exactly as the whole frame does.
    const auto period = [](int from, int to) {
        // From 1920 to 1280 the answer is 2, as two fitted pixels cover three frame pixels.
        for (int p = 1; p <= 64; ++p)
            if ((static_cast<long long>(p) * from) % to == 0) return p;
        return 0;
    };
    period_x_ = period(frame.cols, size->width);
    period_y_ = period(frame.rows, size->height);
}

std::pair<cv::Rect, cv::Mat> FittedFrame::region(const cv::Rect& r) const {
    const cv::Rect want = r & cv::Rect(0, 0, size_.width, size_.height);
    if (want.empty()) return {cv::Rect(), cv::Mat()};
    if (!scaled_) return {want, frame_(want)};
    // No short run exists, so the whole frame is resized; the clone lets that large buffer go.
    if (period_x_ == 0 || period_y_ == 0) {
        cv::Mat whole;
        cv::resize(frame_, whole, size_, 0, 0, cv::INTER_AREA);
        return {want, whole(want).clone()};
    }
    const int x0 = want.x / period_x_ * period_x_, y0 = want.y / period_y_ * period_y_;
    // With period 2, columns 5 to 8 widen to 4 up to 10, taken from frame columns 6 up to 15.
    const int x1 = std::min(size_.width, (want.x + want.width + period_x_ - 1) / period_x_ * period_x_);
    const int y1 = std::min(size_.height, (want.y + want.height + period_y_ - 1) / period_y_ * period_y_);
    const auto src = [](int v, int from, int to) { return static_cast<int>(static_cast<long long>(v) * from / to); };
    const cv::Rect from(src(x0, frame_.cols, size_.width), src(y0, frame_.rows, size_.height),
                        src(x1, frame_.cols, size_.width) - src(x0, frame_.cols, size_.width),
                        src(y1, frame_.rows, size_.height) - src(y0, frame_.rows, size_.height));
    cv::Mat block;
    cv::resize(frame_(from), block, cv::Size(x1 - x0, y1 - y0), 0, 0, cv::INTER_AREA);
    return {want, block(want - cv::Point(x0, y0))};
}

cv::Mat fit_frame(const cv::Mat& frame, std::optional<cv::Size> size) {
    if (!size || frame.empty() || frame.cols == size->width) return frame;
    cv::Mat out;
    cv::resize(frame, out, *size, 0, 0, cv::INTER_AREA);
    return out;
}

}  // namespace zelto::vision
