#include "vision/color.hpp"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "core/crop.hpp"
#include "core/errors.hpp"
#include "core/values.hpp"

namespace zelto::vision {

HsvRange HsvRange::from_dict(const core::Json& d) {
    auto field = [&](const char* key) {
        if (!d.is_object() || !d.contains(key)) throw NotFoundError(std::string("Renk araliginda anahtar eksik: '") + key + "'");
        return static_cast<int>(core::int_value(d.at(key)));
    };
    HsvRange r;
    r.h_min = field("h_min");
    r.h_max = field("h_max");
    r.s_min = field("s_min");
    r.s_max = field("s_max");
    r.v_min = field("v_min");
    r.v_max = field("v_max");
    return r;
}

core::Json HsvRange::to_dict() const {
    core::Json d;
    d["h_min"] = h_min;
    d["h_max"] = h_max;
    d["s_min"] = s_min;
    d["s_max"] = s_max;
    d["v_min"] = v_min;
    d["v_max"] = v_max;
    return d;
}

cv::Mat hsv_range_mask(const cv::Mat& image_hsv, const HsvRange& rng) {
    cv::Mat mask;
    if (!rng.wraps()) {
        cv::inRange(image_hsv, cv::Scalar(rng.h_min, rng.s_min, rng.v_min), cv::Scalar(rng.h_max, rng.s_max, rng.v_max),
                    mask);
        return mask;
    }
    cv::Mat low;
    cv::inRange(image_hsv, cv::Scalar(rng.h_min, rng.s_min, rng.v_min), cv::Scalar(H_MAX, rng.s_max, rng.v_max), mask);
    cv::inRange(image_hsv, cv::Scalar(0, rng.s_min, rng.v_min), cv::Scalar(rng.h_max, rng.s_max, rng.v_max), low);
    cv::bitwise_or(mask, low, mask);
    return mask;
}

cv::Mat hsv_mask(const cv::Mat& image_bgr, const HsvRange& rng) {
    cv::Mat hsv;
    cv::cvtColor(image_bgr, hsv, cv::COLOR_BGR2HSV);
    return hsv_range_mask(hsv, rng);
}

cv::Mat apply_exclusions(const cv::Mat& mask, std::span<const cv::Rect> rects) {
    cv::Mat out = mask.clone();
    for (const cv::Rect& r : rects) {
        cv::Mat part = core::crop(out, r);
        if (!part.empty()) part.setTo(0);
    }
    return out;
}

std::vector<cv::Rect> rects_from_json(const core::Json& rects) {
    std::vector<cv::Rect> out;
    if (!rects.is_object() && !rects.is_array()) {
        throw InvalidValueError("Dikdortgen listesi bekleniyordu: " + rects.dump());
    }
    for (const auto& r : rects) {
        const bool ok = r.is_array() && r.size() == 4 &&
                        std::all_of(r.begin(), r.end(), [](const core::Json& v) { return v.is_number_integer(); });
        if (!ok) throw InvalidValueError("Dikdortgen [x, y, w, h] dort tam sayi olmali: " + r.dump());
        out.emplace_back(r[0].get<int>(), r[1].get<int>(), r[2].get<int>(), r[3].get<int>());
    }
    return out;
}

std::optional<double> masked_median(const cv::Mat& channel, const cv::Mat& select) {
    int hist[256] = {};
    int count = 0;
    for (int y = 0; y < channel.rows; ++y) {
        const uchar* v = channel.ptr<uchar>(y);
        const uchar* s = select.ptr<uchar>(y);
        for (int x = 0; x < channel.cols; ++x) {
            if (s[x]) {
                ++hist[v[x]];
                ++count;
            }
        }
    }
    if (count == 0) return std::nullopt;
    // The values of rank (count - 1) / 2 and count / 2, counted from 0.
    auto value_at = [&](int rank) {
        int seen = 0;
        for (int v = 0; v < 256; ++v) {
            seen += hist[v];
            if (seen > rank) return v;
        }
        return 255;
    };
    return (value_at((count - 1) / 2) + value_at(count / 2)) / 2.0;
}

std::vector<Blob> find_blobs(const cv::Mat& mask, int min_area, int merge_px, std::optional<int> max_area) {
    cv::Mat grouped;  // a buffer of its own: the caller's mask stays as it was
    if (merge_px > 0) {
        const cv::Mat shape = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(merge_px, merge_px));
        cv::morphologyEx(mask, grouped, cv::MORPH_CLOSE, shape);
    } else {
        grouped = mask;
    }
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(grouped, labels, stats, centroids, 8, CV_32S);

    std::vector<Blob> blobs;
    for (int label = 1; label < count; ++label) {
        const cv::Rect box(stats.at<int>(label, cv::CC_STAT_LEFT), stats.at<int>(label, cv::CC_STAT_TOP),
                           stats.at<int>(label, cv::CC_STAT_WIDTH), stats.at<int>(label, cv::CC_STAT_HEIGHT));
        // Only the pixels set before grouping count, so filled gaps never add area.
        int area = 0;
        for (int y = box.y; y < box.y + box.height; ++y) {
            const int* lab = labels.ptr<int>(y);
            const uchar* set = mask.ptr<uchar>(y);
            for (int x = box.x; x < box.x + box.width; ++x) area += (lab[x] == label && set[x] != 0);
        }
        if (area < min_area || (max_area && area > *max_area)) continue;
        blobs.push_back(Blob{box.x, box.y, box.width, box.height, area});
    }
    std::stable_sort(blobs.begin(), blobs.end(), [](const Blob& a, const Blob& b) { return a.area > b.area; });
    return blobs;
}

}  // namespace zelto::vision
