#pragma once
// The info-box coordinates in the small layout: the game draws the box at 0.8
// scale and the bot scales each grab up to the reference frame, so the dark text
// right of the box's label is read with templates of its own, from a darkness
// image, in reference-frame pixels.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "core/config.hpp"
#include "vision/ocr.hpp"
#include "vision/template.hpp"

namespace zelto::vision {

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

        // From the section vision.box720 (missing key: NotFoundError; a value that
        // is no number: InvalidValueError).
        static Settings from_json(const core::Json& c);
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
