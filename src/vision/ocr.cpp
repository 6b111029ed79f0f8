// The glyph reader: set-up and profiles, text masks and splitting, glyph
// classification, the coordinate grammar, map and info-box coordinates, and the
// troop counter.
#include "vision/ocr.hpp"

#include <algorithm>
#include <cmath>
#include <regex>
#include <tuple>

#include <opencv2/imgproc.hpp>

#include "vision/crop.hpp"
#include "base/errors.hpp"
#include "core/resources.hpp"
#include "core/values.hpp"
#include "vision/box_coords.hpp"
#include "vision/imageio.hpp"
#include "vision/reading.hpp"

namespace zelto::vision {

namespace {

// Compiled once, at the first call. The search is anchored at the end only, but "X:" has to be
// followed by one to four digits and "Y:", so an empty or a five-digit number finds no match.
const std::regex& coord_pattern() {
    static const std::regex re("X:(\\d{1,4})Y:(\\d{1,4})$");
    return re;
}

using reading::as_bgr;
using reading::int_of;
using reading::ints_of;
using reading::need;
using reading::real_of;

// The four numbers are x, y, width and height, in that order.
cv::Rect rect_of(const core::Json& s, const std::string& key) {
    const auto v = ints_of(s, key, 4);
    return {v[0], v[1], v[2], v[3]};
}

std::pair<int, int> pair_of(const core::Json& s, const std::string& key) {
    const auto v = ints_of(s, key, 2);
    return {v[0], v[1]};
}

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

// With the mean taken out here, a correlation is just a dot product over two norms. That lets the
// templates be prepared once in the constructor.
Centred centred(const cv::Mat& f) {
    Centred c;
    const double mean = cv::mean(f)[0];
    f.convertTo(c.data, CV_32F, 1.0, -mean);
    c.norm = std::sqrt(c.data.dot(c.data));
    return c;
}

// Pearson correlation of two same-size images; 0 when either is flat.
double correlation(const Centred& a, const Centred& b) {
    // Without this test a flat image would divide by zero.
    if (a.norm < 1e-6 || b.norm < 1e-6) return 0.0;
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

// Walks the columns, closes a part at each empty column and cuts a run that is too wide for one
// character but fits a pair. Wider runs stay whole, and classify refuses them later. The parts are
// views into the mask, not copies, so the mask must not be changed while they are in use.
PartList split(const cv::Mat& mask, std::optional<int> max_glyph_w, std::optional<int> max_pair_w) {
    PartList out;
    if (mask.empty()) return out;
    const std::vector<int> ink = column_ink(mask);
    const int gw = max_glyph_w.value_or(0), pw = max_pair_w.value_or(0);
    // A cut needs room for a piece on each side.
    const bool cutting = gw >= 2 && pw != 0;
    int start = -1;
    // Goes one column past the end, so that a run touching the right edge is closed as well.
    for (int x = 0; x <= mask.cols; ++x) {
        const bool inked = x < mask.cols && ink[x] > 0;
        if (inked && start < 0) start = x;
        if (inked || start < 0) continue;
        const int width = x - start;
        const cv::Mat part = mask.colRange(start, x);
        if (cutting && gw < width && width <= pw) {
            // Looks for the cut in the middle third, which keeps a piece from becoming a sliver. A
            // run of 13 columns gives third = 4 and tries columns 4 to 8; of equally thin columns
            // the leftmost wins.
            const int third = width / 3;
            int cut = third;
            for (int j = third; j <= width - third - 1; ++j)
                if (ink[start + j] < ink[start + cut]) cut = j;
            out.push_back({start, trim_rows(part.colRange(0, cut))});
            // The column offset is added to x, so positions stay relative to the whole mask.
            out.push_back({start + cut, trim_rows(part.colRange(cut, width))});
        } else {
            out.push_back({start, trim_rows(part)});
        }
        start = -1;
    }
    return out;
}

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int round_half_even(double v) { return static_cast<int>(std::nearbyint(v)); }

}  // namespace

// The reverse of char_to_file; a character added to one table has to be added to the other.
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
    const int th = text_h.value_or(0);
    // A mask no taller than the band is kept whole, as there is nothing to choose.
    if (th <= 0 || mask.rows <= th) return mask;
    std::vector<int> ink(static_cast<std::size_t>(mask.rows));
    for (int r = 0; r < mask.rows; ++r) ink[r] = cv::countNonZero(mask.row(r));
    // Slides a window of th rows down the mask, adding the row that enters and taking off the one
    // that leaves. Row counts 1, 5, 4, 0 with th = 2 give sums 6, 9 and 4, so rows 1 and 2 stay
    // and the others are cleared.
    int window = 0;
    for (int r = 0; r < th; ++r) window += ink[r];
    int best = window, top = 0;
    for (int i = 1; i + th <= mask.rows; ++i) {
        window += ink[i + th - 1] - ink[i - 1];
        if (window > best) best = window, top = i;
    }
    if (top > 0) mask.rowRange(0, top).setTo(0);
    if (top + th < mask.rows) mask.rowRange(top + th, mask.rows).setTo(0);
    return mask;
}

cv::Mat text_mask(const cv::Mat& roi_bgr, int v_min, int s_max, std::optional<int> text_h) {
    if (roi_bgr.empty()) return cv::Mat();
    cv::Mat mask;
    // Both bounds are inclusive. The hue range 0 to 255 lets any hue pass, since OpenCV's 8-bit
    // hue ends at 179.
    cv::inRange(hsv_of(roi_bgr), cv::Scalar(0, 0, v_min), cv::Scalar(255, s_max, 255), mask);
    return keep_band(mask, text_h);
}

cv::Mat dark_text_mask(const cv::Mat& roi_bgr, int v_max, int s_max, std::optional<int> text_h) {
    if (roi_bgr.empty()) return cv::Mat();
    cv::Mat mask;
    // The limit on value is an upper one here, so black passes whatever its hue.
    cv::inRange(hsv_of(roi_bgr), cv::Scalar(0, 0, 0), cv::Scalar(255, s_max, v_max), mask);
    return keep_band(mask, text_h);
}

cv::Mat trim_rows(const cv::Mat& part) {
    int first = -1, last = -1;
    for (int r = 0; r < part.rows; ++r)
        if (cv::countNonZero(part.row(r)) > 0) {
            if (first < 0) first = r;
            last = r;
        }
    if (first < 0) return cv::Mat();
    // A view of the same pixels. Empty rows between inked ones stay, and is_colon depends on them.
    return part.rowRange(first, last + 1);
}

PartList split_glyphs_at(const cv::Mat& mask, std::optional<int> max_glyph_w, std::optional<int> max_pair_w, int speck_max_h) {
    PartList out;
    // The rows were trimmed in split, so the height compared here is that of the ink and not of
    // the mask.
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
    cv::Mat sized;
    // A glyph already at template size skips the resize; convertTo below still gives the result a
    // buffer of its own.
    if (glyph.cols == w && glyph.rows == h) sized = glyph;
    else cv::resize(glyph, sized, cv::Size(w, h), 0, 0, cv::INTER_AREA);
    cv::Mat out;
    sized.convertTo(out, CV_32F);
    return out;
}

double similarity(const cv::Mat& a, const cv::Mat& b) {
    // The second image has to fit inside the first; when it doesn't, or one is empty, the answer
    // is 0 and not an error.
    if (a.empty() || b.empty() || b.cols > a.cols || b.rows > a.rows) return 0.0;
    cv::Mat fa, fb;
    a.convertTo(fa, CV_32F);
    b.convertTo(fb, CV_32F);
    if (a.size() == b.size()) return correlation(centred(fa), centred(fb));
    const Centred cb = centred(fb);
    // The mean is taken over the covered corner alone. Pixels of a outside it would shift the mean
    // and change the score.
    const Centred ca = centred(fa(cv::Rect(0, 0, b.cols, b.rows)));
    return correlation(ca, cb);
}

MapReading agree(const std::vector<MapReading>& readings) {
    // An empty list, or a first reading without a value, gives nothing. Past this point a missing
    // reading differs from the first and ends in nothing too, so agreement needs the same position
    // from each one.
    if (readings.empty() || !readings.front()) return std::nullopt;
    for (const auto& r : readings)
        if (r != readings.front()) return std::nullopt;
    return readings.front();
}

// ---- Set-up -------------------------------------------------------------------

std::pair<core::Json, std::filesystem::path> profile_settings(const core::Config& cfg, const std::string& profile) {
    // Taken as a copy, because the overlay below writes into it. The overlay works key by key at
    // the top level, so a nested value of the profile replaces the base value whole.
    core::Json settings = cfg.get("vision.ocr");
    std::filesystem::path folder = cfg.path("vision.templates_dir");
    if (profile == "900") return {settings, folder};
    const core::Json& over = cfg.get("vision.ocr_profiles." + profile);
    if (over.is_object())
        for (auto it = over.begin(); it != over.end(); ++it) settings[it.key()] = it.value();
    return {settings, folder / core::text_value(need(settings, "dir"))};
}

GlyphReader::GlyphReader(std::map<std::string, cv::Mat> glyphs, GlyphReaderSettings settings)
    : glyphs_(std::move(glyphs)), s_(std::move(settings)) {
    // Two templates are the least that classify can work with, as a sure result needs a runner-up.
    if (glyphs_.size() < 2) throw NotFoundError("Karakter sablonu yok/eksik (templates/glyphs/)");
    for (auto& [ch, img] : glyphs_) {
        if (img.cols != s_.glyph_w || img.rows != s_.glyph_h || img.channels() != 1)
            throw InvalidValueError("Karakter sablonu '" + ch + "' " + std::to_string(s_.glyph_w) + "x" +
                                    std::to_string(s_.glyph_h) + " olmali");
        // glyphs_ itself is converted, so the table and the prepared copies both hold 32-bit
        // floats.
        if (img.type() != CV_32F) img.convertTo(img, CV_32F);
        Centred c = centred(img);
        prepared_.push_back({ch, std::move(c.data), c.norm});
    }
}

GlyphReader GlyphReader::from_config(const core::Config& cfg, const std::string& profile) {
    // Each setting below is read from the merged profile. The glyph size comes first because the
    // templates are normalised to it while loading, and the constructor checks them against the
    // same size.
    const auto [c, folder] = profile_settings(cfg, profile);
    const int w = int_of(c, "glyph_w"), h = int_of(c, "glyph_h");
    std::map<std::string, cv::Mat> glyphs;
    for (const auto& file : core::resources::glob(folder / "glyphs", "*.png")) {
        const std::string stem = file.stem().string();
        const auto it = file_to_char().find(stem);
        // A stem without an entry in the table is the character itself: "7.png" becomes "7" and
        // "hash.png" becomes "#". If two files give the same character, the later one replaces the
        // earlier.
        glyphs[it == file_to_char().end() ? stem : it->second] = normalize(read_image(file, cv::IMREAD_GRAYSCALE), w, h);
    }
    const auto magnifier_file = profile == "900" ? folder / "screens" / "buyutec.png" : folder / "buyutec.png";

    GlyphReaderSettings s;
    s.v_min = int_of(c, "text_v_min");
    s.s_max = int_of(c, "text_s_max");
    s.glyph_w = w;
    s.glyph_h = h;
    s.max_glyph_w = int_of(c, "max_glyph_w");
    s.max_pair_w = int_of(c, "max_pair_w");
    s.min_score = real_of(c, "min_score");
    s.min_margin = real_of(c, "min_margin");
    s.coord_roi = rect_of(c, "coord_roi");
    s.text_h = int_of(c, "text_h");
    s.speck_max_h = int_of(c, "speck_max_h");
    s.colon_max_w = int_of(c, "colon_max_w");
    s.digit_max_w = int_of(c, "digit_max_w");
    s.magnifier = load_template(magnifier_file);
    s.mag_roi = rect_of(c, "mag_roi");
    s.mag_min_score = real_of(c, "mag_min_score");
    s.mag_gap = {int_of(c, "mag_gap_min"), int_of(c, "mag_gap_max")};
    s.box_text = {int_of(c, "box_text_v_max"), int_of(c, "box_text_s_max")};
    const auto box = ints_of(c, "box_roi", 4);
    s.box_roi = std::array<int, 4>{box[0], box[1], box[2], box[3]};
    s.troops_left = rect_of(c, "troops_left");
    s.troops_right = rect_of(c, "troops_right");
    s.troops_v_min = int_of(c, "troops_v_min");
    s.troops_s_max = int_of(c, "troops_s_max");
    s.troops_same_min = real_of(c, "troops_same_min");
    s.troops_diff_max = real_of(c, "troops_diff_max");
    s.troops_digit_h = int_of(c, "troops_digit_h");
    s.troops_search_dy = pair_of(c, "troops_search_dy");
    // Without this key frame_size stays unset, and frames are used at the size they arrive in.
    if (c.contains("frame")) {
        const auto f = pair_of(c, "frame");
        s.frame_size = cv::Size(f.first, f.second);
    }
    s.profile = profile;
    return GlyphReader(std::move(glyphs), std::move(s));
}

cv::Mat GlyphReader::fit(const cv::Mat& frame) const {
    // Width alone decides. With a frame size of 1280 x 720, a 1280 x 800 frame comes back
    // unchanged, so its height can differ from the configured one. FittedFrame applies the same
    // test.
    if (!s_.frame_size || frame.empty() || frame.cols == s_.frame_size->width) return frame;
    cv::Mat out;
    cv::resize(frame, out, *s_.frame_size, 0, 0, cv::INTER_AREA);
    return out;
}

FittedFrame::FittedFrame(const cv::Mat& frame, std::optional<cv::Size> size) : frame_(frame), size_(frame.size()) {
    if (!size || frame.empty() || frame.cols == size->width) return;
    scaled_ = true;
    size_ = *size;
    // The smallest run of fitted pixels that covers a whole number of frame
    // pixels: regions aligned to it scale exactly as the whole frame does.
    const auto period = [](int from, int to) {
        // For a frame 1600 wide fitted to 1280, p = 4 is the first hit: 4 * 1600 is 5 * 1280, so 4
        // fitted pixels cover exactly 5 frame pixels.
        for (int p = 1; p <= 64; ++p)
            if ((static_cast<long long>(p) * from) % to == 0) return p;
        // No period up to 64 fits; region then scales the whole frame.
        return 0;
    };
    period_x_ = period(frame.cols, size->width);
    period_y_ = period(frame.rows, size->height);
}

// Scales just the part of the frame a region needs. The rectangle returned is the requested one
// cut to the fitted frame, so it can start further right or lower than asked; callers must use it,
// not their own, to turn positions in the pixels into frame positions.
std::pair<cv::Rect, cv::Mat> FittedFrame::region(const cv::Rect& r) const {
    const cv::Rect want = r & cv::Rect(0, 0, size_.width, size_.height);
    if (want.empty()) return {cv::Rect(), cv::Mat()};
    if (!scaled_) return {want, frame_(want)};
    if (period_x_ == 0 || period_y_ == 0) {
        cv::Mat whole;
        cv::resize(frame_, whole, size_, 0, 0, cv::INTER_AREA);
        // The clone lets the full-size resized image be freed, instead of being held by a small
        // view into it.
        return {want, whole(want).clone()};
    }
    // Widens the region to whole periods. With period 4, columns 10 to 18 become the block from 8
    // up to 20, which for a 1600 to 1280 scaling is frame columns 10 up to 25: 15 pixels for 12.
    const int x0 = want.x / period_x_ * period_x_, y0 = want.y / period_y_ * period_y_;
    const int x1 = std::min(size_.width, (want.x + want.width + period_x_ - 1) / period_x_ * period_x_);
    const int y1 = std::min(size_.height, (want.y + want.height + period_y_ - 1) / period_y_ * period_y_);
    // Exact for the block's edges, since they are multiples of the period. The product is formed
    // in 64 bits so that it can't overflow.
    const auto src = [](int v, int from, int to) { return static_cast<int>(static_cast<long long>(v) * from / to); };
    const cv::Rect from(src(x0, frame_.cols, size_.width), src(y0, frame_.rows, size_.height),
                        src(x1, frame_.cols, size_.width) - src(x0, frame_.cols, size_.width),
                        src(y1, frame_.rows, size_.height) - src(y0, frame_.rows, size_.height));
    cv::Mat block;
    cv::resize(frame_(from), block, cv::Size(x1 - x0, y1 - y0), 0, 0, cv::INTER_AREA);
    // Takes off the block's corner, which leaves out the columns and rows added for alignment.
    return {want, block(want - cv::Point(x0, y0))};
}

PartList GlyphReader::parts_at(const cv::Mat& roi_bgr) const {
    return split_glyphs_at(text_mask(roi_bgr, s_.v_min, s_.s_max, s_.text_h), s_.max_glyph_w, s_.max_pair_w, s_.speck_max_h);
}

std::vector<Glyph> GlyphReader::read_glyphs(const cv::Mat& roi_bgr) const {
    std::vector<Glyph> out;
    // A part that isn't accepted stays in the list as "?", so the result has one entry per part,
    // in order from left to right.
    for (const auto& p : parts_at(roi_bgr)) out.push_back(classify(p.part));
    return out;
}

// Ranks the templates by correlation with the part and accepts the first if it is good enough and
// far enough ahead. A score of 0.80 against 0.77 is refused at a min_margin of 0.05, however high
// min_score is passed. A refused part still reports its best score.
Glyph GlyphReader::classify(const cv::Mat& part, std::optional<std::string_view> allowed) const {
    // A part that is too wide is turned away here, since squeezing it to template width could make
    // it resemble some character.
    if (part.empty() || part.cols > s_.max_glyph_w) return {"?", 0.0, false};
    const Centred a = centred(normalize(part, s_.glyph_w, s_.glyph_h));
    std::vector<std::pair<double, std::string>> ranked;
    for (const auto& t : prepared_) {
        if (allowed && allowed->find(t.ch) == std::string_view::npos) continue;
        ranked.emplace_back(correlation(a, Centred{t.data, t.norm}), t.ch);
    }
    if (ranked.empty()) return {"?", 0.0, false};
    // Sorted from high to low; equal scores are ordered by character, which keeps the result the
    // same from run to run.
    std::sort(ranked.begin(), ranked.end(), [](const auto& l, const auto& r) { return l > r; });
    const double best = ranked[0].first;
    // One candidate alone has nothing to lead: never sure.
    const bool sure = ranked.size() >= 2 && best >= s_.min_score && best - ranked[1].first >= s_.min_margin;
    return sure ? Glyph{ranked[0].second, best, true} : Glyph{"?", best, false};
}

// Handles a digit with something stuck to its right side. The whole part is tried first; after
// that, left crops from digit_max_w down to one more than colon_max_w, and the first sure one
// wins. With limits 8 and 3 the widths 8, 7, 6, 5 and 4 are tried.
std::pair<Glyph, int> GlyphReader::digit(const cv::Mat& part) const {
    const Glyph g = classify(part, DIGITS);
    if (g.sure || part.cols <= s_.digit_max_w) return {g, part.cols};
    const int th = s_.text_h.value_or(0);
    // A crop may lose one row of the text height at most. For text_h = 11 it needs 10 rows; a
    // lower one has probably lost part of the digit itself.
    const int min_h = (th > 0 ? th : part.rows) - 1;
    for (int w = std::min(s_.digit_max_w, part.cols); w >= s_.colon_max_w + 1 && w >= 1; --w) {
        const cv::Mat crop = trim_rows(part.colRange(0, w));
        if (crop.empty() || crop.rows < min_h) continue;
        const Glyph c = classify(crop, DIGITS);
        if (c.sure) return {c, w};
    }
    // No crop was sure, so the caller gets the first result, unsure, with the full width.
    return {g, part.cols};
}

bool GlyphReader::is_thin(const cv::Mat& part) const { return part.cols <= s_.colon_max_w; }

bool GlyphReader::is_colon(const cv::Mat& part) const {
    // The width test comes first, because wider characters may have an empty row too.
    if (!is_thin(part)) return false;
    int count = 0, first = -1, last = -1;
    for (int r = 0; r < part.rows; ++r)
        if (cv::countNonZero(part.row(r)) > 0) {
            ++count;
            if (first < 0) first = r;
            last = r;
        }
    // A gap shows as fewer inked rows than the span from first to last. Ink in rows 0, 1, 5 and 6
    // gives 4 rows in a span of 7, a colon; an unbroken stroke has equal numbers.
    return count > 0 && count < last - first + 1;
}

// Reads the parts from left to right as X, colon, digits, Y, colon, digits. Parts before the first
// X with a colon behind it are skipped; from there on, a part that can't be read makes the whole
// reading fail, so a wrong number isn't put together from what is left. last_right is the right
// edge of the last accepted digit, in the region's pixels.
std::optional<GlyphReader::Parsed> GlyphReader::parse_xy(const PartList& parts) const {
    const int n = static_cast<int>(parts.size());
    int start = -1;
    for (int i = 0; i + 1 < n; ++i)
        if (classify(parts[i].part).ch == "X" && is_colon(parts[i + 1].part)) {
            start = i + 2;
            break;
        }
    if (start < 0) return std::nullopt;

    std::string x_digits;
    // Y competes with the digits here, as it is what ends the X number.
    const std::string x_allowed = std::string(DIGITS) + "Y";
    int i = start;
    for (;; ++i) {
        // Running out of parts before a Y means the text is incomplete.
        if (i >= n) return std::nullopt;
        const Glyph g = classify(parts[i].part, x_allowed);
        if (!g.sure) return std::nullopt;
        if (g.ch == "Y") break;
        x_digits += g.ch;
    }
    if (i + 1 >= n || !is_colon(parts[i + 1].part)) return std::nullopt;

    std::string y_digits;
    std::optional<int> last_right;
    const PartAt* pending = nullptr;
    for (int k = i + 2; k < n; ++k) {
        const PartAt& p = parts[k];
        // A thin part after the first Y digit may be a narrow digit or a stray mark, so it is held
        // back until a normal part follows. Two thin parts in a row are refused. One still held at
        // the end is left out of both the number and last_right.
        if (!y_digits.empty() && is_thin(p.part)) {
            if (pending) return std::nullopt;
            pending = &p;
            continue;
        }
        if (pending) {
            // Something follows the held part, so it must be a digit, and it is added before the
            // current one to keep the order.
            const auto [held, held_w] = digit(pending->part);
            if (!held.sure) return std::nullopt;
            y_digits += held.ch;
            pending = nullptr;
        }
        const auto [g, w] = digit(p.part);
        if (!g.sure) return std::nullopt;
        y_digits += g.ch;
        // Uses the width that gave the reading, so whatever was cropped off the digit's right side
        // doesn't count as text.
        last_right = p.x + w;
    }
    // Still unset when no Y digit was accepted.
    if (!last_right) return std::nullopt;

    const std::string text = "X:" + x_digits + "Y:" + y_digits;
    std::smatch m;
    if (!std::regex_search(text, m, coord_pattern())) return std::nullopt;
    const std::string gx = m[1].str(), gy = m[2].str();
    // "0" alone passes, while "012" is refused as a misreading.
    if ((gx.size() > 1 && gx[0] == '0') || (gy.size() > 1 && gy[0] == '0')) return std::nullopt;
    // The pattern allows four digits at most, so stoi can't overflow.
    const int cx = std::stoi(gx), cy = std::stoi(gy);
    if (cx < 0 || cx > MAP_MAX || cy < 0 || cy > MAP_MAX) return std::nullopt;
    return Parsed{cx, cy, *last_right};
}

// ---- Map and box coordinates --------------------------------------------------------

MapReading GlyphReader::read_map_coords(const cv::Mat& frame) const {
    const cv::Mat bgr = as_bgr(frame);
    if (bgr.empty()) return std::nullopt;
    const FittedFrame fitted(bgr, s_.frame_size);
    const auto [roi, pixels] = fitted.region(s_.coord_roi);
    if (roi.empty()) return std::nullopt;
    const auto parsed = parse_xy(parts_at(pixels));
    if (!parsed) return std::nullopt;
    const auto mag = magnifier_x(fitted);
    if (!mag) return std::nullopt;
    // Both terms are in fitted pixels. With the region at x = 400, text ending at 60 and the
    // magnifier at 468, the gap is 8. If a last digit was left out, last_right lies too far left
    // and the gap grows, which the range check can catch.
    const int gap = *mag - (roi.x + parsed->last_right);
    if (gap < s_.mag_gap.first || gap > s_.mag_gap.second) return std::nullopt;
    return MapPos{parsed->x, parsed->y};
}

std::optional<int> GlyphReader::magnifier_x(const cv::Mat& fitted) const {
    // The caller's image is fitted already; passing no size keeps it from being scaled a second
    // time.
    return magnifier_x(FittedFrame(fitted, std::nullopt));
}

std::optional<int> GlyphReader::magnifier_x(const FittedFrame& fitted) const {
    if (!s_.magnifier || !s_.mag_roi) return std::nullopt;
    const auto [roi, pixels] = fitted.region(*s_.mag_roi);
    if (roi.empty()) return std::nullopt;
    // best_match takes a list, so the single template is passed as a span of length one.
    const auto m = best_match(pixels, std::span<const Template>(&*s_.magnifier, 1));
    if (!m || m->score < s_.mag_min_score) return std::nullopt;
    return roi.x + m->x;
}

MapReading GlyphReader::read_box_coords(const cv::Mat& frame, const Match& anchor) const {
    const cv::Mat bgr = as_bgr(frame);
    if (bgr.empty()) return std::nullopt;
    // The box reader gets the frame before fitting, and its answer is returned even when it is
    // empty.
    if (box_reader) return box_reader->read(bgr, anchor);
    if (!s_.box_roi) return std::nullopt;
    // Brings the anchor from the frame's pixels to fitted ones. For a frame 1600 wide and a frame
    // size of 1280, k is 0.8 and an anchor ending at x = 500 ends at 400. The box_roi offsets are
    // added after this, since they are in fitted pixels.
    const double k = s_.frame_size ? double(s_.frame_size->width) / bgr.cols : 1.0;
    const FittedFrame fitted(bgr, s_.frame_size);
    const auto [dx, dy, w, h] = *s_.box_roi;
    const int x0 = round_half_even((anchor.x + anchor.w) * k) + dx;
    // A box starting above the frame is moved down to row 0 and keeps its height. A negative x0 is
    // not moved; region cuts it off.
    const int y0 = std::max(0, round_half_even(anchor.y * k) + dy);
    if (w <= 0 || h <= 0) return std::nullopt;
    const auto [roi, pixels] = fitted.region(cv::Rect(x0, y0, w, h));
    if (roi.empty()) return std::nullopt;
    const cv::Mat mask = dark_text_mask(pixels, s_.box_text.first, s_.box_text.second, s_.text_h);
    // No magnifier check here, so last_right goes unused.
    const auto parsed = parse_xy(split_glyphs_at(mask, s_.max_glyph_w, s_.max_pair_w, s_.speck_max_h));
    if (!parsed) return std::nullopt;
    return MapPos{parsed->x, parsed->y};
}

// ---- Troop counter ------------------------------------------------------------------

std::optional<std::pair<cv::Mat, cv::Mat>> GlyphReader::troop_digits(const cv::Mat& fitted) const {
    return troop_digits(FittedFrame(fitted, std::nullopt));
}

// Finds the digits on both sides of the slash and returns each as a float image of 0 and 1,
// cropped to its own box. The steps are: threshold a band, label its components, sort them into
// left digits, right digits and slashes, pick the best pair and check that neither digit has a
// neighbour on its outer side.
std::optional<std::pair<cv::Mat, cv::Mat>> GlyphReader::troop_digits(const FittedFrame& fitted) const {
    if (!s_.troops_left || !s_.troops_right) return std::nullopt;
    const cv::Rect l = *s_.troops_left, r = *s_.troops_right;
    const auto [lo, hi] = s_.troops_search_dy;
    const int dh = s_.troops_digit_h;
    const int y0 = std::max(l.y + lo, 0);
    // The band reaches one digit width past both boxes, so that a neighbouring
    // digit of a two-digit number is seen.
    const int pad = dh;
    const int bx0 = std::max(l.x - pad, 0);
    // The band's rows come from the left box and the search range; the right box adds to the width
    // alone.
    const int bw = r.x + r.width + pad - bx0, bh = l.y + l.height + hi - y0;
    if (bw <= 0 || bh <= 0) return std::nullopt;
    const auto [band, pixels] = fitted.region(cv::Rect(bx0, y0, bw, bh));
    if (band.empty()) return std::nullopt;

    cv::Mat mask, labels, stats, centroids;
    cv::inRange(hsv_of(pixels), cv::Scalar(0, 0, s_.troops_v_min), cv::Scalar(255, s_.troops_s_max, 255), mask);
    // With 8 neighbours, strokes that touch at a corner stay one component. Label 0 is the
    // background, hence the loop from 1.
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
        // Centres are compared in fitted-frame pixels, like the configured boxes, while stats are
        // relative to the band.
        const double cx = band.x + x + w / 2.0;
        if (cx < band_lx || cx >= band_rx) continue;
        // For dh = 10 a digit is 9 to 11 rows tall. A slash is 10 to 14 rows tall, at most 5
        // columns wide and centred between the middles of the two boxes. The digit tests come
        // first, so a component that passes both counts as a digit.
        if (std::abs(h - dh) <= 1 && l.x <= cx && cx < l.x + l.width) lefts.push_back({y, i});
        else if (std::abs(h - dh) <= 1 && r.x <= cx && cx < r.x + r.width) rights.push_back({y, i});
        else if (dh <= h && h <= dh + 4 && w <= dh / 2 && l.x + l.width / 2.0 < cx && cx < r.x + r.width / 2.0)
            slashes.push_back(y);
    }
    std::optional<std::tuple<int, int, int>> best;
    for (const auto& a : lefts)
        for (const auto& b : rights) {
            // Digits of one counter stand on one line: their tops may differ by one row, and some
            // slash must start within two rows of the left digit.
            if (std::abs(a.y - b.y) > 1) continue;
            if (std::none_of(slashes.begin(), slashes.end(), [&](int ys) { return std::abs(ys - a.y) <= 2; })) continue;
            // The pair nearest the configured row wins; the labels settle ties, so the choice
            // doesn't depend on the loop order.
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
    const auto inked = [&](int x0, int x1, const cv::Rect& rows) {
        const cv::Rect side = cv::Rect(x0, rows.y, x1 - x0, rows.height) & cv::Rect(0, 0, mask.cols, mask.rows);
        // Fewer than 3 pixels are taken for noise, not for a digit.
        return !side.empty() && cv::countNonZero(mask(side)) >= 3;
    };
    // For dh = 10 the strips are 6 columns wide, left of the left digit and right of the right
    // one. The inner sides aren't tested, since the slash stands there.
    if (inked(ba.x - dh / 2 - 1, ba.x, ba) || inked(bb.x + bb.width, bb.x + bb.width + dh / 2 + 1, bb)) return std::nullopt;

    const auto crop = [&](int label) {
        const cv::Rect box = box_of(label);
        // Comparing labels keeps the component's own pixels and drops others that reach into its
        // box.
        cv::Mat img = (labels(box) == label);
        cv::Mat f;
        img.convertTo(f, CV_32F, 1.0 / 255.0);
        return f;
    };
    return std::make_pair(crop(la), crop(lb));
}

std::optional<double> GlyphReader::troops_similarity(const cv::Mat& frame) const {
    const cv::Mat bgr = as_bgr(frame);
    if (bgr.empty()) return std::nullopt;
    const auto digits = troop_digits(FittedFrame(bgr, s_.frame_size));
    if (!digits) return std::nullopt;
    const auto& [a, b] = *digits;
    // One pixel of border all round lets b slide over a, which absorbs small shifts and
    // differences in size. A 6 x 10 digit against a 7 x 10 one gives a 9 x 12 image and 3 x 3
    // positions. Taking the larger sides also makes sure b fits, as matchTemplate requires.
    cv::Mat framed = cv::Mat::zeros(std::max(a.rows, b.rows) + 2, std::max(a.cols, b.cols) + 2, CV_32F);
    a.copyTo(framed(cv::Rect(1, 1, a.cols, a.rows)));
    // A flat digit (a solid block) correlates with nothing.
    if (cv::countNonZero(b) == static_cast<int>(b.total())) return 0.0;
    cv::Mat result;
    cv::matchTemplate(framed, b, result, cv::TM_CCOEFF_NORMED);
    double best = 0.0;
    cv::minMaxLoc(result, nullptr, &best);
    // The score is a quotient, so a value that isn't finite is turned into 0, "not alike".
    return std::isfinite(best) ? best : 0.0;
}

// Equal shapes left and right of the slash mean the two numbers are equal. Scores between the two
// limits give nothing: with limits 0.9 and 0.6, a score of 0.75 is left undecided.
std::optional<bool> GlyphReader::troops_full(const cv::Mat& frame) const {
    const auto s = troops_similarity(frame);
    if (!s) return std::nullopt;
    if (*s >= s_.troops_same_min) return true;
    if (*s <= s_.troops_diff_max) return false;
    return std::nullopt;
}

}  // namespace zelto::vision
