#pragma once
// Cutting a region out of an image clips it to the image, as slicing does: a
// region reaching past the frame gives the part inside it, a region wholly
// outside gives an empty image, never an OpenCV assertion.
#include <opencv2/core.hpp>

namespace zelto::vision {

// The clipped intersection of (x, y, w, h) with an image of the given size.
// Negative width or height is an InvalidValueError.
cv::Rect clip_rect(const cv::Size& image, int x, int y, int w, int h);

// A view (no copy) of the clipped region; empty when nothing is left.
cv::Mat crop(const cv::Mat& image, int x, int y, int w, int h);
inline cv::Mat crop(const cv::Mat& image, const cv::Rect& r) { return crop(image, r.x, r.y, r.width, r.height); }

}  // namespace zelto::vision
