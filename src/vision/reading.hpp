#pragma once
// Small pieces the text and digit readers share: settings geometry in OpenCV's
// types, sized character templates, frames brought to 8-bit BGR, and the
// correlation of two images of one size.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <opencv2/core.hpp>

#include "base/geometry.hpp"

namespace zelto::vision::reading {

inline cv::Rect to_cv(const Rect& r) { return {r.left, r.top, r.width, r.height}; }
inline cv::Size to_cv(const Size& s) { return {s.width, s.height}; }

// A character template read as grey 32-bit float. A file of another size than
// `size` gives nothing and the warning "<kind> boyutu yanlis: <path> (WxH,
// beklenen WxH)": compared out of shape it would misread every character.
// Read failures pass through.
std::optional<cv::Mat> load_sized_template(const std::filesystem::path& file, cv::Size size, std::string_view kind);

// The frame as 8-bit BGR (grey and BGRA converted); an empty image when it is
// empty or of another depth.
cv::Mat as_bgr(const cv::Mat& frame);

// The normalised correlation coefficient of two images of one size (what
// TM_CCOEFF_NORMED gives for them); 0 when either has no variation, since a flat
// image resembles nothing.
double ccoeff(const cv::Mat& a, const cv::Mat& b);

}  // namespace zelto::vision::reading
