#pragma once
// The coordinates printed in node and city info boxes, right of the box's label
// (an anchor the screen recognition found). In the normal layout the dark text
// is read with the glyph classifier and the coordinate grammar (BoxText). In the
// small layout the game draws the box at 0.8 scale and the bot scales each grab
// up to the reference frame, so the text is read with templates of its own, from
// a darkness image, in reference-frame pixels (BoxReader).
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "core/config.hpp"
#include "core/values.hpp"
#include "vision/coord_line.hpp"
#include "vision/fitted_frame.hpp"
#include "vision/glyph_classifier.hpp"
#include "vision/template.hpp"

namespace zelto::vision {

// The normal layout's box text, read in the reading profile's fitted frame.
class BoxText {
public:
    struct Settings {
        std::pair<int, int> text{0, 0};         // V max, S max of dark box text
        std::optional<std::array<int, 4>> roi;  // dx, dy, w, h from the label's right edge and top

        // From a reading profile's settings (box_text_v_max, box_text_s_max, box_roi).
        static Settings from_config(const core::Section& c);
    };

    explicit BoxText(Settings settings) : s_(settings) {}
    const Settings& settings() const { return s_; }

    // The coordinates right of an anchor given in pixels of the frame the fitted
    // frame was made from.
    MapReading read_box_coords(const FittedFrame& frame, const Match& anchor, const GlyphClassifier& glyphs) const;

private:
    Settings s_;
};

class BoxReader {
public:
    // The twelve characters that have templates.
    static constexpr std::string_view CHARS = "0123456789XY";

    struct Settings {
        cv::Size size{12, 18};
        int dark_min = 60;
        int width = 260;
        std::pair<int, int> pad{-4, 6};
        int max_h = 16;
        int colon_w = 3;
        int gap_end = 12;
        int colon_max_h = 9;
        int frag_gap = 3;
        int baseline_tol = 2;
        double min_score = 0.55;
        double min_margin = 0.12;

        // From the section vision.box720.
        static Settings from_config(const core::Section& c);
    };

    // One character cut from the strip: a colon (no image) or a darkness image of
    // `size`, as 32-bit float.
    struct Glyph {
        bool colon = false;
        cv::Mat image;
    };

    // Templates: character -> 32-bit float grey image of exactly settings.size
    // (InvalidValueError otherwise).
    BoxReader(std::map<std::string, cv::Mat> templates, Settings settings);

    // The reader of vision.box720, or nothing (with a log line) when the template
    // folder does not hold exactly the twelve characters, each of `size`.
    static std::optional<BoxReader> from_config(const core::Config& cfg);

    // 255 - V - S per pixel, clipped to 0..255: dark unsaturated pixels bright.
    static cv::Mat darkness(const cv::Mat& roi_bgr);

    std::vector<Glyph> glyphs(const cv::Mat& frame, const Match& anchor) const;
    // Every template's score for a character image, best first (equal scores: the
    // later character first).
    std::vector<std::pair<double, std::string>> rank(const cv::Mat& g) const;
    // The text right of the anchor, or nothing when a character is unsure.
    std::optional<std::string> text(const cv::Mat& frame, const Match& anchor) const;
    // "X:" digits "Y:" digits, no leading zero, both values on the map; else nothing.
    MapReading read(const cv::Mat& frame, const Match& anchor) const;

    const Settings& settings() const { return s_; }

private:
    std::map<std::string, cv::Mat> tpl_;
    Settings s_;
};

}  // namespace zelto::vision
