/*
 * Decides whether a march is heading to a node from coloured patches around it. Both entry points
 * cut a square around the node and pass it to judge with its top-left corner. For each colour in
 * turn, judge has fragments turn the square into patches with clearance, centroid and vividness,
 * then looks for a marker and a second patch lying on a direction from out_dirs; the first such
 * pair ends the search. Pixels are addressed within the square, while patch positions are in frame
 * pixels, so origin has to be added or taken off between the two.
 */
#include "vision/march.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <opencv2/imgproc.hpp>

#include "vision/crop.hpp"

namespace zelto::vision {

namespace {

// Median value of the pixels around a patch (4 pixels of margin, clipped to the
// square) that are not of the colour; 0.0 when every one of them is.
double background_v(const cv::Mat& hsv, const cv::Mat& mask, int x, int y, int w, int h, int pad = 4) {
    // The corner is clamped at 0 and the width counted from the clamped corner, so the far edge
    // stays at x + w + pad. A patch at x = 2, w = 6 with pad 4 gives columns 0 to 11.
    const int ya = std::max(y - pad, 0), xa = std::max(x - pad, 0);
    const cv::Rect window = vision::clip_rect(hsv.size(), xa, ya, x + w + pad - xa, y + h + pad - ya);
    if (window.empty()) return 0.0;
    cv::Mat value, outside;
    cv::extractChannel(hsv(window), value, 2);
    // The mask holds the whole colour, so other patches of the same colour in the window are left
    // out of the median too.
    cv::compare(mask(window), 0, outside, cv::CMP_EQ);
    return masked_median(value, outside).value_or(0.0);
}

// Unit vectors from the node's centre and from the nearest point of its box
// towards (mx, my), each only when that point is at least 3 pixels away.
std::vector<cv::Point2d> out_dirs(const Blob& node, double mx, double my) {
    const cv::Point c = node.center();
    // The second point is (mx, my) clamped to the node's box. For a wide node the two directions
    // differ clearly, and judge accepts a match with either one.
    const cv::Point2d refs[] = {
        {static_cast<double>(c.x), static_cast<double>(c.y)},
        {std::min(std::max(mx, static_cast<double>(node.x)), static_cast<double>(node.x + node.w)),
         std::min(std::max(my, static_cast<double>(node.y)), static_cast<double>(node.y + node.h))},
    };
    std::vector<cv::Point2d> dirs;
    for (const cv::Point2d& p : refs) {
        const cv::Point2d d(mx - p.x, my - p.y);
        const double len = std::hypot(d.x, d.y);
        // A shorter vector gives an unreliable direction, and a zero one would divide by zero.
        // With both points too close the list is empty and the marker can't match.
        if (len >= 3.0) dirs.push_back(d / len);
    }
    return dirs;
}

}  // namespace

MarchColor MarchColor::from_config(const core::Section& d, int core_s_min, int core_v_min) {
    // Keys that are absent keep the field defaults of MarchColor, apart from the two core
    // minimums, which take the caller's values.
    MarchColor c;
    c.rng = HsvRange::from_config(d);
    c.core_s_min = d.integer_or("core_s_min", core_s_min);
    c.core_v_min = d.integer_or("core_v_min", core_v_min);
    c.core_s_max = d.integer_or("core_s_max", c.core_s_max);
    c.part_max_px = d.integer_or("part_max_px", c.part_max_px);
    c.marker_min_w = d.integer_or("marker_min_w", c.marker_min_w);
    c.bg_v_min = d.integer_or("bg_v_min", c.bg_v_min);
    return c;
}

// The angle limit is turned into a cosine once, so judge compares dot products without an arc
// cosine. The vividness test uses the limits held in each colour; the detector's own core_s_min
// and core_v_min don't enter it.
MarchDetector::MarchDetector(std::vector<MarchColor> colors, int ring_px, int near_px, int min_area, int max_area,
                             double collinear_deg, std::vector<cv::Rect> exclude, int core_s_min, int core_v_min)
    : colors_(std::move(colors)),
      ring_px_(ring_px),
      near_px_(near_px),
      min_area_(min_area),
      max_area_(max_area),
      exclude_(std::move(exclude)),
      core_s_min_(core_s_min),
      core_v_min_(core_v_min),
      cos_limit_(std::cos(collinear_deg * std::numbers::pi / 180.0)) {}

MarchDetector MarchDetector::from_config(const core::Config& cfg) {
    const core::Section m(cfg, "vision.march");
    const int core_s_min = m.integer("core_s_min");
    const int core_v_min = m.integer("core_v_min");
    std::vector<MarchColor> colors;
    const core::Section list = m.section("colors");
    // Colours are tried by judge in the order the members are listed here.
    for (const auto& name : list.members())
        colors.push_back(MarchColor::from_config(list.section(name), core_s_min, core_v_min));
    const int ring_px = m.integer("ring_px");
    const int near_px = m.integer("near_px");
    const int min_area = m.integer("min_area");
    const int max_area = m.integer("max_area");
    const double collinear_deg = m.real("collinear_deg");
    std::vector<cv::Rect> exclude = core::Section(cfg, "vision").convert("map_exclude", rects_from_json);
    return MarchDetector(std::move(colors), ring_px, near_px, min_area, max_area, collinear_deg, std::move(exclude),
                         core_s_min, core_v_min);
}

// Returns the patches of one colour that may take part in a match, in frame pixels. Cheap tests on
// box, area and centroid come first; the scan of single pixels is left for the survivors. A patch
// that isn't vivid stays in the list, since it can still be the second patch of a pair.
std::vector<MarchDetector::Fragment> MarchDetector::fragments(const Square& square, cv::Point origin, const Blob& node,
                                                              const MarchColor& color) const {
    const cv::Mat mask = square.mask(color.rng);
    // Returning here also spares the HSV conversion, which square.hsv() makes on its first call.
    if (cv::countNonZero(mask) == 0) return {};
    const cv::Mat& square_hsv = square.hsv();
    const Labelled found = label_regions(mask);

    const cv::Point c = node.center();
    const int bx0 = node.x, by0 = node.y, bx1 = node.x + node.w, by1 = node.y + node.h;
    std::vector<Fragment> out;
    // Label 0 is the background, so patches start at 1.
    for (size_t label = 1; label < found.regions.size(); ++label) {
        const Region& region = found.regions[label];
        const int x = region.box.x + origin.x, y = region.box.y + origin.y;
        const int w = region.box.width, h = region.box.height, area = region.area;
        const double px = region.centroid.x + origin.x, py = region.centroid.y + origin.y;

        if (area < min_area_ || area > max_area_) continue;
        if (color.part_max_px > 0 && std::max(w, h) > color.part_max_px) continue;
        // The square's corners lie farther from the centre than ring_px; this narrows the search
        // to a circle.
        if (std::hypot(px - c.x, py - c.y) > ring_px_) continue;
        // A patch centred on the node, edges included, belongs to the node's own picture and gives
        // no direction away from it.
        if (bx0 <= px && px <= bx1 && by0 <= py && py <= by1) continue;
        const bool excluded = std::any_of(exclude_.begin(), exclude_.end(), [&](const cv::Rect& e) {
            return e.x <= px && px < e.x + e.width && e.y <= py && py < e.y + e.height;
        });
        if (excluded) continue;

        // Horizontal and vertical clearance added up, each 0 where the boxes overlap. For a node
        // spanning x 100 to 140, a patch at x = 143 in the same rows has gap 3; starting 2 rows
        // below the node as well, it has gap 5.
        const int gap = std::max({bx0 - (x + w), x - bx1, 0}) + std::max({by0 - (y + h), y - by1, 0});

        // Per-pixel statistics only for the patches that got this far.
        int s_hi = 0, s_lo = 255, v_hi = 0;
        const cv::Rect box(x - origin.x, y - origin.y, w, h);
        for (int row = box.y; row < box.y + box.height; ++row) {
            const int* lab = found.labels.ptr<int>(row);
            const cv::Vec3b* px_hsv = square_hsv.ptr<cv::Vec3b>(row);
            for (int k = box.x; k < box.x + box.width; ++k) {
                // The box can also hold pixels of other patches or of the background, which must
                // not count here.
                if (lab[k] != static_cast<int>(label)) continue;
                s_hi = std::max<int>(s_hi, px_hsv[k][1]);
                s_lo = std::min<int>(s_lo, px_hsv[k][1]);
                v_hi = std::max<int>(v_hi, px_hsv[k][2]);
            }
        }
        // The limits are met by the patch as a whole: the strongest saturation, the weakest
        // saturation and the highest value may come from three different pixels.
        bool vivid =
            s_hi >= color.core_s_min && s_lo <= color.core_s_max && v_hi >= color.core_v_min && w >= color.marker_min_w;
        // The surroundings are measured just for patches near enough to be markers; judge ignores
        // the vividness of the others.
        if (vivid && color.bg_v_min > 0 && gap <= near_px_) {
            vivid = background_v(square_hsv, mask, box.x, box.y, w, h) >= color.bg_v_min;
        }
        out.push_back({gap, px, py, vivid});
    }
    return out;
}

namespace {

// The square around the node's centre, ring_px on each side, cut at the frame's edges.
cv::Rect square_of(cv::Size frame, const Blob& node, int ring_px) {
    const cv::Point c = node.center();
    // Clamping the corner and counting the size from it keeps the right and lower edges at ring_px
    // from the centre, even for a node at the frame's border.
    const int x0 = std::max(c.x - ring_px, 0), y0 = std::max(c.y - ring_px, 0);
    return vision::clip_rect(frame, x0, y0, c.x + ring_px - x0, c.y + ring_px - y0);
}

}  // namespace

cv::Mat MarchDetector::Square::mask(const HsvRange& rng) const {
    // Which matrix was given decides the route. A square made from BGR keeps masking from BGR
    // after its HSV copy exists.
    return bgr_.empty() ? hsv_range_mask(hsv_, rng) : hsv_mask(bgr_, rng);
}

const cv::Mat& MarchDetector::Square::hsv() const {
    // Made at the first call and kept in the mutable member, so the colours tested afterwards
    // reuse it.
    if (hsv_.empty()) cv::cvtColor(bgr_, hsv_, cv::COLOR_BGR2HSV);
    return hsv_;
}

bool MarchDetector::incoming(const cv::Mat& frame, const Blob& node) const {
    const cv::Rect square = square_of(frame.size(), node, ring_px_);
    if (square.empty()) return false;
    // Masks straight from BGR; the HSV square is made only when some colour shows.
    return judge(Square(frame(square), cv::Mat()), square.tl(), node);
}

bool MarchDetector::incoming_hsv(const cv::Mat& frame_hsv, const Blob& node) const {
    const cv::Rect square = square_of(frame_hsv.size(), node, ring_px_);
    if (square.empty()) return false;
    return judge(Square(cv::Mat(), frame_hsv(square)), square.tl(), node);
}

// Marker and second patch must come from the same colour. The order of the pair matters: the
// vector runs from the marker to the other patch and has to point away from the node.
bool MarchDetector::judge(const Square& square, cv::Point origin, const Blob& node) const {
    for (const MarchColor& color : colors_) {
        const std::vector<Fragment> frags = fragments(square, origin, node, color);
        for (const Fragment& marker : frags) {
            if (marker.gap > near_px_ || !marker.vivid) continue;
            const std::vector<cv::Point2d> dirs = out_dirs(node, marker.px, marker.py);
            for (const Fragment& other : frags) {
                const cv::Point2d v(other.px - marker.px, other.py - marker.py);
                const double dist = std::hypot(v.x, v.y);
                // This drops the marker paired with itself (distance 0, which would divide by zero
                // below) and patches too close to give a direction.
                if (dist < 4.0) continue;
                for (const cv::Point2d& out : dirs) {
                    // An angle of exactly collinear_deg counts, whatever the rounding.
                    if (v.dot(out) / dist >= cos_limit_ - 1e-12) return true;
                }
            }
        }
    }
    return false;
}

}  // namespace zelto::vision
