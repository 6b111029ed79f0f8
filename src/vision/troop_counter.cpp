// The troop counter.
#include "vision/troop_counter.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "vision/reading.hpp"

namespace zelto::vision {

// Overwrites all eight fields, so the defaults written in the struct serve only Settings that are
// built directly.
TroopCounter::Settings TroopCounter::Settings::from_config(const core::Section& c) {
    Settings s;
    s.left = reading::to_cv(c.rect("troops_left"));
    s.right = reading::to_cv(c.rect("troops_right"));
    s.v_min = c.integer("troops_v_min");
    s.s_max = c.integer("troops_s_max");
    s.same_min = c.real("troops_same_min");
    s.diff_max = c.real("troops_diff_max");
    s.digit_h = c.integer("troops_digit_h");
    s.search_dy = c.int_pair("troops_search_dy");
    return s;
}

// Thresholds light, pale pixels in a band around both boxes, sorts the connected blobs into left
// digits, right digits and slashes, and returns the best matching pair as 0/1 float masks. Returns
// nothing when a box is unset, the band is empty, no pair fits or another digit stands beside the
// pair.
std::optional<std::pair<cv::Mat, cv::Mat>> TroopCounter::troop_digits(const FittedFrame& fitted) const {
    if (!s_.left || !s_.right) return std::nullopt;
    const cv::Rect l = *s_.left, r = *s_.right;
    const auto [lo, hi] = s_.search_dy;
    const int dh = s_.digit_h;
    // lo moves the top edge and hi the bottom one, so searching upwards takes a negative lo. A box
    // at y 100, 12 high, with lo -3 and hi 4 gives rows 97 to 115.
    const int y0 = std::max(l.y + lo, 0);
    // The band reaches one digit width past both boxes, so that a neighbouring
    // digit of a two-digit number is seen.
    const int pad = dh;
    const int bx0 = std::max(l.x - pad, 0);
    // Both sizes are measured from the clamped corner, so clamping at 0 doesn't shift the right or
    // bottom edge.
    const int bw = r.x + r.width + pad - bx0, bh = l.y + l.height + hi - y0;
    if (bw <= 0 || bh <= 0) return std::nullopt;
    const auto [band, pixels] = fitted.region(cv::Rect(bx0, y0, bw, bh));
    if (band.empty()) return std::nullopt;

    cv::Mat mask, labels, stats, centroids;
    cv::Mat hsv;
    cv::cvtColor(pixels, hsv, cv::COLOR_BGR2HSV);
    // Hue is left open; only brightness and low saturation decide.
    cv::inRange(hsv, cv::Scalar(0, 0, s_.v_min), cv::Scalar(255, s_.s_max, 255), mask);
    // 8-connectivity keeps strokes joined that touch only at a corner. Label 0 is the background,
    // hence the loop from 1.
    const int n = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);

    struct Cand {
        int y, label;
    };
    std::vector<Cand> lefts, rights;
    std::vector<int> slashes;
    // Components reaching left of the left box or right of the right box only
    // matter as neighbours.
    const int band_lx = l.x, band_rx = r.x + r.width;
    for (int i = 1; i < n; ++i) {
        const int x = stats.at<int>(i, cv::CC_STAT_LEFT), y = stats.at<int>(i, cv::CC_STAT_TOP);
        const int w = stats.at<int>(i, cv::CC_STAT_WIDTH), h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
        const double cx = band.x + x + w / 2.0;
        // Skipped blobs stay in the mask, where the neighbour check below still sees them.
        if (cx < band_lx || cx >= band_rx) continue;
        // With dh 10 a digit is 9 to 11 high, a slash 10 to 14 high and at most 5 wide. Digits are
        // tested first, so a thin "1" inside a box is not taken for a slash.
        if (std::abs(h - dh) <= 1 && l.x <= cx && cx < l.x + l.width)
            lefts.push_back({y, i});
        else if (std::abs(h - dh) <= 1 && r.x <= cx && cx < r.x + r.width)
            rights.push_back({y, i});
        else if (dh <= h && h <= dh + 4 && w <= dh / 2 && l.x + l.width / 2.0 < cx && cx < r.x + r.width / 2.0)
            slashes.push_back(y);
    }
    std::optional<std::tuple<int, int, int>> best;
    for (const auto& a : lefts)
        for (const auto& b : rights) {
            if (std::abs(a.y - b.y) > 1) continue;
            if (std::none_of(slashes.begin(), slashes.end(), [&](int ys) { return std::abs(ys - a.y) <= 2; })) continue;
            // The pair nearest the configured row wins; the labels only break ties, which keeps
            // the choice repeatable.
            const std::tuple<int, int, int> key{std::abs(band.y + a.y - l.y), a.label, b.label};
            if (!best || key < *best) best = key;
        }
    if (!best) return std::nullopt;
    const int la = std::get<1>(*best), lb = std::get<2>(*best);

    // Another digit beside the compared ones (a two-digit number) makes the shapes
    // say nothing about the numbers.
    const auto box_of = [&](int label) {
        return cv::Rect(stats.at<int>(label, cv::CC_STAT_LEFT), stats.at<int>(label, cv::CC_STAT_TOP),
                        stats.at<int>(label, cv::CC_STAT_WIDTH), stats.at<int>(label, cv::CC_STAT_HEIGHT));
    };
    const cv::Rect ba = box_of(la), bb = box_of(lb);
    // Clipping to the mask allows strips that run over its edge; fewer than 3 pixels count as
    // noise.
    const auto inked = [&](int x0, int x1, const cv::Rect& rows) {
        const cv::Rect side = cv::Rect(x0, rows.y, x1 - x0, rows.height) & cv::Rect(0, 0, mask.cols, mask.rows);
        return !side.empty() && cv::countNonZero(mask(side)) >= 3;
    };
    // Only the outer sides are checked, as the slash stands on the inner ones. For dh 10 each
    // strip is 6 columns wide.
    if (inked(ba.x - dh / 2 - 1, ba.x, ba) || inked(bb.x + bb.width, bb.x + bb.width + dh / 2 + 1, bb))
        return std::nullopt;

    const auto crop = [&](int label) {
        const cv::Rect box = box_of(label);
        // Comparing labels instead of cropping the mask leaves out pixels of other blobs that
        // reach into the box.
        cv::Mat img = (labels(box) == label);
        cv::Mat f;
        img.convertTo(f, CV_32F, 1.0 / 255.0);
        return f;
    };
    return std::make_pair(crop(la), crop(lb));
}

// Slides the right digit over the left one and returns the best correlation, or nothing when no
// digits were found.
std::optional<double> TroopCounter::troops_similarity(const FittedFrame& frame) const {
    const auto digits = troop_digits(frame);
    if (!digits) return std::nullopt;
    const auto& [a, b] = *digits;
    // The zero border lets the shapes shift by a pixel each way: two 6 x 10 digits give an 8 x 12
    // frame and 3 x 3 positions.
    cv::Mat framed = cv::Mat::zeros(std::max(a.rows, b.rows) + 2, std::max(a.cols, b.cols) + 2, CV_32F);
    a.copyTo(framed(cv::Rect(1, 1, a.cols, a.rows)));
    // A flat digit (a solid block) correlates with nothing.
    if (cv::countNonZero(b) == static_cast<int>(b.total())) return 0.0;
    cv::Mat result;
    cv::matchTemplate(framed, b, result, cv::TM_CCOEFF_NORMED);
    double best = 0.0;
    cv::minMaxLoc(result, nullptr, &best);
    return std::isfinite(best) ? best : 0.0;
}

// With the default limits 0.8 gives true, 0.5 false and 0.7 nothing. same_min is tested first, so
// it wins should the limits overlap.
std::optional<bool> TroopCounter::troops_full(const FittedFrame& frame) const {
    const auto s = troops_similarity(frame);
    if (!s) return std::nullopt;
    if (*s >= s_.same_min) return true;
    if (*s <= s_.diff_max) return false;
    return std::nullopt;
}

}  // namespace zelto::vision
