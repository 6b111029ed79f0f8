#include "vision/color.hpp"

#include <algorithm>
#include <climits>
#include <cmath>

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include "base/errors.hpp"
#include "core/values.hpp"
#include "vision/crop.hpp"

namespace zelto::vision {

namespace {

// The six keys of a range and the fields they fill.
constexpr std::pair<const char*, int HsvRange::*> RANGE_KEYS[] = {
    {"h_min", &HsvRange::h_min}, {"h_max", &HsvRange::h_max}, {"s_min", &HsvRange::s_min},
    {"s_max", &HsvRange::s_max}, {"v_min", &HsvRange::v_min}, {"v_max", &HsvRange::v_max},
};

}  // namespace

HsvRange HsvRange::from_config(const core::Section& c) {
    HsvRange r;
    for (const auto& [key, field] : RANGE_KEYS) r.*field = c.integer(key);
    return r;
}

HsvRange HsvRange::from_dict(const core::Json& d) {
    HsvRange r;
    for (const auto& [key, field] : RANGE_KEYS) {
        if (!d.is_object() || !d.contains(key))
            throw NotFoundError(std::string("Renk araliginda anahtar eksik: '") + key + "'");
        r.*field = static_cast<int>(core::int_value(d.at(key)));
    }
    return r;
}

core::Json HsvRange::to_dict() const {
    core::Json d;
    for (const auto& [key, field] : RANGE_KEYS) d[key] = this->*field;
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

namespace {

// OpenCV's 8-bit BGR -> HSV arithmetic (fixed point, 12 fractional bits), so a
// mask made straight from BGR equals cvtColor followed by inRange.
constexpr int HSV_SHIFT = 12;

struct HsvTables {
    int sdiv[256] = {};
    int hdiv[256] = {};
    // Hues each branch of the conversion can give: 0 red is the largest channel,
    // 1 green, 2 blue.
    bool reachable[3][256] = {};

    HsvTables() {
        for (int i = 1; i < 256; ++i) {
            sdiv[i] = cv::saturate_cast<int>((255 << HSV_SHIFT) / (1.0 * i));
            hdiv[i] = cv::saturate_cast<int>((180 << HSV_SHIFT) / (6.0 * i));
        }
        // Green or blue is the largest channel only when red is below it: diff > 0.
        for (int diff = 0; diff < 256; ++diff) {
            for (int d = -diff; d <= diff; ++d) {
                reachable[0][hue(d, diff)] = true;
                if (diff == 0) continue;
                reachable[1][hue(d + 2 * diff, diff)] = true;
                reachable[2][hue(d + 4 * diff, diff)] = true;
            }
        }
    }

    int hue(int numerator, int diff) const {
        int h = (numerator * hdiv[diff] + (1 << (HSV_SHIFT - 1))) >> HSV_SHIFT;
        if (h < 0) h += 180;
        return cv::saturate_cast<uchar>(h);
    }
};

const HsvTables& hsv_tables() {
    static const HsvTables tables;
    return tables;
}

// Which hues, saturations and values the range takes, as inRange compares them.
struct RangeTest {
    bool hue[256] = {};
    bool sat[256] = {};
    bool val[256] = {};
    bool branch[3] = {};  // whether any hue of that branch is taken
    int s_lo = 0;
    int v_lo = 0;
    int v_hi = 255;

    explicit RangeTest(const HsvRange& rng) {
        for (int i = 0; i < 256; ++i) {
            hue[i] = rng.wraps() ? (rng.h_min <= i && i <= H_MAX) || i <= rng.h_max : rng.h_min <= i && i <= rng.h_max;
            sat[i] = rng.s_min <= i && i <= rng.s_max;
            val[i] = rng.v_min <= i && i <= rng.v_max;
        }
        const HsvTables& t = hsv_tables();
        for (int b = 0; b < 3; ++b) {
            for (int i = 0; i < 256; ++i) branch[b] = branch[b] || (t.reachable[b][i] && hue[i]);
        }
        s_lo = std::clamp(rng.s_min, 0, 256);
        v_lo = std::clamp(rng.v_min, 0, 256);
        v_hi = std::clamp(rng.v_max, -1, 255);
    }

    bool empty() const { return v_lo > v_hi || s_lo > 255 || !(branch[0] || branch[1] || branch[2]); }

    // Exactly cvtColor's pixel followed by the range test.
    bool takes(int b, int g, int r) const {
        const HsvTables& t = hsv_tables();
        const int v = std::max({b, g, r});
        if (!val[v]) return false;
        const int diff = v - std::min({b, g, r});
        const int s = (diff * t.sdiv[v] + (1 << (HSV_SHIFT - 1))) >> HSV_SHIFT;
        if (!sat[s]) return false;
        const int numerator = v == r ? g - b : v == g ? b - r + 2 * diff : r - g + 4 * diff;
        return hue[t.hue(numerator, diff)];
    }
};

void mask_row(const uchar* bgr, uchar* out, int cols, const RangeTest& test) {
    int x = 0;
#if CV_SIMD128
    // Sixteen pixels at a time, a cheap test first that no pixel of the range
    // fails (value bounds, the largest channel's branch, and a saturation bound
    // looser than the rounding); only pixels passing it get the exact test.
    const cv::v_uint8x16 v_lo = cv::v_setall_u8(static_cast<uchar>(std::min(test.v_lo, 255)));
    const cv::v_uint8x16 v_hi = cv::v_setall_u8(static_cast<uchar>(std::max(test.v_hi, 0)));
    const cv::v_uint8x16 all = cv::v_setall_u8(255), none = cv::v_setzero_u8();
    const cv::v_uint8x16 take_r = test.branch[0] ? all : none;
    const cv::v_uint8x16 take_g = test.branch[1] ? all : none;
    const cv::v_uint8x16 take_b = test.branch[2] ? all : none;
    const cv::v_uint16x8 s_factor = cv::v_setall_u16(static_cast<ushort>(std::max(test.s_lo - 1, 0)));
    const cv::v_uint16x8 k255 = cv::v_setall_u16(255);
    alignas(16) uchar maybe[16];
    for (; x + 16 <= cols; x += 16) {
        cv::v_uint8x16 b, g, r;
        cv::v_load_deinterleave(bgr + 3 * x, b, g, r);
        const cv::v_uint8x16 v = cv::v_max(cv::v_max(b, g), r);
        const cv::v_uint8x16 branch_ok = (take_r & (r == v)) | (take_g & (g == v)) | (take_b & (b == v));
        cv::v_uint8x16 cand = (v >= v_lo) & (v <= v_hi) & branch_ok;
        if (cv::v_check_any(cand)) {
            const cv::v_uint8x16 diff = v - cv::v_min(cv::v_min(b, g), r);
            cv::v_uint16x8 v0, v1, d0, d1;
            cv::v_expand(v, v0, v1);
            cv::v_expand(diff, d0, d1);
            cand &= cv::v_pack(cv::v_mul_wrap(d0, k255) >= cv::v_mul_wrap(v0, s_factor),
                               cv::v_mul_wrap(d1, k255) >= cv::v_mul_wrap(v1, s_factor));
        }
        if (!cv::v_check_any(cand)) {
            cv::v_store(out + x, none);
            continue;
        }
        cv::v_store_aligned(maybe, cand);
        for (int k = 0; k < 16; ++k) {
            const uchar* p = bgr + 3 * (x + k);
            out[x + k] = maybe[k] && test.takes(p[0], p[1], p[2]) ? 255 : 0;
        }
    }
#endif
    for (; x < cols; ++x) {
        const uchar* p = bgr + 3 * x;
        out[x] = test.takes(p[0], p[1], p[2]) ? 255 : 0;
    }
}

}  // namespace

cv::Mat hsv_mask(const cv::Mat& image_bgr, const HsvRange& rng) {
    if (image_bgr.type() != CV_8UC3) {
        cv::Mat hsv;
        cv::cvtColor(image_bgr, hsv, cv::COLOR_BGR2HSV);
        return hsv_range_mask(hsv, rng);
    }
    cv::Mat mask = cv::Mat::zeros(image_bgr.size(), CV_8UC1);
    const RangeTest test(rng);
    if (test.empty()) return mask;
    for (int y = 0; y < image_bgr.rows; ++y) {
        mask_row(image_bgr.ptr<uchar>(y), mask.ptr<uchar>(y), image_bgr.cols, test);
    }
    return mask;
}

void clear_rects(cv::Mat& mask, std::span<const cv::Rect> rects) {
    for (const cv::Rect& r : rects) {
        cv::Mat part = vision::crop(mask, r);
        if (!part.empty()) part.setTo(0);
    }
}

cv::Mat apply_exclusions(const cv::Mat& mask, std::span<const cv::Rect> rects) {
    cv::Mat out = mask.clone();
    clear_rects(out, rects);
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
    cv::Rect work = vision::clip_rect(mask.size(), set_box.x - margin, set_box.y - margin, set_box.width + 2 * margin,
                                      set_box.height + 2 * margin);
    work =
        vision::clip_rect(mask.size(), work.x & ~1, work.y & ~1, work.width + (work.x & 1), work.height + (work.y & 1));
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
