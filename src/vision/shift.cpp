#include "vision/shift.hpp"

#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "core/crop.hpp"
#include "core/errors.hpp"
#include "core/values.hpp"

namespace zelto::vision {

namespace {

cv::Mat gray_float(const cv::Mat& frame, const cv::Rect& r) {
    cv::Mat gray, out;
    cv::cvtColor(frame(r), gray, cv::COLOR_BGR2GRAY);
    gray.convertTo(out, CV_32F);
    return out;
}

}  // namespace

Shift image_shift(const cv::Mat& a, const cv::Mat& b, const cv::Rect& roi) {
    // Clip to what both frames hold, so the two crops and the window agree.
    const cv::Size common(std::min(a.cols, b.cols), std::min(a.rows, b.rows));
    const cv::Rect r = core::clip_rect(common, roi.x, roi.y, roi.width, roi.height);
    if (r.width < 2 || r.height < 2) return {};

    cv::Mat window;
    cv::createHanningWindow(window, r.size(), CV_32F);
    Shift out;
    out.delta = cv::phaseCorrelate(gray_float(a, r), gray_float(b, r), window, &out.response);
    return out;
}

Shift image_shift(const cv::Mat& a, const cv::Mat& b, const core::Json& roi) {
    if (!roi.is_array() || roi.size() != 4) {
        throw InvalidValueError("Bolge [x, y, w, h] dort sayi olmali: " + roi.dump());
    }
    auto at = [&](int i) { return static_cast<int>(core::int_value(roi[i])); };
    return image_shift(a, b, cv::Rect(at(0), at(1), at(2), at(3)));
}

}  // namespace zelto::vision
