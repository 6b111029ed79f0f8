#include "vision/color.hpp"

#include <algorithm>
#include <climits>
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

Labelled label_regions(const cv::Mat& mask, const cv::Mat& counted) {
    // Labels alone are much cheaper than OpenCV's statistics; boxes, areas and
    // centroids come from one pass over the set pixels.
    if (!counted.empty() && (counted.size() != mask.size() || counted.type() != CV_8UC1)) {
        throw InvalidValueError("Sayilan maske etiketlenen maskeyle ayni boyda ve tek kanalli olmali");
    }
    Labelled out;
    const int count = cv::connectedComponents(mask, out.labels, 8, CV_32S);
    struct Acc {
        int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1, pixels = 0, area = 0;
        double sx = 0, sy = 0;
    };
    std::vector<Acc> acc(static_cast<size_t>(count));
    const cv::Mat& weight = counted.empty() ? mask : counted;
    for (int y = 0; y < mask.rows; ++y) {
        const uchar* set = mask.ptr<uchar>(y);
        const uchar* w = weight.ptr<uchar>(y);
        const int* lab = out.labels.ptr<int>(y);
        for (int x = 0; x < mask.cols; ++x) {
            if (!set[x]) continue;
            Acc& a = acc[static_cast<size_t>(lab[x])];
            a.x0 = std::min(a.x0, x);
            a.x1 = std::max(a.x1, x);
            a.y0 = std::min(a.y0, y);
            a.y1 = y;
            ++a.pixels;
            a.area += w[x] != 0;
            a.sx += x;
            a.sy += y;
        }
    }
    out.regions.resize(acc.size());
    for (size_t i = 1; i < acc.size(); ++i) {
        const Acc& a = acc[i];
        if (a.pixels == 0) continue;
        out.regions[i] = {{a.x0, a.y0, a.x1 - a.x0 + 1, a.y1 - a.y0 + 1}, a.area, {a.sx / a.pixels, a.sy / a.pixels}};
    }
    return out;
}

std::vector<Blob> find_blobs(const cv::Mat& mask, int min_area, int merge_px, std::optional<int> max_area) {
    // Only the part of the mask around its set pixels is grouped and labelled:
    // closing never sets a pixel farther than merge_px from a set one, and the
    // margin keeps the border handling away from them. The corner stays on even
    // coordinates so the labelling's 2 x 2 blocks, and with them the label
    // order, are those of the whole mask.
    const cv::Rect set_box = cv::boundingRect(mask);
    if (set_box.empty()) return {};
    const int margin = merge_px > 0 ? 2 * merge_px + 2 : 0;
    cv::Rect work = core::clip_rect(mask.size(), set_box.x - margin, set_box.y - margin,
                                    set_box.width + 2 * margin, set_box.height + 2 * margin);
    work = core::clip_rect(mask.size(), work.x & ~1, work.y & ~1, work.width + (work.x & 1), work.height + (work.y & 1));
    const cv::Mat part = mask(work);

    cv::Mat grouped;  // a buffer of its own: the caller's mask stays as it was
    if (merge_px > 0) {
        const cv::Mat shape = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(merge_px, merge_px));
        cv::morphologyEx(part, grouped, cv::MORPH_CLOSE, shape);
    } else {
        grouped = part;
    }
    const Labelled found = label_regions(grouped, part);
    std::vector<Blob> blobs;
    for (size_t label = 1; label < found.regions.size(); ++label) {
        const Region& r = found.regions[label];
        if (r.area < min_area || (max_area && r.area > *max_area)) continue;
        blobs.push_back(Blob{work.x + r.box.x, work.y + r.box.y, r.box.width, r.box.height, r.area});
    }
    std::stable_sort(blobs.begin(), blobs.end(), [](const Blob& a, const Blob& b) { return a.area > b.area; });
    return blobs;
}

}  // namespace zelto::vision
