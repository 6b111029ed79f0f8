/*
 * Paints artificial map pictures with OpenCV: textured ground, clusters of red crystals, shapes
 * that resemble them in part, and the badge or march line that marks a cluster. The ground has to
 * come first, because painting it overwrites the whole frame. The node function then picks a shape
 * by status and returns its box, and the badge and the march line are placed from that box.
 * Cluster and roof boxes are measured by comparing the frame before and after drawing, while the
 * banner and ring boxes are computed from their geometry. Shapes are drawn without antialiasing,
 * so no blended colours appear at their edges.
 */
#include "support/draw_gems.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace zelto::testing {

namespace {

constexpr double DEG = std::numbers::pi / 180.0;

// One crystal: a six-sided prism seen from the side, its axis tilted by
// `tilt_deg` from upright (positive leans right), two lit faces and a ridge.
struct Crystal {
    // Image y grows downwards, so a positive `by` puts the foot below the centre. Lengths are
    // pixels at scale 1.
    double bx, by;  // middle of its foot, relative to the node's centre
    double tilt_deg;
    double length;
    double half_width;
};

// Back to front: the small outer crystals first, the tall middle one last.
constexpr Crystal CLUSTER[] = {
    {-21, 22, -44, 21, 7}, {22, 22, 42, 23, 7}, {-11, 24, -24, 36, 9}, {12, 24, 22, 38, 9}, {0, 25, 0, 51, 11},
};

struct Palette {
    cv::Scalar lit, shade, edge, glint, rock;
};

Palette crystal_palette(bool night) {
    // Saturation stays between the detector's 150 and 215 in both looks; the
    // night look only loses brightness (the outline stays above value 45).
    const double k = night ? 0.6 : 1.0;
    // Only brightness is scaled. At night the outline's 88 becomes 53, which keeps it above 45.
    // The glint and the rock, with saturations of 40 and 70, lie outside the range named above.
    auto v = [&](int value) { return static_cast<int>(std::lround(value * k)); };
    return {hsv_color(176, 168, v(235)), hsv_color(178, 196, v(168)), hsv_color(0, 212, v(88)),
            hsv_color(175, 40, v(252)), hsv_color(18, 70, v(92))};
}

// The offset is rounded before the whole-pixel centre is added, so a shape has the same pixels
// wherever it stands. At scale 0.85 an x of -21 becomes -17.85 and then -18.
cv::Point to_px(cv::Point center, double scale, double x, double y) {
    return {center.x + static_cast<int>(std::lround(x * scale)), center.y + static_cast<int>(std::lround(y * scale))};
}

// The points must form a convex outline, given in order around it.
void fill(cv::Mat& frame, const std::vector<cv::Point>& pts, const cv::Scalar& color) {
    cv::fillConvexPoly(frame, pts, color, cv::LINE_8);
}

void draw_crystal(cv::Mat& frame, cv::Point center, double scale, const Crystal& c, const Palette& p) {
    const double a = c.tilt_deg * DEG;
    // At tilt 0 the axis is (0, -1), straight up in the image, and the across direction is (1, 0).
    // A tilt of 42 turns the axis to about (0.67, -0.74), leaning right.
    const double ax = std::sin(a), ay = -std::cos(a);  // along the axis, upwards
    const double qx = std::cos(a), qy = std::sin(a);   // across it, to the right
    // Length of the pointed end. The middle crystal has half width 11, so its tip takes 13.75 and
    // its shoulders sit at 37.25 of its 51.
    const double tip = c.half_width * 1.25;
    auto at = [&](double along, double across) {
        return to_px(center, scale, c.bx + along * ax + across * qx, c.by + along * ay + across * qy);
    };
    const cv::Point foot = at(0, 0), foot_l = at(0, -c.half_width), foot_r = at(0, c.half_width);
    const cv::Point sh_l = at(c.length - tip, -c.half_width), sh_r = at(c.length - tip, c.half_width);
    const cv::Point top = at(c.length, 0);
    // The two faces share the line from foot to top, which forms the ridge. The outline follows
    // them so that they do not cover it, and it stays open along the foot.
    fill(frame, {foot, foot_l, sh_l, top}, p.lit);
    fill(frame, {foot, top, sh_r, foot_r}, p.shade);
    const std::vector<cv::Point> outline{foot_l, sh_l, top, sh_r, foot_r};
    cv::polylines(frame, outline, false, p.edge, 1, cv::LINE_8);
    cv::line(frame, at(c.length * 0.18, -c.half_width * 0.55), at(c.length * 0.62, -c.half_width * 0.55), p.glint, 1,
             cv::LINE_8);
}

// The bounding box of the pixels that differ between two canvases.
cv::Rect changed_box(const cv::Mat& before, const cv::Mat& after) {
    cv::Mat diff, any;
    cv::absdiff(before, after, diff);
    cv::cvtColor(diff, any, cv::COLOR_BGR2GRAY);
    std::vector<cv::Point> pts;
    cv::findNonZero(any > 0, pts);
    // Without a changed pixel, as when the shape falls wholly outside the frame, the box is empty.
    return pts.empty() ? cv::Rect() : cv::boundingRect(pts);
}

cv::Rect draw_cluster(cv::Mat& frame, cv::Point center, bool night) {
    const double scale = night ? 0.85 : 1.0;
    const Palette p = crystal_palette(night);
    // The rock comes first so that the crystals stand in front of it. Its half axes are cut to
    // whole pixels: 38 and 8 become 32 and 6 at night.
    cv::ellipse(frame, to_px(center, scale, 0, 24), cv::Size(static_cast<int>(38 * scale), static_cast<int>(8 * scale)),
                0, 0, 360, p.rock, cv::FILLED, cv::LINE_8);
    // The box of the red pixels: the crystals alone, without the rock.
    const cv::Mat before = frame.clone();
    for (const Crystal& c : CLUSTER) draw_crystal(frame, center, scale, c, p);
    return changed_box(before, frame);
}

cv::Rect draw_roof(cv::Mat& frame, cv::Point center) {
    const cv::Mat before = frame.clone();
    fill(frame,
         {center + cv::Point(-30, 4), center + cv::Point(-18, -16), center + cv::Point(4, -16),
          center + cv::Point(-4, 4)},
         hsv_color(4, 122, 165));
    fill(
        frame,
        {center + cv::Point(-4, 4), center + cv::Point(4, -16), center + cv::Point(20, -16), center + cv::Point(30, 4)},
        hsv_color(3, 134, 128));
    cv::rectangle(frame, center + cv::Point(-26, 5), center + cv::Point(26, 20), hsv_color(24, 60, 150), cv::FILLED);
    // The intersection keeps rows -16 to 4 around the centre, which is the roof alone; the wall
    // starts at row 5.
    return changed_box(before, frame) & cv::Rect(center.x - 30, center.y - 16, 61, 21);
}

cv::Rect draw_banner(cv::Mat& frame, cv::Point center) {
    cv::line(frame, center + cv::Point(-16, -26), center + cv::Point(-16, 30), hsv_color(20, 80, 70), 3);
    // The returned box is the cloth without its pole, which is 3 wide around x -16 and so ends
    // just left of it. The cloth's saturation of 250 is above the crystals' range.
    const cv::Rect cloth(center.x - 14, center.y - 26, 32, 40);
    cv::rectangle(frame, cloth, hsv_color(0, 250, 228), cv::FILLED);
    cv::rectangle(frame, cv::Rect(cloth.x, cloth.y + 14, cloth.width, 6), hsv_color(178, 252, 190), cv::FILLED);
    return cloth;
}

cv::Rect draw_ring(cv::Mat& frame, cv::Point center) {
    // The ring's hue and saturation, 178 and 185, fit the crystals, so its shape is what sets it
    // apart. Radius 30 with thickness 7 reaches 33 pixels out, and 33 on each side plus the centre
    // makes 67.
    cv::circle(frame, center, 30, hsv_color(178, 185, 205), 7, cv::LINE_8);
    return {center.x - 33, center.y - 33, 67, 67};
}

}  // namespace

cv::Scalar hsv_color(int h, int s, int v) {
    // A single pixel goes through OpenCV's own conversion, so the 8-bit scale applies: hue is half
    // the angle, 0 to 179, and saturation and value run to 255. The result is in BGR order.
    cv::Mat px(1, 1, CV_8UC3, cv::Scalar(h, s, v)), bgr;
    cv::cvtColor(px, bgr, cv::COLOR_HSV2BGR);
    const cv::Vec3b c = bgr.at<cv::Vec3b>(0, 0);
    return {static_cast<double>(c[0]), static_cast<double>(c[1]), static_cast<double>(c[2])};
}

void draw_pickaxe_badge(cv::Mat& frame, cv::Point c) {
    // The disc stays below the blue march colour's saturation.
    cv::circle(frame, c, 14, hsv_color(101, 110, 212), cv::FILLED, cv::LINE_8);
    cv::circle(frame, c, 14, hsv_color(108, 150, 112), 2, cv::LINE_8);
    const cv::Scalar white(250, 250, 250);
    cv::line(frame, c + cv::Point(-7, 7), c + cv::Point(3, -3), white, 2, cv::LINE_8);             // the handle
    // The half ellipse, turned by 45 degrees, bulges to the upper right, away from the handle.
    cv::ellipse(frame, c + cv::Point(3, -3), cv::Size(8, 3), 45, 180, 360, white, 2, cv::LINE_8);  // the head
}

void draw_march(cv::Mat& frame, const cv::Rect& node, MarchDrawColor color, double from_deg, int reach_px) {
    // The angle gives the side the march comes from, in image directions: 0 is right of the node
    // and 90 is below it.
    const double dx = std::cos(from_deg * DEG), dy = std::sin(from_deg * DEG);
    const cv::Point2d c(node.x + node.width / 2.0, node.y + node.height / 2.0);
    // Where the line leaves the node's box.
    const double exit_x = std::abs(dx) > 1e-9 ? (node.width / 2.0) / std::abs(dx) : 1e9;
    // A direction parallel to an edge never crosses it; the huge value makes the other edge decide
    // and avoids a division by almost zero.
    const double exit_y = std::abs(dy) > 1e-9 ? (node.height / 2.0) / std::abs(dy) : 1e9;
    // For a box of 60 x 50 and angle 0 the exits are 30 and 1e9, so the first dash is centred at
    // 39. The 9 extra pixels keep a dash, which reaches 4.5 back, off the crystals.
    const double start = std::min(exit_x, exit_y) + 9.0;
    // The reach is measured from the node's centre, not from its edge. Starting at 39 with a reach
    // of 80, dashes stand at 39, 56 and 73; a reach below the start draws nothing.
    for (double t = start; t <= reach_px; t += 17.0) {
        const cv::Point2d p(c.x + t * dx, c.y + t * dy);
        // Positive `along` points away from the node, so the chevron's middle point at -4 is the
        // one nearest to it.
        auto pt = [&](double along, double across) {
            return cv::Point(static_cast<int>(std::lround(p.x + along * dx - across * dy)),
                             static_cast<int>(std::lround(p.y + along * dy + across * dx)));
        };
        switch (color) {
            case MarchDrawColor::Blue:
                cv::line(frame, pt(-4.5, 0), pt(4.5, 0), hsv_color(102, 235, 245), 4, cv::LINE_8);
                break;
            case MarchDrawColor::Green:
                cv::line(frame, pt(-4.5, 0), pt(4.5, 0), hsv_color(58, 245, 225), 4, cv::LINE_8);
                break;
            case MarchDrawColor::White: {
                // Chevrons pointing at the node, wide enough in every direction.
                const std::vector<cv::Point> chevron{pt(4, -5.5), pt(-4, 0), pt(4, 5.5)};
                cv::polylines(frame, chevron, false, cv::Scalar(255, 255, 255), 2, cv::LINE_8);
                break;
            }
        }
    }
}

DrawnNode draw_gem_node(cv::Mat& frame, cv::Point center, GemDrawStatus status, const GemLook& look) {
    // The shapes that are not gems return here, without a badge, and ignore the look.
    switch (status) {
        case GemDrawStatus::NotGemDull: return {draw_roof(frame, center), std::nullopt};
        case GemDrawStatus::NotGemVivid: return {draw_banner(frame, center), std::nullopt};
        case GemDrawStatus::NotGemShape: return {draw_ring(frame, center), std::nullopt};
        default: break;
    }
    DrawnNode node{draw_cluster(frame, center, look.night), std::nullopt};
    switch (status) {
        case GemDrawStatus::Taken:
            // The badge reaches about 15 pixels from its centre, so 20 above the box leaves a
            // small gap and the box still describes the crystals alone.
            node.badge = cv::Point(center.x, node.box.y - 20);
            draw_pickaxe_badge(frame, *node.badge);
            break;
        case GemDrawStatus::MarchBlue:
            draw_march(frame, node.box, MarchDrawColor::Blue, look.march_from_deg, look.march_reach_px);
            break;
        case GemDrawStatus::MarchGreen:
            draw_march(frame, node.box, MarchDrawColor::Green, look.march_from_deg, look.march_reach_px);
            break;
        case GemDrawStatus::MarchWhite:
            draw_march(frame, node.box, MarchDrawColor::White, look.march_from_deg, look.march_reach_px);
            break;
        default: break;
    }
    return node;
}

void paint_ground(cv::Mat& frame, Ground ground, unsigned seed) {
    struct Base {
        int h, s, v;
    } base{};
    switch (ground) {
        case Ground::Grass: base = {42, 130, 150}; break;
        case Ground::Sand: base = {21, 95, 175}; break;
        case Ground::Night: base = {55, 95, 112}; break;
    }
    // A frame that already has a size keeps it; the default size is used just for an empty one.
    if (frame.empty()) frame.create(900, 1600, CV_8UC3);
    const cv::Size size = frame.size();
    cv::RNG rng(seed);
    // Broad patches, then fine grain, on each HSV channel.
    auto layer = [&](int cells, double amplitude) {
        // A small random grid is enlarged smoothly, so `cells` is roughly the patch size in
        // pixels: 90 on a 1600 x 900 frame gives a grid of 17 x 10. The minimum of 2 keeps the
        // grid usable on tiny frames.
        cv::Mat coarse(std::max(2, size.height / cells), std::max(2, size.width / cells), CV_32F), out;
        rng.fill(coarse, cv::RNG::UNIFORM, -amplitude, amplitude);
        cv::resize(coarse, out, size, 0, 0, cv::INTER_CUBIC);
        return out;
    };
    // The layers are signed floats around zero, so the base is the channel's middle value.
    // Conversion to 8 bits comes after the sum, since it would cut negative offsets to 0.
    cv::Mat h = layer(90, 4.0) + layer(8, 1.5) + base.h;
    cv::Mat s = layer(70, 18.0) + layer(6, 6.0) + base.s;
    cv::Mat v = layer(60, 18.0) + layer(5, 9.0) + layer(2, 5.0) + base.v;
    std::vector<cv::Mat> channels(3);
    h.convertTo(channels[0], CV_8U);
    s.convertTo(channels[1], CV_8U);
    v.convertTo(channels[2], CV_8U);
    cv::Mat hsv, bgr;
    cv::merge(channels, hsv);
    cv::cvtColor(hsv, bgr, cv::COLOR_HSV2BGR);
    // Darker tufts and stones give the ground some structure.
    for (int i = 0; i < size.area() / 3000; ++i) {
        // The number of spots follows the area, 480 on a 1600 x 900 frame, so the density stays
        // the same at other sizes.
        const cv::Point at(rng.uniform(0, size.width), rng.uniform(0, size.height));
        const cv::Size axes(rng.uniform(2, 7), rng.uniform(1, 4));
        // The upper bound of uniform is exclusive for integers: hue shifts by -3 to 3, and
        // brightness drops by 18 to 34, so a spot is darker than the base colour.
        cv::ellipse(bgr, at, axes, rng.uniform(0, 180), 0, 360,
                    hsv_color(base.h + rng.uniform(-3, 4), base.s + rng.uniform(0, 25), base.v - rng.uniform(18, 35)),
                    cv::FILLED, cv::LINE_8);
    }
    bgr.copyTo(frame);
}

}  // namespace zelto::testing
