// The coordinate line and its grammar.
#include "vision/coord_line.hpp"

#include <regex>
#include <span>
#include <string>

#include "vision/reading.hpp"

namespace zelto::vision {

namespace {

const std::regex& coord_pattern() {
    // The pattern is tied to the end of the text only, and one to four digits per value keep the
    // later std::stoi far inside int.
    static const std::regex re("X:(\\d{1,4})Y:(\\d{1,4})$");
    return re;
}

}  // namespace

MapReading agree(const std::vector<MapReading>& readings) {
    // An absent first reading ends it here, so in the loop an absent later one differs from a
    // present value and also gives nothing.
    if (readings.empty() || !readings.front()) return std::nullopt;
    for (const auto& r : readings)
        if (r != readings.front()) return std::nullopt;
    return readings.front();
}

std::optional<CoordText> parse_xy(const GlyphClassifier& glyphs, const PartList& parts) {
    const int n = static_cast<int>(parts.size());
    int start = -1;
    // The colon must directly follow the X, so a lone X in the text before is passed over. Only
    // the first such pair is tried.
    for (int i = 0; i + 1 < n; ++i)
        if (glyphs.classify(parts[i].part).ch == "X" && glyphs.is_colon(parts[i + 1].part)) {
            start = i + 2;
            break;
        }
    if (start < 0) return std::nullopt;

    std::string x_digits;
    // Y is allowed among the digits because it is what ends the X value; running out of parts
    // before it gives nothing.
    const std::string x_allowed = std::string(DIGITS) + "Y";
    int i = start;
    for (;; ++i) {
        if (i >= n) return std::nullopt;
        const Glyph g = glyphs.classify(parts[i].part, x_allowed);
        if (!g.sure) return std::nullopt;
        if (g.ch == "Y") break;
        x_digits += g.ch;
    }
    if (i + 1 >= n || !glyphs.is_colon(parts[i + 1].part)) return std::nullopt;

    std::string y_digits;
    std::optional<int> last_right;
    const PartAt* pending = nullptr;
    for (int k = i + 2; k < n; ++k) {
        const PartAt& p = parts[k];
        // A thin part after the first Y digit is held back and counts as a digit only if another
        // part follows. At the end of the line it is dropped: 4, 2, thin gives 42 and last_right
        // stays at the 2. Two thin parts in a row give nothing.
        if (!y_digits.empty() && glyphs.is_thin(p.part)) {
            if (pending) return std::nullopt;
            pending = &p;
            continue;
        }
        if (pending) {
            const auto [held, held_w] = glyphs.digit(pending->part);
            if (!held.sure) return std::nullopt;
            y_digits += held.ch;
            pending = nullptr;
        }
        const auto [g, w] = glyphs.digit(p.part);
        if (!g.sure) return std::nullopt;
        y_digits += g.ch;
        last_right = p.x + w;
    }
    if (!last_right) return std::nullopt;

    const std::string text = "X:" + x_digits + "Y:" + y_digits;
    std::smatch m;
    // Rejects what the loops let through: no X digits at all, or more than four in either value.
    if (!std::regex_search(text, m, coord_pattern())) return std::nullopt;
    const std::string gx = m[1].str(), gy = m[2].str();
    // A single "0" passes, "07" does not.
    if ((gx.size() > 1 && gx[0] == '0') || (gy.size() > 1 && gy[0] == '0')) return std::nullopt;
    const int cx = std::stoi(gx), cy = std::stoi(gy);
    if (cx < 0 || cx > MAP_MAX || cy < 0 || cy > MAP_MAX) return std::nullopt;
    return CoordText{cx, cy, *last_right};
}

CoordLine::Settings CoordLine::Settings::from_config(const core::Section& c,
                                                     const std::filesystem::path& magnifier_file) {
    Settings s;
    s.coord_roi = reading::to_cv(c.rect("coord_roi"));
    s.magnifier = load_template(magnifier_file);
    s.mag_roi = reading::to_cv(c.rect("mag_roi"));
    s.mag_min_score = c.real("mag_min_score");
    s.mag_gap = {c.integer("mag_gap_min"), c.integer("mag_gap_max")};
    return s;
}

MapReading CoordLine::read_map_coords(const FittedFrame& fitted, const GlyphClassifier& glyphs) const {
    const auto [roi, pixels] = fitted.region(s_.coord_roi);
    if (roi.empty()) return std::nullopt;
    const auto parsed = parse_xy(glyphs, glyphs.parts_at(pixels));
    if (!parsed) return std::nullopt;
    const auto mag = magnifier_x(fitted);
    if (!mag) return std::nullopt;
    // last_right counts from the region's left edge, so roi.x brings it into the fitted frame's
    // columns, where magnifier_x answers. With roi.x 228, last_right 100 and the magnifier at 335
    // the gap is 7. A last digit missed by the parse widens the gap, which the upper bound can
    // catch.
    const int gap = *mag - (roi.x + parsed->last_right);
    if (gap < s_.mag_gap.first || gap > s_.mag_gap.second) return std::nullopt;
    return MapPos{parsed->x, parsed->y};
}

std::optional<int> CoordLine::magnifier_x(const FittedFrame& fitted) const {
    // Without a template or a search region there is no position, and read_map_coords then gives
    // nothing either.
    if (!s_.magnifier || !s_.mag_roi) return std::nullopt;
    const auto [roi, pixels] = fitted.region(*s_.mag_roi);
    if (roi.empty()) return std::nullopt;
    const auto m = best_match(pixels, std::span<const Template>(&*s_.magnifier, 1));
    if (!m || m->score < s_.mag_min_score) return std::nullopt;
    return roi.x + m->x;
}

}  // namespace zelto::vision
