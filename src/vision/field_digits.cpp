// The teleport field reader.
#include "vision/field_digits.hpp"

#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "base/errors.hpp"
#include "core/resources.hpp"
#include "vision/crop.hpp"
#include "vision/reading.hpp"

namespace zelto::vision {

// Both the templates and the settings are checked here, so rank() can rely on single-channel float
// templates of exactly s_.size, the size glyphs() resizes to.
FieldReader::FieldReader(std::map<std::string, std::vector<cv::Mat>> templates, Settings settings)
    : tpl_(std::move(templates)), s_(settings) {
    if (s_.size.width <= 0 || s_.size.height <= 0) throw InvalidValueError("Rakam boyutu gecersiz");
    for (auto& [d, list] : tpl_)
        for (auto& img : list) {
            if (img.size() != s_.size || img.channels() != 1)
                throw InvalidValueError("Rakam sablonu '" + d + "' " + std::to_string(s_.size.width) + "x" +
                                        std::to_string(s_.size.height) + " olmali");
            // The element type changes, so OpenCV allocates a new buffer and pixels shared with
            // the caller's Mat headers stay as they were.
            if (img.type() != CV_32F) img.convertTo(img, CV_32F);
        }
}

// Only "right" is probed first; the other fields are overwritten, so their defaults in Settings do
// not show through here.
FieldReader::Settings FieldReader::Settings::from_config(const core::Section& c) {
    Settings s;
    s.size = reading::to_cv(c.size("size"));
    s.half = reading::to_cv(c.size("half"));
    s.white_min = c.integer("white_min");
    s.min_w = c.integer("min_w");
    s.max_len = c.integer("max_len");
    s.min_score = c.real("min_score");
    s.min_margin = c.real("min_margin");
    s.caret_min_h = c.integer("caret_min_h");
    if (c.has("right")) s.right = c.integer("right");
    return s;
}

std::optional<FieldReader> FieldReader::from_config(const core::Config& cfg) {
    using reading::load_sized_template;
    const auto folder = cfg.path("teleport.digits.dir");
    const Settings s = Settings::from_config(core::Section(cfg, "teleport.digits"));

    std::map<std::string, std::vector<cv::Mat>> tpl;
    for (const auto& file : core::resources::glob(folder, "*.png")) {
        const std::string stem = file.stem().string();
        const std::string key = stem.substr(0, stem.find('@'));
        // A substring search, so a stem such as "12" passes it too; the checks after the loop turn
        // such a set down.
        if (std::string_view(DIGITS).find(key) == std::string_view::npos) continue;
        // The teleport falls back to its brightness check.
        const auto f = load_sized_template(file, s.size, "Rakam sablonu");
        if (!f) return std::nullopt;
        tpl[key].push_back(*f);
    }
    // Ten keys and every digit among them means the keys are exactly 0 to 9. The count alone would
    // accept nine digits plus "12".
    if (tpl.size() != DIGITS.size()) return std::nullopt;
    for (char d : DIGITS)
        if (!tpl.contains(std::string(1, d))) return std::nullopt;
    return FieldReader(std::move(tpl), s);
}

// White text (V 255, S 0) gives 255, a pure colour (V 255, S 255) gives 0 and a dim grey (V 120, S
// 0) gives 120, below the default white_min.
cv::Mat FieldReader::whiteness(const cv::Mat& roi_bgr) {
    if (roi_bgr.empty()) return cv::Mat();
    cv::Mat hsv;
    cv::cvtColor(roi_bgr, hsv, cv::COLOR_BGR2HSV);
    cv::Mat ch[3];
    cv::split(hsv, ch);
    cv::Mat out;
    cv::subtract(ch[2], ch[1], out);  // saturates at 0
    return out;
}

std::vector<int> FieldReader::longest_runs(const cv::Mat& mask) {
    std::vector<int> best(static_cast<std::size_t>(mask.cols), 0), run(static_cast<std::size_t>(mask.cols), 0);
    for (int r = 0; r < mask.rows; ++r) {
        const auto* p = mask.ptr<std::uint8_t>(r);
        for (int c = 0; c < mask.cols; ++c) {
            // A zero pixel ends the run, so a column 1, 1, 0, 1 yields 2.
            run[c] = p[c] ? run[c] + 1 : 0;
            best[c] = std::max(best[c], run[c]);
        }
    }
    return best;
}

// Thresholds the whiteness of a window around the centre, wipes caret columns, then turns each run
// of inked columns into one glyph.
std::vector<cv::Mat> FieldReader::glyphs(const cv::Mat& frame, cv::Point center) const {
    std::vector<cv::Mat> out;
    const cv::Mat bgr = reading::as_bgr(frame);
    if (bgr.empty()) return out;
    // With the default half size, centre (100, 50) spans x 50 to 150 and y 31 to 69, ends
    // excluded. Near the left edge the window narrows instead of shifting.
    const int x0 = std::max(0, center.x - s_.half.width), y0 = std::max(0, center.y - s_.half.height);
    const int x1 = center.x + s_.right.value_or(s_.half.width), y1 = center.y + s_.half.height;
    // A centre far outside to the left or above would give a negative size, which clip_rect
    // answers with an exception.
    if (x1 <= x0 || y1 <= y0) return out;
    const cv::Rect roi = vision::clip_rect(bgr.size(), x0, y0, x1 - x0, y1 - y0);
    if (roi.empty()) return out;
    const cv::Mat w = whiteness(bgr(roi));
    cv::Mat m = w > s_.white_min;
    // Measured before any column is wiped. A digit stroke as long as caret_min_h would be wiped as
    // well, so that setting must stay above the tallest stroke.
    const auto runs = longest_runs(m);
    for (int c = 0; c < m.cols; ++c)
        if (runs[c] >= s_.caret_min_h) m.col(c).setTo(0);

    std::vector<int> occupied(static_cast<std::size_t>(m.cols), 0);
    for (int c = 0; c < m.cols; ++c) occupied[c] = cv::countNonZero(m.col(c)) > 0;
    int a = -1;
    // One step past the last column closes a glyph that touches the right edge. Columns 3 to 7
    // give a = 3, b = 8 and width 5, kept with min_w 4.
    for (int c = 0; c <= m.cols; ++c) {
        const bool on = c < m.cols && occupied[c];
        if (on && a < 0) a = c;
        if (on || a < 0) continue;
        const int b = c;
        if (b - a >= s_.min_w) {
            // Each column of the run has ink, so both rows are found.
            int first = -1, last = -1;
            const cv::Mat cols = m.colRange(a, b);
            for (int r = 0; r < cols.rows; ++r)
                if (cv::countNonZero(cols.row(r)) > 0) {
                    if (first < 0) first = r;
                    last = r;
                }
            cv::Mat f, sized;
            // Cut from the whiteness, not the mask, so the soft edges of the strokes take part in
            // the comparison.
            w(cv::Range(first, last + 1), cv::Range(a, b)).convertTo(f, CV_32F);
            cv::resize(f, sized, s_.size, 0, 0, cv::INTER_AREA);
            out.push_back(sized);
        }
        a = -1;
    }
    return out;
}

std::vector<std::pair<double, std::string>> FieldReader::rank(const cv::Mat& g) const {
    std::vector<std::pair<double, std::string>> out;
    for (const auto& [d, list] : tpl_) {
        // A digit with an empty template list keeps this score.
        double best = -1.0;
        for (const auto& t : list) best = std::max(best, reading::ccoeff(g, t));
        out.emplace_back(best, d);
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a > b; });
    return out;
}

std::optional<std::string> FieldReader::read(const cv::Mat& frame, cv::Point center) const {
    const auto gs = glyphs(frame, center);
    if (gs.empty() || static_cast<int>(gs.size()) > s_.max_len) return std::nullopt;
    std::string text;
    for (const auto& g : gs) {
        const auto r = rank(g);
        // The size test comes first because r[1] is read after it. With the default margin 0.08,
        // scores 0.90 and 0.85 are too close, and one such glyph discards the whole text.
        if (r.size() < 2 || r[0].first < s_.min_score || r[0].first - r[1].first < s_.min_margin) return std::nullopt;
        text += r[0].second;
    }
    return text;
}

}  // namespace zelto::vision
