#pragma once
// Gem resource nodes on the world map: red blobs of the gem colour, judged by
// their saturation, the pickaxe marker above a node that is being gathered, the
// gem templates, and the march detector for nodes that someone is heading to.
#include <optional>
#include <string_view>
#include <vector>

#include <opencv2/core.hpp>

#include "core/config.hpp"
#include "vision/color.hpp"
#include "vision/march.hpp"
#include "vision/template.hpp"

namespace zelto::vision {

enum class NodeStatus {
    BOS,           // a free gem node
    DOLU,          // the pickaxe shows: someone is gathering it
    GELEN_VAR,     // free, but a march is heading to it
    KRISTAL_DEGIL  // the blob is no gem node
};

// "bos", "dolu", "gelen_var", "kristal_degil".
std::string_view to_string(NodeStatus status);

struct GemNode {
    Blob blob;
    NodeStatus status = NodeStatus::KRISTAL_DEGIL;
    double gem_score = 0.0;      // best gem-template score; 0.0 unmeasured, -1.0 for DOLU
    double pickaxe_score = 0.0;  // best pickaxe score above the blob; 0.0 unmeasured

    cv::Point center() const { return blob.center(); }
    bool operator==(const GemNode&) const = default;
};

class GemDetector {
public:
    // Keeps the gem templates followed by their lower halves ("<name>_alt"),
    // which still match a node whose top is covered.
    GemDetector(HsvRange red, std::vector<cv::Rect> exclude, int min_area, int merge_px, std::vector<Template> gems,
                Template pickaxe, double verify_threshold, int pad_px, double pickaxe_threshold, int pickaxe_above_px,
                std::optional<MarchDetector> march = std::nullopt, double min_median_s = 0.0,
                double max_median_s = 255.0);

    // From vision.* and the built-in templates "gems/*.png" and
    // "markers/kazma.png" of vision.templates_dir; the first failure ends it.
    static GemDetector from_config(const core::Config& cfg);

    // One node per blob of the gem colour, largest first, rejected blobs
    // included as KRISTAL_DEGIL. `frame` is an 8-bit BGR reference frame.
    std::vector<GemNode> detect(const cv::Mat& frame) const;

    const HsvRange& red() const { return red_; }
    const std::vector<cv::Rect>& exclude() const { return exclude_; }
    const std::optional<MarchDetector>& march() const { return march_; }
    int min_area() const { return min_area_; }
    int merge_px() const { return merge_px_; }
    double min_median_s() const { return min_median_s_; }
    double max_median_s() const { return max_median_s_; }
    const std::vector<Template>& gem_templates() const { return gem_templates_; }
    const Template& pickaxe() const { return pickaxe_; }
    double verify_threshold() const { return verify_threshold_; }
    int pad_px() const { return pad_px_; }
    double pickaxe_threshold() const { return pickaxe_threshold_; }
    int pickaxe_above_px() const { return pickaxe_above_px_; }

private:
    // The frame around a blob: its box grown by pad_px (and extra_top above),
    // ending at `bottom` + pad_px when given, clipped to the frame.
    cv::Mat region(const cv::Mat& frame, const Blob& b, int extra_top = 0,
                   std::optional<int> bottom = std::nullopt) const;

    GemNode judge(const cv::Mat& frame, const cv::Mat& mask, const Blob& b) const;

    HsvRange red_;
    std::vector<cv::Rect> exclude_;
    std::optional<MarchDetector> march_;
    int min_area_;
    int merge_px_;
    double min_median_s_;
    double max_median_s_;
    std::vector<Template> gem_templates_;
    Template pickaxe_;
    double verify_threshold_;
    int pad_px_;
    double pickaxe_threshold_;
    int pickaxe_above_px_;
};

}  // namespace zelto::vision
