// The glyph classifier: text masks and splitting, and each part compared with
// the character templates.
#include "vision/glyph_classifier.hpp"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "base/errors.hpp"
#include "core/resources.hpp"
#include "vision/imageio.hpp"

namespace zelto::vision {

namespace {

cv::Mat hsv_of(const cv::Mat& bgr) {
    cv::Mat hsv;
    cv::cvtColor(bgr, hsv, cv::COLOR_BGR2HSV);
    return hsv;
}

// Zero-mean copy of a float image and its norm; a flat image has norm 0.
struct Centred {
    cv::Mat data;
    double norm = 0.0;
};

// Expects one channel, as only the first mean is subtracted. Pixels 0, 0, 10, 10 become -5, -5, 5,
// 5 with norm 10.
Centred centred(const cv::Mat& f) {
    Centred c;
    const double mean = cv::mean(f)[0];
    f.convertTo(c.data, CV_32F, 1.0, -mean);
    c.norm = std::sqrt(c.data.dot(c.data));
    return c;
}

// Pearson correlation of two same-size images; 0 when either is flat.
double correlation(const Centred& a, const Centred& b) {
    // Keeps a blank or even part from dividing by zero.
    if (a.norm < 1e-6 || b.norm < 1e-6) return 0.0;
    // Lies between -1 and 1. Removing the mean and dividing by the norms cancels an even change of
    // brightness or contrast.
    return a.data.dot(b.data) / (a.norm * b.norm);
}

// Column-wise ink counts of a mask.
std::vector<int> column_ink(const cv::Mat& mask) {
    std::vector<int> ink(static_cast<std::size_t>(mask.cols), 0);
    for (int r = 0; r < mask.rows; ++r) {
        const auto* p = mask.ptr<std::uint8_t>(r);
        for (int c = 0; c < mask.cols; ++c) ink[c] += p[c] != 0;
    }
    return ink;
}

// Each run of inked columns becomes a part with its start column. A run wider than one glyph but
// within the pair width is taken as two touching glyphs and cut at its thinnest column.
PartList split(const cv::Mat& mask, std::optional<int> max_glyph_w, std::optional<int> max_pair_w) {
    PartList out;
    if (mask.empty()) return out;
    const std::vector<int> ink = column_ink(mask);
    const int gw = max_glyph_w.value_or(0), pw = max_pair_w.value_or(0);
    // A cut needs room for a piece on each side.
    const bool cutting = gw >= 2 && pw != 0;
    int start = -1;
    // The extra step closes a run that reaches the right edge.
    for (int x = 0; x <= mask.cols; ++x) {
        const bool inked = x < mask.cols && ink[x] > 0;
        if (inked && start < 0) start = x;
        if (inked || start < 0) continue;
        const int width = x - start;
        const cv::Mat part = mask.colRange(start, x);
        if (cutting && gw < width && width <= pw) {
            const int third = width / 3;
            int cut = third;
            // Only the middle is searched: a run of 15 may be cut at 5 to 9, leaving at least 5
            // columns left and 6 right. On equal ink the leftmost column wins.
            for (int j = third; j <= width - third - 1; ++j)
                if (ink[start + j] < ink[start + cut]) cut = j;
            out.push_back({start, trim_rows(part.colRange(0, cut))});
            // The cut column itself belongs to the right piece, whose start is still counted in
            // columns of the whole mask.
            out.push_back({start + cut, trim_rows(part.colRange(cut, width))});
        } else {
            out.push_back({start, trim_rows(part)});
        }
        start = -1;
    }
    return out;
}

}  // namespace

// A colon cannot stand in a Windows file name, hence the words. An entry added here needs its
// mirror in char_to_file().
const std::map<std::string, std::string, std::less<>>& file_to_char() {
    static const std::map<std::string, std::string, std::less<>> m = {{"hash", "#"}, {"colon", ":"}};
    return m;
}

const std::map<std::string, std::string, std::less<>>& char_to_file() {
    static const std::map<std::string, std::string, std::less<>> m = {{"#", "hash"}, {":", "colon"}};
    return m;
}

// ---- Masks and splitting -------------------------------------------------------

cv::Mat& keep_band(cv::Mat& mask, std::optional<int> text_h) {
    // Keeps the text_h neighbouring rows with the most ink and blanks the others in the caller's
    // mask. Without a positive height, or when the mask is no taller, nothing changes.
    const int th = text_h.value_or(0);
    if (th <= 0 || mask.rows <= th) return mask;
    std::vector<int> ink(static_cast<std::size_t>(mask.rows));
    for (int r = 0; r < mask.rows; ++r) ink[r] = cv::countNonZero(mask.row(r));
    int window = 0;
    for (int r = 0; r < th; ++r) window += ink[r];
    int best = window, top = 0;
    for (int i = 1; i + th <= mask.rows; ++i) {
        // Slides by one row, adding the one that enters and dropping the one that leaves. Row inks
        // 1, 5, 6, 0, 2 with height 2 give 6, 11, 6, 2, so rows 1 and 2 stay.
        window += ink[i + th - 1] - ink[i - 1];
        // Strictly greater, so the topmost of equal bands is kept.
        if (window > best) best = window, top = i;
    }
    // Rows are zeroed, not cut off, so the mask keeps the size of its region.
    if (top > 0) mask.rowRange(0, top).setTo(0);
    if (top + th < mask.rows) mask.rowRange(top + th, mask.rows).setTo(0);
    return mask;
}

cv::Mat text_mask(const cv::Mat& roi_bgr, int v_min, int s_max, std::optional<int> text_h) {
    if (roi_bgr.empty()) return cv::Mat();
    cv::Mat mask;
    // Both bounds are inclusive. Hue is left open, as 8-bit OpenCV hue ends at 179.
    cv::inRange(hsv_of(roi_bgr), cv::Scalar(0, 0, v_min), cv::Scalar(255, s_max, 255), mask);
    return keep_band(mask, text_h);
}

cv::Mat dark_text_mask(const cv::Mat& roi_bgr, int v_max, int s_max, std::optional<int> text_h) {
    if (roi_bgr.empty()) return cv::Mat();
    cv::Mat mask;
    // The mirror of text_mask(): V is bounded from above, so dark pixels become the text.
    cv::inRange(hsv_of(roi_bgr), cv::Scalar(0, 0, 0), cv::Scalar(255, s_max, v_max), mask);
    return keep_band(mask, text_h);
}

// Drops blank rows above and below but keeps gaps between inked rows, which is_colon() depends on.
// The result is a view of the part, or an empty Mat when there is no ink.
cv::Mat trim_rows(const cv::Mat& part) {
    int first = -1, last = -1;
    for (int r = 0; r < part.rows; ++r)
        if (cv::countNonZero(part.row(r)) > 0) {
            if (first < 0) first = r;
            last = r;
        }
    if (first < 0) return cv::Mat();
    return part.rowRange(first, last + 1);
}

PartList split_glyphs_at(const cv::Mat& mask, std::optional<int> max_glyph_w, std::optional<int> max_pair_w,
                         int speck_max_h) {
    PartList out;
    // Heights are compared after trimming, and the two halves of a cut pair are tested separately.
    for (auto& p : split(mask, max_glyph_w, max_pair_w))
        if (p.part.rows > speck_max_h) out.push_back(std::move(p));
    return out;
}

std::vector<cv::Mat> split_glyphs(const cv::Mat& mask, std::optional<int> max_glyph_w, std::optional<int> max_pair_w,
                                  int speck_max_h) {
    std::vector<cv::Mat> out;
    for (auto& p : split_glyphs_at(mask, max_glyph_w, max_pair_w, speck_max_h)) out.push_back(std::move(p.part));
    return out;
}

// ---- Classification --------------------------------------------------------------

cv::Mat normalize(const cv::Mat& glyph, int w, int h) {
    // Width and height are scaled independently, so the proportions of the glyph are not kept.
    cv::Mat sized;
    if (glyph.cols == w && glyph.rows == h)
        sized = glyph;
    else
        cv::resize(glyph, sized, cv::Size(w, h), 0, 0, cv::INTER_AREA);
    cv::Mat out;
    sized.convertTo(out, CV_32F);
    return out;
}

double similarity(const cv::Mat& a, const cv::Mat& b) {
    // The second image may be smaller but not larger than the first in either direction.
    if (a.empty() || b.empty() || b.cols > a.cols || b.rows > a.rows) return 0.0;
    cv::Mat fa, fb;
    a.convertTo(fa, CV_32F);
    b.convertTo(fb, CV_32F);
    if (a.size() == b.size()) return correlation(centred(fa), centred(fb));
    const Centred cb = centred(fb);
    // Only the top left corner of the larger image is compared; there is no search for the best
    // position.
    const Centred ca = centred(fa(cv::Rect(0, 0, b.cols, b.rows)));
    return correlation(ca, cb);
}

// ---- The classifier ----------------------------------------------------------------

GlyphClassifier::Settings GlyphClassifier::Settings::from_config(const core::Section& c) {
    Settings s;
    s.v_min = c.integer("text_v_min");
    s.s_max = c.integer("text_s_max");
    s.glyph_w = c.integer("glyph_w");
    s.glyph_h = c.integer("glyph_h");
    s.max_glyph_w = c.integer("max_glyph_w");
    s.max_pair_w = c.integer("max_pair_w");
    s.min_score = c.real("min_score");
    s.min_margin = c.real("min_margin");
    s.text_h = c.integer("text_h");
    s.speck_max_h = c.integer("speck_max_h");
    s.colon_max_w = c.integer("colon_max_w");
    s.digit_max_w = c.integer("digit_max_w");
    return s;
}

GlyphClassifier::GlyphClassifier(std::map<std::string, cv::Mat> glyphs, Settings settings)
    : glyphs_(std::move(glyphs)), s_(settings) {
    // classify() is sure only with a runner-up to compare against, so a single template could
    // never give a sure answer.
    if (glyphs_.size() < 2) throw NotFoundError("Karakter sablonu yok/eksik (templates/glyphs/)");
    for (auto& [ch, img] : glyphs_) {
        // The correlation multiplies pixel by pixel, so the templates must have the size that
        // classify() brings parts to.
        if (img.cols != s_.glyph_w || img.rows != s_.glyph_h || img.channels() != 1)
            throw InvalidValueError("Karakter sablonu '" + ch + "' " + std::to_string(s_.glyph_w) + "x" +
                                    std::to_string(s_.glyph_h) + " olmali");
        if (img.type() != CV_32F) img.convertTo(img, CV_32F);
        // Centred once here, so that classify() has only the part left to centre.
        Centred c = centred(img);
        prepared_.push_back({ch, std::move(c.data), c.norm});
    }
}

std::map<std::string, cv::Mat> load_glyphs(const std::filesystem::path& folder, int w, int h) {
    std::map<std::string, cv::Mat> glyphs;
    for (const auto& file : core::resources::glob(folder, "*.png")) {
        const std::string stem = file.stem().string();
        const auto it = file_to_char().find(stem);
        // "hash.png" is stored as "#" and "7.png" as "7". When two files give the same key, the
        // later one replaces the earlier.
        glyphs[it == file_to_char().end() ? stem : it->second] =
            normalize(read_image(file, cv::IMREAD_GRAYSCALE), w, h);
    }
    return glyphs;
}

PartList GlyphClassifier::parts_at(const cv::Mat& roi_bgr) const {
    return parts_of_mask(text_mask(roi_bgr, s_.v_min, s_.s_max, s_.text_h));
}

PartList GlyphClassifier::parts_of_mask(const cv::Mat& mask) const {
    return split_glyphs_at(mask, s_.max_glyph_w, s_.max_pair_w, s_.speck_max_h);
}

std::vector<Glyph> GlyphClassifier::read_glyphs(const cv::Mat& roi_bgr) const {
    std::vector<Glyph> out;
    // Unsure parts stay in the list as "?", so the result lines up with parts_at().
    for (const auto& p : parts_at(roi_bgr)) out.push_back(classify(p.part));
    return out;
}

// Scores the part against the templates, limited to those in `allowed` when given, and names a
// character only if the best score is high enough and clear of the second.
Glyph GlyphClassifier::classify(const cv::Mat& part, std::optional<std::string_view> allowed) const {
    // Anything wider than one glyph is refused, as squeezing it to template size would distort it.
    if (part.empty() || part.cols > s_.max_glyph_w) return {"?", 0.0, false};
    const Centred a = centred(normalize(part, s_.glyph_w, s_.glyph_h));
    std::vector<std::pair<double, std::string>> ranked;
    for (const auto& t : prepared_) {
        if (allowed && allowed->find(t.ch) == std::string_view::npos) continue;
        ranked.emplace_back(correlation(a, Centred{t.data, t.norm}), t.ch);
    }
    if (ranked.empty()) return {"?", 0.0, false};
    std::sort(ranked.begin(), ranked.end(), [](const auto& l, const auto& r) { return l > r; });
    const double best = ranked[0].first;
    // One candidate alone has nothing to lead: never sure.
    const bool sure = ranked.size() >= 2 && best >= s_.min_score && best - ranked[1].first >= s_.min_margin;
    // An unsure answer still carries the best score.
    return sure ? Glyph{ranked[0].second, best, true} : Glyph{"?", best, false};
}

// Reads a digit that may have something joined to its right side. If the whole part is unsure and
// too wide, narrower left slices are tried; the second value is the number of columns used.
std::pair<Glyph, int> GlyphClassifier::digit(const cv::Mat& part) const {
    const Glyph g = classify(part, DIGITS);
    if (g.sure || part.cols <= s_.digit_max_w) return {g, part.cols};
    const int th = s_.text_h.value_or(0);
    // A slice may be one row shorter than the text height; without that height, the part's own is
    // used.
    const int min_h = (th > 0 ? th : part.rows) - 1;
    // With digit_max_w 10 and colon_max_w 4, a part 13 wide is tried at widths 10 down to 5. The
    // first sure slice wins, so a wider one beats a narrower one with a better score.
    for (int w = std::min(s_.digit_max_w, part.cols); w >= s_.colon_max_w + 1 && w >= 1; --w) {
        const cv::Mat crop = trim_rows(part.colRange(0, w));
        if (crop.empty() || crop.rows < min_h) continue;
        const Glyph c = classify(crop, DIGITS);
        if (c.sure) return {c, w};
    }
    return {g, part.cols};
}

bool GlyphClassifier::is_thin(const cv::Mat& part) const { return part.cols <= s_.colon_max_w; }

// A thin part is a colon when a blank row lies between its inked rows. Ink in rows 2, 3, 8 and 9
// counts 4 over a span of 8, while a solid stroke has equal numbers.
bool GlyphClassifier::is_colon(const cv::Mat& part) const {
    if (!is_thin(part)) return false;
    int count = 0, first = -1, last = -1;
    for (int r = 0; r < part.rows; ++r)
        if (cv::countNonZero(part.row(r)) > 0) {
            ++count;
            if (first < 0) first = r;
            last = r;
        }
    return count > 0 && count < last - first + 1;
}

}  // namespace zelto::vision
