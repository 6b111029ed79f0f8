// Drawing primitives of the scene renderer, in reference-frame coordinates.
#include <algorithm>
#include <cmath>
#include <iterator>

#include <opencv2/imgproc.hpp>

#include "support/scene.hpp"

namespace zelto::testing {

namespace {

// With 4 shift bits, OpenCV reads integer coordinates as sixteenths of a pixel, so kSub is 16. A
// call that gets coordinates from fixed() must also get kShiftBits.
constexpr int kShiftBits = 4;  // sub-pixel precision of the drawing calls
constexpr double kSub = 1 << kShiftBits;

// Rounds to the nearest sixteenth of a pixel: 10.25 becomes 164.
cv::Point fixed(cv::Point2d p) {
    return {static_cast<int>(std::lround(p.x * kSub)), static_cast<int>(std::lround(p.y * kSub))};
}

// Line thickness takes no shift, so it is whole pixels. The floor of 1 keeps thin lines visible on
// small canvases: 0.4 rounds to 0 and becomes 1.
int stroke(double width_px) { return std::max(1, static_cast<int>(std::lround(width_px))); }

// A Turkish letter is drawn as its base letter with a mark.
enum class Mark { none, dot, breve, cedilla, umlaut, dotless };

// lower tells text() how high the letter reaches, so that a mark above it sits at the right
// height.
struct Glyph {
    char base;
    Mark mark;
    bool lower;
};

// Decodes one UTF-8 code point starting at text[i] and advances i.
char32_t next_code(std::string_view text, std::size_t& i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the sequence length. For "ş", bytes C5 9F, n is 2 and the code is (0x05
    // << 6) | 0x1F = 0x15F. Continuation bytes are not validated.
    int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t code = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < n && i + k < text.size(); ++k)
        code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    // After a sequence cut off by the end of the text, i lands past text.size(). Callers must
    // therefore test i < size, as glyphs_of does, and not i != size.
    i += n;
    return code;
}

Glyph glyph_of(char32_t code) {
    switch (code) {
        case U'İ': return {'I', Mark::dot, false};
        // The font's own "i" carries a dot, so text() draws this letter as a plain stroke; base
        // still supplies its advance.
        case U'ı': return {'i', Mark::dotless, true};
        case U'Ğ': return {'G', Mark::breve, false};
        case U'ğ': return {'g', Mark::breve, true};
        case U'Ş': return {'S', Mark::cedilla, false};
        case U'ş': return {'s', Mark::cedilla, true};
        case U'Ç': return {'C', Mark::cedilla, false};
        case U'ç': return {'c', Mark::cedilla, true};
        case U'Ö': return {'O', Mark::umlaut, false};
        case U'ö': return {'o', Mark::umlaut, true};
        case U'Ü': return {'U', Mark::umlaut, false};
        case U'ü': return {'u', Mark::umlaut, true};
        default: break;
    }
    // OpenCV's Hershey fonts cover ASCII, so any other letter not listed above becomes a question
    // mark.
    const char base = code < 0x80 ? static_cast<char>(code) : '?';
    return {base, Mark::none, base >= 'a' && base <= 'z'};
}

std::vector<Glyph> glyphs_of(std::string_view text) {
    std::vector<Glyph> out;
    for (std::size_t i = 0; i < text.size();) out.push_back(glyph_of(next_code(text, i)));
    return out;
}

// A glyph's advance at font scale 1, measured at a large scale so that it does
// not depend on pixel rounding: text keeps its width at every canvas size.
double advance(const Glyph& g, int font) {
    constexpr double kProbe = 20.0;
    int base = 0;
    const double w =
        cv::getTextSize(std::string(1, g.base == ' ' ? 'n' : g.base), font, kProbe, 1, &base).width / kProbe;
    // A space is measured as an "n" and narrowed to 80% of it.
    return g.base == ' ' ? w * 0.8 : w;
}

}  // namespace

// px_ is the number of image pixels per reference unit: a ui_scale of 0.8 with supersample 2 gives
// 1.6. The shift is in reference units.
Canvas::Canvas(cv::Size client, double ui_scale, int supersample, cv::Point2d shift, std::string language)
    : image_(client.height * supersample, client.width * supersample, CV_8UC3, cv::Scalar(0, 0, 0)),
      px_(ui_scale * supersample),
      shift_(shift),
      language_(std::move(language)) {}

// Any language other than "en" gets the Turkish text. The result is a view of the argument, so the
// argument's characters must outlive it.
std::string_view Canvas::say(std::string_view tr, std::string_view en) const { return language_ == "en" ? en : tr; }

// The shift is added before scaling, and to_ref undoes the two steps in reverse order.
cv::Point2d Canvas::to_image(cv::Point2d ref) const { return {(ref.x + shift_.x) * px_, (ref.y + shift_.y) * px_}; }

cv::Rect Canvas::to_image(const cv::Rect2d& ref) const {
    const cv::Point2d a = to_image(ref.tl()), b = to_image(ref.br());
    // Rounding the corners rather than the size makes neighbouring rectangles meet without gap or
    // overlap. At 1.5 pixels per unit, units 1 to 2 cover pixels 2 to 3 and units 2 to 3 cover
    // pixels 3 to 5, so equal widths may differ by a pixel.
    return cv::Rect(cv::Point(static_cast<int>(std::lround(a.x)), static_cast<int>(std::lround(a.y))),
                    cv::Point(static_cast<int>(std::lround(b.x)), static_cast<int>(std::lround(b.y))));
}

cv::Point2d Canvas::to_ref(cv::Point2d p) const { return {p.x / px_ - shift_.x, p.y / px_ - shift_.y}; }

void Canvas::fill(const cv::Rect2d& r, const cv::Scalar& bgr) {
    // OpenCV throws on a region that leaves the image, so the box is clipped first; one wholly
    // outside draws nothing.
    const cv::Rect box = to_image(r) & cv::Rect(0, 0, image_.cols, image_.rows);
    if (!box.empty()) image_(box).setTo(bgr);
}

void Canvas::vgradient(const cv::Rect2d& r, const cv::Scalar& top, const cv::Scalar& bottom) {
    const cv::Rect full = to_image(r);
    const cv::Rect box = full & cv::Rect(0, 0, image_.cols, image_.rows);
    for (int y = box.y; y < box.y + box.height; ++y) {
        // t is measured on the unclipped rectangle, so a gradient cut by the image edge keeps the
        // colours of its visible rows. In an 11-row box, row 5 is an even mix. A single row takes
        // the top colour.
        const double t = full.height > 1 ? double(y - full.y) / (full.height - 1) : 0.0;
        image_(cv::Rect(box.x, y, box.width, 1)).setTo(top * (1.0 - t) + bottom * t);
    }
}

void Canvas::blend(const cv::Rect2d& r, const cv::Scalar& bgr, double alpha) {
    const cv::Rect box = to_image(r) & cv::Rect(0, 0, image_.cols, image_.rows);
    if (box.empty()) return;
    // roi shares its pixels with image_, so writing the result to roi changes the canvas itself.
    cv::Mat roi = image_(box);
    cv::Mat solid(roi.size(), roi.type(), bgr);
    cv::addWeighted(roi, 1.0 - alpha, solid, alpha, 0.0, roi);
}

// The four strips lie inside r, so a border never enlarges the area a shape occupies.
void Canvas::border(const cv::Rect2d& r, const cv::Scalar& bgr, double width) {
    const double w = width;
    fill({r.x, r.y, r.width, w}, bgr);
    fill({r.x, r.y + r.height - w, r.width, w}, bgr);
    fill({r.x, r.y, w, r.height}, bgr);
    fill({r.x + r.width - w, r.y, w, r.height}, bgr);
}

void Canvas::disc(cv::Point2d centre, double radius, const cv::Scalar& bgr) {
    // The shift applies to the radius as well as the centre, hence the factor kSub on both.
    cv::circle(image_, fixed(to_image(centre)), static_cast<int>(std::lround(radius * px_ * kSub)), bgr, cv::FILLED,
               cv::LINE_AA, kShiftBits);
}

// axes are half-widths, as in cv::ellipse: {20, 12} draws a shape 40 wide and 24 high.
void Canvas::ellipse(cv::Point2d centre, cv::Size2d axes, const cv::Scalar& bgr) {
    cv::ellipse(image_, fixed(to_image(centre)),
                cv::Size(static_cast<int>(std::lround(axes.width * px_ * kSub)),
                         static_cast<int>(std::lround(axes.height * px_ * kSub))),
                0, 0, 360, bgr, cv::FILLED, cv::LINE_AA, kShiftBits);
}

// The stroke straddles the radius, so half of the width falls outside it.
void Canvas::ring(cv::Point2d centre, double radius, const cv::Scalar& bgr, double width) {
    cv::circle(image_, fixed(to_image(centre)), static_cast<int>(std::lround(radius * px_ * kSub)), bgr,
               stroke(width * px_), cv::LINE_AA, kShiftBits);
}

void Canvas::line(cv::Point2d a, cv::Point2d b, const cv::Scalar& bgr, double width) {
    cv::line(image_, fixed(to_image(a)), fixed(to_image(b)), bgr, stroke(width * px_), cv::LINE_AA, kShiftBits);
}

void Canvas::polygon(const std::vector<cv::Point2d>& points, const cv::Scalar& bgr) {
    std::vector<cv::Point> pts;
    for (const auto& p : points) pts.push_back(fixed(to_image(p)));
    cv::fillPoly(image_, std::vector<std::vector<cv::Point>>{pts}, bgr, cv::LINE_AA, kShiftBits);
}

// Darkens everything drawn so far, so it has to run before the shapes that should stay bright.
// With keep 0.55, a value of 200 becomes 110.
void Canvas::dim(double keep) { image_.convertTo(image_, -1, keep, 0.0); }

void Canvas::text(std::string_view utf8, const cv::Rect2d& box, const TextStyle& style) {
    const auto glyphs = glyphs_of(utf8);
    if (glyphs.empty()) return;
    int base = 0;
    // Capital height at font scale 1, measured large like advance() to avoid pixel rounding.
    const double cap1 = cv::getTextSize("H", style.font, 20.0, 1, &base).height / 20.0;
    double width1 = 0.0;
    for (const auto& g : glyphs) width1 += advance(g, style.font);
    // Font scale in image pixels: the given capital height, else the largest that fits.
    double cap = style.cap > 0 ? style.cap : box.height * 0.62;
    // The text is width1 * cap / cap1 wide; solving for cap keeps it within 96% of the box less
    // one stroke weight on each side. Even a cap set by the style shrinks when the caption is too
    // long.
    cap = std::min(cap, (box.width - 2.0 * style.weight) * 0.96 * cap1 / width1);
    const double scale = cap * px_ / cap1;
    const int thick = stroke(style.weight * px_);
    const double total = width1 * scale;

    const cv::Point2d origin = to_image(box.tl());
    const double bw = box.width * px_, bh = box.height * px_;
    double x = origin.x + (style.centre ? (bw - total) / 2.0 : style.weight * px_);
    // Centres the capital height in the box: with a height of 30 and capitals of 18, the baseline
    // lies 24 below the top, leaving 6 on both sides.
    const double baseline = origin.y + (bh + cap * px_) / 2.0;
    const double cap_px = cap * px_;
    const double xh = cap_px * 0.72;
    for (const auto& g : glyphs) {
        const double adv = advance(g, style.font) * scale;
        const double cx = x + adv / 2.0;
        // Marks above a letter are placed from this line; small letters are taken as 72% of the
        // capital height.
        const double top = baseline - (g.lower ? xh : cap_px);
        const auto pt = [](double px, double py) {
            return cv::Point(int(std::lround(px * kSub)), int(std::lround(py * kSub)));
        };
        const int r = static_cast<int>(std::lround(std::max(1.0, cap_px * 0.11) * kSub));
        if (g.mark == Mark::dotless) {
            cv::line(image_, pt(cx - adv * 0.12, baseline), pt(cx - adv * 0.12, baseline - xh), style.colour, thick,
                     cv::LINE_AA, kShiftBits);
        } else if (g.base != ' ') {
            // putText takes no shift, so letters snap to whole pixels. x itself stays unrounded,
            // so the error does not add up along the line.
            cv::putText(image_, std::string(1, g.base), cv::Point(int(std::lround(x)), int(std::lround(baseline))),
                        style.font, scale, style.colour, thick, cv::LINE_AA);
        }
        switch (g.mark) {
            case Mark::dot:
                cv::circle(image_, pt(cx - adv * 0.1, top - cap_px * 0.22), r, style.colour, cv::FILLED, cv::LINE_AA,
                           kShiftBits);
                break;
            case Mark::umlaut:
                cv::circle(image_, pt(cx - adv * 0.28, top - cap_px * 0.2), r, style.colour, cv::FILLED, cv::LINE_AA,
                           kShiftBits);
                cv::circle(image_, pt(cx + adv * 0.12, top - cap_px * 0.2), r, style.colour, cv::FILLED, cv::LINE_AA,
                           kShiftBits);
                break;
            case Mark::breve:
                // Image y grows downwards, so the arc from 0 to 180 degrees is the lower half of
                // the ellipse, the bowl of a breve.
                cv::ellipse(image_, pt(cx - adv * 0.08, top - cap_px * 0.34),
                            cv::Size(int(std::lround(adv * 0.26 * kSub)), int(std::lround(cap_px * 0.16 * kSub))), 0, 0,
                            180, style.colour, thick, cv::LINE_AA, kShiftBits);
                break;
            case Mark::cedilla:
                // A short stem below the baseline, then a hook to the left.
                cv::line(image_, pt(cx - adv * 0.08, baseline), pt(cx - adv * 0.08, baseline + cap_px * 0.22),
                         style.colour, thick, cv::LINE_AA, kShiftBits);
                cv::line(image_, pt(cx - adv * 0.08, baseline + cap_px * 0.22),
                         pt(cx - adv * 0.26, baseline + cap_px * 0.3), style.colour, thick, cv::LINE_AA, kShiftBits);
                break;
            default: break;
        }
        x += adv;
    }
}

// Records where an element is, without drawing. Entries include the rounded shift, and a name may
// occur more than once.
void Canvas::place(std::string name, const cv::Rect& rect) {
    const cv::Point off(static_cast<int>(std::lround(shift_.x)), static_cast<int>(std::lround(shift_.y)));
    placements_.push_back({std::move(name), rect + off});
}

void Canvas::move_placed(std::string_view name, cv::Point by, const cv::Scalar& fill_bgr) {
    // Searches from the back, so the latest entry of that name is taken. An unknown name changes
    // nothing.
    for (auto it = placements_.rbegin(); it != placements_.rend(); ++it) {
        if (it->name != name) continue;
        const cv::Point off(static_cast<int>(std::lround(shift_.x)), static_cast<int>(std::lround(shift_.y)));
        // The stored rectangle includes the shift and to_image adds it again, so it is taken off
        // here.
        const cv::Rect2d old(it->rect - off);
        const cv::Rect bounds(0, 0, image_.cols, image_.rows);
        const cv::Rect from = to_image(old) & bounds;
        // Copied before fill() paints over the old place.
        const cv::Mat pixels = image_(from).clone();
        fill(old, fill_bgr);
        // A zero move removes the element: its pixels are painted over and its entry is dropped. A
        // reverse iterator's base() is one past its element, so next(it).base() points at the
        // element itself.
        if (by == cv::Point()) {
            placements_.erase(std::next(it).base());
            return;
        }
        const cv::Rect to = to_image(cv::Rect2d(old.x + by.x, old.y + by.y, old.width, old.height));
        // Takes the size of the copied pixels, since rounding at the new place could give one
        // pixel more or less. A patch that would cross the image edge is not drawn, but its entry
        // still moves.
        const cv::Rect dest = cv::Rect(to.tl(), from.size()) & bounds;
        if (dest.size() == from.size()) pixels.copyTo(image_(dest));
        it->rect += by;
        return;
    }
}

}  // namespace zelto::testing
