#pragma once
// The digits typed into a field of the teleport dialog, read back from a
// reference frame so that the teleport presses its button only on what it typed.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "core/config.hpp"
#include "core/values.hpp"

namespace zelto::vision {

class FieldReader {
public:
    static constexpr std::string_view DIGITS = "0123456789";

    struct Settings {
        cv::Size size{12, 18};  // glyph and template size
        cv::Size half{50, 19};  // columns left of the centre, rows above and below
        int white_min = 170;    // whiteness strictly above this is text
        int min_w = 4;          // narrowest glyph
        int max_len = 4;        // most glyphs in a field
        double min_score = 0.7;
        double min_margin = 0.08;
        int caret_min_h = 18;      // a column with a vertical run this long is the caret
        std::optional<int> right;  // columns right of the centre; none: half.width

        // From the section teleport.digits ("right" may be left out).
        static Settings from_config(const core::Section& c);
    };

    // Templates: digit -> its images (32-bit float grey, exactly settings.size;
    // InvalidValueError otherwise).
    FieldReader(std::map<std::string, std::vector<cv::Mat>> templates, Settings settings);

    // The reader of teleport.digits, or nothing when some digit has no template, a
    // taken file is named after no single digit, or (with a log line) a template
    // is not of `size`.
    static std::optional<FieldReader> from_config(const core::Config& cfg);

    // max(0, V - S) per pixel: bright unsaturated pixels high.
    static cv::Mat whiteness(const cv::Mat& roi_bgr);
    // Per column, the longest run of vertically consecutive non-zero pixels.
    static std::vector<int> longest_runs(const cv::Mat& mask);

    // The field's glyphs, left to right, each resized to `size`.
    std::vector<cv::Mat> glyphs(const cv::Mat& frame, cv::Point center) const;
    // (score, digit) for every digit, best first (equal scores: the larger digit first).
    std::vector<std::pair<double, std::string>> rank(const cv::Mat& g) const;
    // The digit text of the field (1 to max_len digits, leading zeros kept), or
    // nothing when it is empty, too long or any glyph is unsure.
    std::optional<std::string> read(const cv::Mat& frame, cv::Point center) const;

    const Settings& settings() const { return s_; }

private:
    std::map<std::string, std::vector<cv::Mat>> tpl_;
    Settings s_;
};

}  // namespace zelto::vision
