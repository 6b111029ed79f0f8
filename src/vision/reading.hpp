#pragma once
// Small pieces the text and digit readers share: settings lookups with the
// readers' error texts, frames brought to 8-bit BGR, and the correlation of two
// images of one size.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <opencv2/core.hpp>

#include "core/config.hpp"

namespace zelto::vision::reading {

// A key of a settings section; NotFoundError "Ayar anahtari eksik: '<key>'".
const core::Json& need(const core::Json& section, const std::string& key);
// Integers are cut toward zero; a value that is no number is an InvalidValueError.
int int_of(const core::Json& section, const std::string& key);
double real_of(const core::Json& section, const std::string& key);
// A list of exactly `count` integers.
std::vector<int> ints_of(const core::Json& section, const std::string& key, std::size_t count);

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
