#pragma once
// The banner the game lays across the screen centre when the camera crosses
// into another map region: a band of rows darker than the stripes above and
// below it, with white lettering in its middle.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "core/config.hpp"
#include "core/values.hpp"

namespace zelto::vision {

class RegionBand {
public:
    // The section vision.region_band. Other keys (poll_s, confirm_frames) are
    // the caller's.
    explicit RegionBand(const core::Section& c);
    static RegionBand from_config(const core::Config& cfg);

    struct Measure {
        double full = 0.0;      // band over stripes, whole width
        double textless = 0.0;  // the same without the letter pixels
        double sides = 0.0;     // the brighter of the two side strips over the stripes
        double white = 0.0;     // share of letter pixels in the letter box
        bool operator==(const Measure&) const = default;
    };

    // The four values; a frame that is empty, of another kind, or that does not
    // hold the regions gives nothing.
    std::optional<Measure> measure(const cv::Mat& frame) const;
    // Whether the banner is there; false without a frame or a measure.
    bool visible(const cv::Mat& frame) const;
    // The decision on measured values.
    bool judge(const Measure& m) const;

    std::pair<int, int> rows_in;
    std::vector<std::pair<int, int>> rows_out;
    std::pair<int, int> cols;
    cv::Rect text_roi;
    double max_ratio = 0.78;
    double min_white = 0.04;
    double max_textless = 0.7;
    double max_sides = 0.85;
    int side_w = 80;
    int text_v_min = 215;
    int text_s_max = 50;
};

}  // namespace zelto::vision
