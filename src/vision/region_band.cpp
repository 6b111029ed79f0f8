// The other-region band.
#include "vision/region_band.hpp"

#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "vision/reading.hpp"

namespace zelto::vision {

// Reads the whole section into the public fields, replacing the defaults of the header. Nothing is
// checked against a frame size here; measure does that for each frame.
RegionBand::RegionBand(const core::Section& c) {
    rows_in = c.int_pair("rows_in");
    // Each entry is a first row and an end row: [[300, 340], [500, 540]] makes two stripes 40 rows
    // high. An empty list is accepted here, but measure then gives nothing.
    rows_out = c.convert("rows_out", [](const core::Json& v) {
        if (!v.is_array()) throw InvalidValueError("bir liste olmali: " + v.dump());
        std::vector<std::pair<int, int>> pairs;
        for (const auto& p : v) {
            const auto two = core::int_list(p, 2);
            pairs.emplace_back(two[0], two[1]);
        }
        return pairs;
    });
    cols = c.int_pair("cols");
    text_roi = reading::to_cv(c.rect("text_roi"));
    max_ratio = c.real("max_ratio");
    min_white = c.real("min_white");
    max_textless = c.real("max_textless");
    max_sides = c.real("max_sides");
    side_w = c.integer("side_w");
    text_v_min = c.integer("text_v_min");
    text_s_max = c.integer("text_s_max");
}

RegionBand RegionBand::from_config(const core::Config& cfg) {
    return RegionBand(core::Section(cfg, "vision.region_band"));
}

std::optional<RegionBand::Measure> RegionBand::measure(const cv::Mat& frame) const {
    const cv::Mat bgr = reading::as_bgr(frame);
    if (bgr.empty()) return std::nullopt;
    const cv::Rect whole(0, 0, bgr.cols, bgr.rows);
    const auto [r0, r1] = rows_in;
    const auto [x0, x1] = cols;
    // The second number of a pair is exclusive: rows 400 to 480 make a band 80 rows high whose
    // last row is 479.
    const cv::Rect band(x0, r0, x1 - x0, r1 - r0);
    // Every region must lie inside the frame: a frame of another size is not
    // the screen these limits describe.
    if (band.width <= 0 || band.height <= 0 || (band & whole) != band) return std::nullopt;
    if (text_roi.width <= 0 || text_roi.height <= 0 || (text_roi & whole) != text_roi) return std::nullopt;
    if (side_w <= 0 || side_w > band.width) return std::nullopt;
    std::vector<cv::Rect> stripes;
    for (const auto& [a, b] : rows_out) {
        const cv::Rect s(x0, a, x1 - x0, b - a);
        if (s.width <= 0 || s.height <= 0 || (s & whole) != s) return std::nullopt;
        stripes.push_back(s);
    }
    if (stripes.empty()) return std::nullopt;

    // Only the band, the stripes and the letter box are converted, each once.
    const auto hsv_of = [&](const cv::Rect& r) {
        cv::Mat hsv;
        cv::cvtColor(bgr(r), hsv, cv::COLOR_BGR2HSV);
        return hsv;
    };
    const auto letters_of = [&](const cv::Mat& hsv) {
        cv::Mat m;
        // inRange includes its bounds, so the +1 and -1 make both limits strict: with 215 and 50 a
        // letter pixel has a value of at least 216 and a saturation of at most 49. Hue does not
        // count.
        cv::inRange(hsv, cv::Scalar(0, 0, text_v_min + 1), cv::Scalar(255, text_s_max - 1, 255), m);
        return m;
    };
    const cv::Mat band_hsv = hsv_of(band);
    cv::Mat band_v;
    cv::extractChannel(band_hsv, band_v, 2);

    std::vector<cv::Mat> stripes_v;
    for (const auto& r : stripes) {
        cv::Mat v;
        cv::extractChannel(hsv_of(r), v, 2);
        stripes_v.push_back(v);
    }
    // Mean brightness of the band over that of the stripes, between frame columns a and b; x0 is
    // taken off because the cut images start there. The stripes are pooled by pixel, so a taller
    // one weighs more. A band of 60 between stripes of 100 gives 0.6, and the floor of 1 keeps
    // black stripes from dividing by zero.
    const auto ratio = [&](int a, int b, const cv::Mat& mask) {
        const cv::Mat inside = band_v.colRange(a - x0, b - x0);
        // A mask without a set pixel would give a mean of 0 and pass for a very dark band, so the
        // plain mean is taken instead.
        const bool masked = !mask.empty() && cv::countNonZero(mask) > 0;
        const double in = masked ? cv::mean(inside, mask)[0] : cv::mean(inside)[0];
        double sum = 0.0, n = 0.0;
        for (const auto& v : stripes_v) {
            const cv::Mat part = v.colRange(a - x0, b - x0);
            sum += cv::sum(part)[0];
            n += static_cast<double>(part.total());
        }
        return in / std::max(n > 0 ? sum / n : 0.0, 1.0);
    };

    Measure m;
    const cv::Mat letters = letters_of(band_hsv);
    m.full = ratio(x0, x1, cv::Mat());
    cv::Mat textless_mask;
    cv::bitwise_not(letters, textless_mask);
    m.textless = ratio(x0, x1, textless_mask);
    const cv::Mat none;
    // Taking the brighter end means that both ends have to be dark for the banner to pass.
    m.sides = std::max(ratio(x0, x0 + side_w, none), ratio(x1 - side_w, x1, none));
    const cv::Mat box_letters = letters_of(hsv_of(text_roi));
    m.white = double(cv::countNonZero(box_letters)) / double(text_roi.area());
    return m;
}

// Lettering is required first. A band that is not dark enough as a whole may still pass when its
// letters are what brightens it: with the default limits, white 0.06, full 0.80, textless 0.65 and
// sides 0.70 give true.
bool RegionBand::judge(const Measure& m) const {
    if (m.white <= min_white) return false;
    if (m.full < max_ratio) return true;
    return m.textless < max_textless && m.sides < max_sides;
}

bool RegionBand::visible(const cv::Mat& frame) const {
    const auto m = measure(frame);
    return m && judge(*m);
}

}  // namespace zelto::vision
