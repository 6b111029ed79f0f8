#pragma once
// Is a march heading to a resource node? Around the node, colour by colour, a
// vivid patch right beside the node (the marker) with a further patch of the
// same colour beyond it, on a line leading away from the node, means yes.
#include <vector>

#include <opencv2/core.hpp>

#include "core/config.hpp"
#include "core/values.hpp"
#include "vision/color.hpp"

namespace zelto::vision {

// One march colour and what makes one of its patches vivid enough to be a marker.
struct MarchColor {
    HsvRange rng;
    int core_s_min = 0;    // some pixel has saturation >= this
    int core_v_min = 0;    // some pixel has value >= this
    int core_s_max = 255;  // some pixel has saturation <= this
    int part_max_px = 0;   // patches with a longer side are ignored; 0: no limit
    int marker_min_w = 0;  // a marker is at least this wide; 0: no limit
    int bg_v_min = 0;      // > 0: a marker near the node needs a surrounding this bright (median value)

    // The range keys plus the optional keys of the fields above; core_s_min and
    // core_v_min fall back to the given defaults.
    static MarchColor from_config(const core::Section& d, int core_s_min, int core_v_min);
    bool operator==(const MarchColor&) const = default;
};

class MarchDetector {
public:
    MarchDetector(std::vector<MarchColor> colors, int ring_px, int near_px, int min_area, int max_area,
                  double collinear_deg, std::vector<cv::Rect> exclude = {}, int core_s_min = 0, int core_v_min = 0);

    // Reads vision.march.* and vision.map_exclude; a missing key is a ConfigError.
    static MarchDetector from_config(const core::Config& cfg);

    // Whether a march of one of the colours heads to `node`, a blob of `frame`
    // (the whole 8-bit BGR reference frame).
    bool incoming(const cv::Mat& frame, const Blob& node) const;
    // The same for a caller that has the whole frame in HSV already.
    bool incoming_hsv(const cv::Mat& frame_hsv, const Blob& node) const;

    const std::vector<MarchColor>& colors() const { return colors_; }
    int ring_px() const { return ring_px_; }
    int near_px() const { return near_px_; }
    int min_area() const { return min_area_; }
    int max_area() const { return max_area_; }
    const std::vector<cv::Rect>& exclude() const { return exclude_; }
    int core_s_min() const { return core_s_min_; }
    int core_v_min() const { return core_v_min_; }
    double cos_limit() const { return cos_limit_; }

private:
    struct Fragment {
        int gap;    // clearance between the patch's box and the node's box
        double px;  // centroid, frame pixels
        double py;
        bool vivid;  // may be a marker
    };

    // The square around a node, in BGR (HSV made on first use) or in HSV.
    class Square {
    public:
        Square(cv::Mat bgr, cv::Mat hsv) : bgr_(std::move(bgr)), hsv_(std::move(hsv)) {}
        cv::Mat mask(const HsvRange& rng) const;
        const cv::Mat& hsv() const;

    private:
        cv::Mat bgr_;
        mutable cv::Mat hsv_;
    };

    bool judge(const Square& square, cv::Point origin, const Blob& node) const;
    std::vector<Fragment> fragments(const Square& square, cv::Point origin, const Blob& node,
                                    const MarchColor& color) const;

    std::vector<MarchColor> colors_;
    int ring_px_;
    int near_px_;
    int min_area_;
    int max_area_;
    std::vector<cv::Rect> exclude_;
    int core_s_min_;
    int core_v_min_;
    double cos_limit_;
};

}  // namespace zelto::vision
