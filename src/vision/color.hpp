#pragma once
// Colour ranges in OpenCV's 8-bit HSV space (hue 0..179, saturation and value
// 0..255), their masks, the clearing of fixed screen areas from a mask, and the
// connected regions (blobs) of a mask.
#include <compare>
#include <optional>
#include <span>
#include <vector>

#include <opencv2/core.hpp>

#include "core/config.hpp"
#include "core/values.hpp"

namespace zelto::vision {

inline constexpr int H_MAX = 179;  // the largest hue

// A range of colours, all bounds inclusive. When h_min > h_max it wraps through
// red: hues h_min..179 together with 0..h_max.
struct HsvRange {
    int h_min = 0;
    int h_max = 0;
    int s_min = 0;
    int s_max = 0;
    int v_min = 0;
    int v_max = 0;

    bool wraps() const { return h_min > h_max; }

    // From a colour section of the configuration: the six keys are required,
    // fractions are cut toward zero, other keys are ignored.
    static HsvRange from_config(const core::Section& c);
    // The same from a map of the six keys (NotFoundError naming a missing one),
    // the inverse of to_dict.
    static HsvRange from_dict(const core::Json& d);
    core::Json to_dict() const;

    auto operator<=>(const HsvRange&) const = default;
};

// One connected region of a mask: its bounding box and its count of set pixels.
struct Blob {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    int area = 0;

    cv::Point center() const { return {x + w / 2, y + h / 2}; }
    auto operator<=>(const Blob&) const = default;
};

// 255 where a pixel of the BGR image lies in the range, 0 elsewhere. For an
// 8-bit BGR image the mask is made in one pass without an HSV image, equal to
// the one of cvtColor and inRange.
cv::Mat hsv_mask(const cv::Mat& image_bgr, const HsvRange& rng);
// The same on an image already converted to HSV (the callers that need the HSV
// image anyway convert once).
cv::Mat hsv_range_mask(const cv::Mat& image_hsv, const HsvRange& rng);

// A copy of the mask with every rectangle cleared, each clipped to the mask. A
// rectangle of negative width or height is an InvalidValueError.
cv::Mat apply_exclusions(const cv::Mat& mask, std::span<const cv::Rect> rects);
// The same on the mask itself.
void clear_rects(cv::Mat& mask, std::span<const cv::Rect> rects);

// Rectangles [x, y, w, h] of the configuration: a list of them, or the values of
// a map of them (names ignored), in order. Anything but four integers each is an
// InvalidValueError.
std::vector<cv::Rect> rects_from_json(const core::Json& rects);

// The median of an 8-bit single-channel image over the pixels where `select` is
// set (the mean of the two middle values for an even count); none when nothing
// is selected.
std::optional<double> masked_median(const cv::Mat& channel, const cv::Mat& select);

// One connected region of a mask: bounding box, pixel count and centroid.
struct Region {
    cv::Rect box;
    int area = 0;
    cv::Point2d centroid;
};

// The 8-connected regions of a mask, labelled as OpenCV labels them; regions[i]
// describes label i (0 is the background and stays empty). With `counted`, a
// region's area counts only the pixels set there (same size as the mask).
struct Labelled {
    cv::Mat labels;  // CV_32S
    std::vector<Region> regions;
};
Labelled label_regions(const cv::Mat& mask, const cv::Mat& counted = {});

// The connected regions (8-connectivity) of the mask, largest area first (equal
// areas in label order). merge_px > 0 first closes the mask with an ellipse of
// that size, so regions closer than about merge_px join; the area still counts
// only the pixels set in the mask passed in. Areas below min_area or above
// max_area are dropped.
std::vector<Blob> find_blobs(const cv::Mat& mask, int min_area, int merge_px = 0,
                             std::optional<int> max_area = std::nullopt);

}  // namespace zelto::vision
