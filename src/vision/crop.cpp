/*
 * Cuts rectangles out of images after limiting them to the image's area; crop relies on clip_rect
 * for the bounds.
 */
#include "vision/crop.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/errors.hpp"

namespace zelto::vision {

cv::Rect clip_rect(const cv::Size& image, int x, int y, int w, int h) {
    if (w < 0 || h < 0) {
        throw InvalidValueError(
            fmt::format("Gecersiz bolge: genislik ve yukseklik negatif olamaz ({}x{} @ ({},{}))", w, h, x, y));
    }
    // Sums are made in 64 bits so a large x + w cannot overflow. For x = -5 and w = 20 the result
    // starts at 0 and is 15 wide.
    const long long left = std::max<long long>(x, 0);
    const long long top = std::max<long long>(y, 0);
    const long long right = std::min<long long>(static_cast<long long>(x) + w, image.width);
    const long long bottom = std::min<long long>(static_cast<long long>(y) + h, image.height);
    if (right <= left || bottom <= top) return {};
    return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
            static_cast<int>(bottom - top)};
}

cv::Mat crop(const cv::Mat& image, int x, int y, int w, int h) {
    const cv::Rect r = clip_rect(image.size(), x, y, w, h);
    if (r.empty()) return {};
    // The result shares its pixels with the image, which clear_rects needs to write through it.
    return image(r);
}

}  // namespace zelto::vision
