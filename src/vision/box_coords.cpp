// The info-box coordinates of both layouts.
#include "vision/box_coords.hpp"

#include <algorithm>
#include <cmath>
#include <regex>

#include <opencv2/imgproc.hpp>

#include "base/errors.hpp"
#include "core/resources.hpp"
#include "vision/crop.hpp"
#include "vision/reading.hpp"

namespace zelto::vision {

namespace {

// Compiled once, on first use. The limit of four digits also keeps the later stoi calls well
// within int.
const std::regex& box_pattern() {
    static const std::regex re("X:(\\d{1,4})Y:(\\d{1,4})");
    return re;
}

// Rows of a mask that hold ink within columns [s, e): first and last, or -1.
std::pair<int, int> ink_rows(const cv::Mat& mask, int s, int e) {
    int first = -1, last = -1;
    const cv::Mat cols = mask.colRange(s, e);
    for (int r = 0; r < cols.rows; ++r)
        if (cv::countNonZero(cols.row(r)) > 0) {
            if (first < 0) first = r;
            last = r;
        }
    return {first, last};
}

// In the default rounding mode ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int round_half_even(double v) { return static_cast<int>(std::nearbyint(v)); }

}  // namespace

// ---- The normal layout ----------------------------------------------------------------

BoxText::Settings BoxText::Settings::from_config(const core::Section& c) {
    Settings s;
    s.text = {c.integer("box_text_v_max"), c.integer("box_text_s_max")};
    const auto box = c.integers("box_roi", 4);
    // The order is x offset, y offset, width, height, with the offsets counted from the anchor's
    // top right corner.
    s.roi = std::array<int, 4>{box[0], box[1], box[2], box[3]};
    return s;
}

MapReading BoxText::read_box_coords(const FittedFrame& fitted, const Match& anchor,
                                    const GlyphClassifier& glyphs) const {
    if (!s_.roi || fitted.source().empty()) return std::nullopt;
    // Anchors are in pixels of the frame as it came.
    const double k = double(fitted.size().width) / fitted.source().cols;
    const auto [dx, dy, w, h] = *s_.roi;
    // The right edge is scaled as a sum and rounded once. With a source 1280 wide fitted to 1920,
    // k is 1.5, so an anchor at x 100 with width 21 ends at 181.5, rounded to 182. dx is added
    // unscaled, as it is already in fitted pixels.
    const int x0 = round_half_even((anchor.x + anchor.w) * k) + dx;
    // Clamping moves the region down without shortening it, since the height stays h.
    const int y0 = std::max(0, round_half_even(anchor.y * k) + dy);
    if (w <= 0 || h <= 0) return std::nullopt;
    const auto [roi, pixels] = fitted.region(cv::Rect(x0, y0, w, h));
    if (roi.empty()) return std::nullopt;
    const cv::Mat mask = dark_text_mask(pixels, s_.text.first, s_.text.second, glyphs.settings().text_h);
    const auto parsed = parse_xy(glyphs, glyphs.parts_of_mask(mask));
    if (!parsed) return std::nullopt;
    return MapPos{parsed->x, parsed->y};
}

// ---- The small layout -----------------------------------------------------------------

BoxReader::Settings BoxReader::Settings::from_config(const core::Section& c) {
    Settings s;
    s.size = reading::to_cv(c.size("size"));
    s.pad = c.int_pair("pad");
    s.dark_min = c.integer("dark_min");
    s.width = c.integer("width");
    s.max_h = c.integer("max_h");
    s.colon_w = c.integer("colon_w");
    s.gap_end = c.integer("gap_end");
    s.colon_max_h = c.integer("colon_max_h");
    s.frag_gap = c.integer("frag_gap");
    s.baseline_tol = c.integer("baseline_tol");
    s.min_score = c.real("min_score");
    s.min_margin = c.real("min_margin");
    return s;
}

// The size is checked before the templates are compared with it. Templates end up as 32-bit
// floats, the type glyphs produces, so that rank compares images of equal size and type.
BoxReader::BoxReader(std::map<std::string, cv::Mat> templates, Settings settings)
    : tpl_(std::move(templates)), s_(settings) {
    if (s_.size.width <= 0 || s_.size.height <= 0) throw InvalidValueError("Kutu karakter boyutu gecersiz");
    for (auto& [ch, img] : tpl_) {
        if (img.size() != s_.size || img.channels() != 1)
            throw InvalidValueError("Kutu sablonu '" + ch + "' " + std::to_string(s_.size.width) + "x" +
                                    std::to_string(s_.size.height) + " olmali");
        if (img.type() != CV_32F) img.convertTo(img, CV_32F);
    }
}

std::optional<BoxReader> BoxReader::from_config(const core::Config& cfg) {
    const auto folder = cfg.path("vision.box720.dir");
    const Settings s = Settings::from_config(core::Section(cfg, "vision.box720"));
    std::map<std::string, cv::Mat> tpl;
    for (const auto& file : core::resources::glob(folder, "*.png")) {
        const std::string name = file.stem().string();
        if (std::string_view(CHARS).find(name) == std::string_view::npos) continue;
        // The start-up reports the missing reader.
        const auto f = reading::load_sized_template(file, s.size, "Kutu sablonu");
        if (!f) return std::nullopt;
        tpl[name] = *f;
    }
    // The count catches a surplus entry, such as a stem of several characters that happens to
    // occur inside CHARS. The loop then makes sure each character has its own template, so a
    // reader is never built from a partial set.
    if (tpl.size() != CHARS.size()) return std::nullopt;
    for (char ch : CHARS)
        if (!tpl.contains(std::string(1, ch))) return std::nullopt;
    return BoxReader(std::move(tpl), s);
}

cv::Mat BoxReader::darkness(const cv::Mat& roi_bgr) {
    if (roi_bgr.empty()) return cv::Mat();
    cv::Mat hsv;
    cv::cvtColor(roi_bgr, hsv, cv::COLOR_BGR2HSV);
    cv::Mat ch[3];
    cv::split(hsv, ch);
    cv::Mat v, s, out;
    // Signed 16-bit values let the difference go below zero until the last conversion clips it.
    // Dark grey with V 40 and S 30 gives 185, while a bright colour with V 200 and S 120 gives -65
    // and ends as 0.
    ch[2].convertTo(v, CV_16S);
    ch[1].convertTo(s, CV_16S);
    cv::Mat d = 255 - v - s;
    d.convertTo(out, CV_8U);  // saturates to 0..255
    return out;
}

// Cuts the strip right of the anchor into runs of inked columns, keeps those that look like one
// line of text, joins broken strokes and returns colons and scaled character images from left to
// right. An empty list means that no text was found.
std::vector<BoxReader::Glyph> BoxReader::glyphs(const cv::Mat& frame, const Match& anchor) const {
    std::vector<Glyph> out;
    const cv::Mat bgr = reading::as_bgr(frame);
    if (bgr.empty()) return out;
    const int x0 = anchor.x + anchor.w + 2;
    const int y0 = std::max(0, anchor.y + s_.pad.first);
    const int y1 = anchor.y + anchor.h + s_.pad.second;
    if (y1 <= y0) return out;
    const cv::Rect roi = vision::clip_rect(bgr.size(), x0, y0, s_.width, y1 - y0);
    if (roi.empty()) return out;
    const cv::Mat dark = darkness(bgr(roi));
    const cv::Mat mask = dark > s_.dark_min;

    std::vector<int> ink(static_cast<std::size_t>(mask.cols), 0);
    for (int r = 0; r < mask.rows; ++r) {
        const auto* p = mask.ptr<std::uint8_t>(r);
        for (int c = 0; c < mask.cols; ++c) ink[c] += p[c] != 0;
    }
    std::vector<std::pair<int, int>> segs;
    int start = -1;
    // Runs one step past the last column, so that a run touching the right edge is closed too.
    // Segments are half open: s is inked, e is not.
    for (int x = 0; x <= mask.cols; ++x) {
        const bool marked = x < mask.cols && ink[x] > 0;
        if (marked && start < 0) start = x;
        if (!marked && start >= 0) segs.emplace_back(start, x), start = -1;
    }

    struct TextSeg {
        int s, e, h, bottom;
    };
    std::vector<TextSeg> text_segs;
    std::optional<int> last_end;
    for (const auto& [s, e] : segs) {
        const auto [first, last] = ink_rows(mask, s, e);
        const int h = last - first + 1;
        // Measured from the last piece that was kept, so a skipped speck does not bridge the gap.
        // Before the first kept piece there is no limit.
        if (last_end && s - *last_end > s_.gap_end) break;
        if (h > s_.max_h) {
            // A piece that is too tall is passed over before the text starts, but ends the line
            // once text has been found.
            if (!text_segs.empty()) break;
            continue;
        }
        // Drops specks. The height runs from the first to the last inked row, so two dots above
        // each other count with the space between them and can pass.
        if (h < 5 && e - s <= 2) continue;
        // From the fourth piece on, the bottom must stay near the median of those kept. Bottoms
        // 20, 20, 21 and 22 give 20.5, cut to 20; with a tolerance of 2, a piece ending at row 23
        // stops the line.
        if (text_segs.size() >= 3) {
            std::vector<int> bottoms;
            for (const auto& t : text_segs) bottoms.push_back(t.bottom);
            std::sort(bottoms.begin(), bottoms.end());
            const std::size_t n = bottoms.size();
            const double median = n % 2 ? bottoms[n / 2] : (bottoms[n / 2 - 1] + bottoms[n / 2]) / 2.0;
            if (std::abs(last - static_cast<int>(median)) > s_.baseline_tol) break;
        }
        text_segs.push_back({s, e, h, last});
        last_end = e;
    }

    struct Merged {
        int s, e, h;
        bool thin_tall;
    };
    std::vector<Merged> merged;
    for (const auto& t : text_segs) {
        const bool thin_tall = t.e - t.s <= s_.colon_w && t.h > s_.colon_max_h;
        // Two narrow tall strokes close together are taken as halves of one character. With
        // colon_w 3 and frag_gap 2, tall pieces [10,12) and [14,16) become [10,16). The flag is
        // then cleared so that a third stroke is not joined as well.
        if (!merged.empty() && thin_tall && merged.back().thin_tall && t.s - merged.back().e <= s_.frag_gap) {
            merged.back().e = t.e;
            merged.back().thin_tall = false;
        } else {
            merged.push_back({t.s, t.e, t.h, thin_tall});
        }
    }

    for (const auto& m : merged) {
        // Only narrow pieces that are not tall count as a colon; a lone tall stroke goes on to
        // template matching.
        if (m.e - m.s <= s_.colon_w && !m.thin_tall) {
            out.push_back({true, cv::Mat()});
            continue;
        }
        // The rows are measured again because joined halves can differ in height. The crop comes
        // from the darkness image, not the mask, which keeps the grey levels for matching.
        const auto [first, last] = ink_rows(mask, m.s, m.e);
        cv::Mat f, sized;
        dark(cv::Range(first, last + 1), cv::Range(m.s, m.e)).convertTo(f, CV_32F);
        cv::resize(f, sized, s_.size, 0, 0, cv::INTER_AREA);
        out.push_back({false, sized});
    }
    return out;
}

std::vector<std::pair<double, std::string>> BoxReader::rank(const cv::Mat& g) const {
    std::vector<std::pair<double, std::string>> out;
    for (const auto& [ch, t] : tpl_) out.emplace_back(reading::ccoeff(g, t), ch);
    // Best score first; equal scores are ordered by character, so the result does not vary between
    // runs.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a > b; });
    return out;
}

std::optional<std::string> BoxReader::text(const cv::Mat& frame, const Match& anchor) const {
    std::string out;
    for (const auto& g : glyphs(frame, anchor)) {
        if (g.colon) {
            out += ':';
            continue;
        }
        const auto r = rank(g.image);
        // One doubtful character discards the whole text, since a dropped digit would still look
        // like a valid coordinate. With min_margin 0.05, scores of 0.90 and 0.86 are too close and
        // give nothing.
        if (r.size() < 2 || r[0].first < s_.min_score || r[0].first - r[1].first < s_.min_margin) return std::nullopt;
        out += r[0].second;
    }
    return out;
}

MapReading BoxReader::read(const cv::Mat& frame, const Match& anchor) const {
    // An uncertain text and an empty one both become "", which the pattern refuses.
    const std::string t = text(frame, anchor).value_or("");
    std::smatch m;
    if (!std::regex_match(t, m, box_pattern())) return std::nullopt;
    const std::string gx = m[1].str(), gy = m[2].str();
    // A leading zero as in "012" is refused, while a single "0" is a valid coordinate.
    if ((gx.size() > 1 && gx[0] == '0') || (gy.size() > 1 && gy[0] == '0')) return std::nullopt;
    const int x = std::stoi(gx), y = std::stoi(gy);
    // A value off the map is a misreading, never a position.
    if (x > MAP_MAX || y > MAP_MAX) return std::nullopt;
    return MapPos{x, y};
}

}  // namespace zelto::vision
