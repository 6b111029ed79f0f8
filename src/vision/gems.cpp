/*
 * Finds blobs in a red range and gives each one a status. detect() masks the frame once, blanks
 * the excluded rectangles and passes each blob to judge(), which tests low saturation, the
 * pickaxe, high saturation, the gem templates and incoming marches, and stops at the first
 * verdict. The order of these tests matters: a pickaxe outranks the upper saturation bound, but
 * not the lower one.
 */
#include "vision/gems.hpp"

#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "core/values.hpp"

namespace zelto::vision {

namespace {

// The gem templates followed by their lower halves.
std::vector<Template> with_lower_halves(std::vector<Template> gems) {
    // Taken before the vector grows, so the added halves are not halved again.
    const size_t count = gems.size();
    gems.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        const cv::Mat& img = gems[i].image;
        // A 15-row image gives its rows 7 to 14. The clone gives the half its own pixels.
        gems.push_back(Template{gems[i].name + "_alt", img.rowRange(img.rows / 2, img.rows).clone()});
    }
    return gems;
}

// No match counts as 0.0, which stays below any positive threshold.
double score_in(const cv::Mat& region, std::span<const Template> templates) {
    const auto m = best_match(region, templates);
    return m ? m->score : 0.0;
}

}  // namespace

std::string_view to_string(NodeStatus status) {
    switch (status) {
        case NodeStatus::BOS: return "bos";
        case NodeStatus::DOLU: return "dolu";
        case NodeStatus::GELEN_VAR: return "gelen_var";
        case NodeStatus::KRISTAL_DEGIL: return "kristal_degil";
    }
    // Reached only by a value outside the enumerators.
    return "kristal_degil";
}

GemDetector::GemDetector(HsvRange red, std::vector<cv::Rect> exclude, int min_area, int merge_px,
                         std::vector<Template> gems, Template pickaxe, double verify_threshold, int pad_px,
                         double pickaxe_threshold, int pickaxe_above_px, std::optional<MarchDetector> march,
                         double min_median_s, double max_median_s)
    : red_(red),
      exclude_(std::move(exclude)),
      march_(std::move(march)),
      min_area_(min_area),
      merge_px_(merge_px),
      min_median_s_(min_median_s),
      max_median_s_(max_median_s),
      gem_templates_(with_lower_halves(std::move(gems))),
      pickaxe_(std::move(pickaxe)),
      verify_threshold_(verify_threshold),
      pad_px_(pad_px),
      pickaxe_threshold_(pickaxe_threshold),
      pickaxe_above_px_(pickaxe_above_px) {}

GemDetector GemDetector::from_config(const core::Config& cfg) {
    const core::Section v(cfg, "vision");
    const std::filesystem::path folder = cfg.path("vision.templates_dir");
    HsvRange red = HsvRange::from_config(v.section("colors.gem_red"));
    std::vector<cv::Rect> exclude = v.convert("map_exclude", rects_from_json);
    const int min_area = v.integer("gem_blob.min_area");
    const int merge_px = v.integer("gem_blob.merge_px");
    std::vector<Template> gems = load_templates(folder / "gems");
    Template pickaxe = load_template(folder / "markers" / "kazma.png");
    const double verify_threshold = v.real("gem_verify.threshold");
    const int pad_px = v.integer("gem_verify.pad_px");
    const double pickaxe_threshold = v.real("pickaxe.threshold");
    const int pickaxe_above_px = v.integer("pickaxe.above_px");
    // A detector built from the configuration has a march detector, so it can report GELEN_VAR;
    // the constructor's default cannot.
    MarchDetector march = MarchDetector::from_config(cfg);
    const double min_median_s = v.real("gem_blob.min_median_s");
    const double max_median_s = v.real("gem_blob.max_median_s");
    return GemDetector(red, std::move(exclude), min_area, merge_px, std::move(gems), std::move(pickaxe),
                       verify_threshold, pad_px, pickaxe_threshold, pickaxe_above_px, std::move(march), min_median_s,
                       max_median_s);
}

// With pad 4, a box at y 100 of height 20, extra_top 30 and bottom 110, the rows run from 66 up to
// 114. The result is a view into the frame.
cv::Mat GemDetector::region(const cv::Mat& frame, const Blob& b, int extra_top, std::optional<int> bottom) const {
    const int top = std::max(b.y - pad_px_ - extra_top, 0);
    const int end = std::min(bottom.value_or(b.y + b.h) + pad_px_, frame.rows);
    const int left = std::max(b.x - pad_px_, 0);
    const int right = std::min(b.x + b.w + pad_px_, frame.cols);
    // Clipping can leave nothing, and a rectangle of negative size would trip an OpenCV assertion.
    if (end <= top || right <= left) return {};
    return frame(cv::Rect(left, top, right - left, end - top));
}

// The box must lie inside the frame, which holds for blobs found in a mask of that same frame.
GemNode GemDetector::judge(const cv::Mat& frame, const cv::Mat& mask, const Blob& b) const {
    const cv::Rect box(b.x, b.y, b.w, b.h);
    cv::Mat hsv, saturation;
    cv::cvtColor(frame(box), hsv, cv::COLOR_BGR2HSV);
    cv::extractChannel(hsv, saturation, 1);
    const std::optional<double> median_s = masked_median(saturation, mask(box));

    // A desaturated blob is no gem, whatever lies above it.
    if (median_s && *median_s < min_median_s_) return {b, NodeStatus::KRISTAL_DEGIL, 0.0, 0.0};

    // The search runs from above the blob to its middle plus the padding. The span wraps the
    // single member without copying it.
    const double pickaxe_score =
        score_in(region(frame, b, pickaxe_above_px_, b.y + b.h / 2), std::span<const Template>(&pickaxe_, 1));
    if (pickaxe_score >= pickaxe_threshold_) return {b, NodeStatus::DOLU, -1.0, pickaxe_score};

    // Without a median the lower bound was skipped and 0.0 is used here, so with the default
    // maximum neither bound rejects the blob.
    if (median_s.value_or(0.0) > max_median_s_) return {b, NodeStatus::KRISTAL_DEGIL, 0.0, pickaxe_score};

    const double gem_score = score_in(region(frame, b), gem_templates_);
    NodeStatus status = gem_score >= verify_threshold_ ? NodeStatus::BOS : NodeStatus::KRISTAL_DEGIL;
    // The march detector is asked only about blobs that already passed as free gems.
    if (status == NodeStatus::BOS && march_ && march_->incoming(frame, b)) status = NodeStatus::GELEN_VAR;
    return {b, status, gem_score, pickaxe_score};
}

std::vector<GemNode> GemDetector::detect(const cv::Mat& frame) const {
    // The mask comes straight from BGR; only the few places judged later are
    // converted to HSV.
    cv::Mat mask = hsv_mask(frame, red_);
    // Must come before find_blobs, so that excluded pixels add nothing to a blob.
    clear_rects(mask, exclude_);

    std::vector<GemNode> nodes;
    for (const Blob& b : find_blobs(mask, min_area_, merge_px_)) nodes.push_back(judge(frame, mask, b));
    return nodes;
}

}  // namespace zelto::vision
