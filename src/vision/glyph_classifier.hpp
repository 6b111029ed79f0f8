#pragma once
// The glyph classifier: light or dark text cut out of a region by colour masks,
// split into character parts, and each part compared with one small template
// per character (no general text recognition).
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "core/values.hpp"

namespace zelto::vision {

inline constexpr std::string_view DIGITS = "0123456789";

// Template file stem -> character for the characters that are no file name.
const std::map<std::string, std::string, std::less<>>& file_to_char();
const std::map<std::string, std::string, std::less<>>& char_to_file();

// One classified character part.
struct Glyph {
    std::string ch;  // the character, "?" when not accepted
    double score = 0.0;
    bool sure = false;
    bool operator==(const Glyph&) const = default;
};

// A character image cut from a text mask (8-bit, 0 or 255, every column inked,
// empty rows above and below removed) and its leftmost column in the region.
struct PartAt {
    int x = 0;
    cv::Mat part;
};
using PartList = std::vector<PartAt>;

// ---- Masks and splitting -----------------------------------------------------

// 255 where a pixel is light text (V >= v_min and S <= s_max), 0 elsewhere, cut
// down to the band of text_h rows holding the most ink (no band for 0 or none).
cv::Mat text_mask(const cv::Mat& roi_bgr, int v_min, int s_max, std::optional<int> text_h = std::nullopt);
// The same for dark text: V <= v_max and S <= s_max.
cv::Mat dark_text_mask(const cv::Mat& roi_bgr, int v_max, int s_max, std::optional<int> text_h = std::nullopt);
// Clears every row outside the band of text_h rows with the most ink (the
// upper of equal bands); changes the mask in place and returns it.
cv::Mat& keep_band(cv::Mat& mask, std::optional<int> text_h);
// The rows from the first to the last inked one; an image without ink gives an
// empty image.
cv::Mat trim_rows(const cv::Mat& part);
// Column runs of ink as parts, a run wider than max_glyph_w but no wider than
// max_pair_w cut in two at its thinnest middle column; parts no taller than
// speck_max_h are dropped.
PartList split_glyphs_at(const cv::Mat& mask, std::optional<int> max_glyph_w = std::nullopt,
                         std::optional<int> max_pair_w = std::nullopt, int speck_max_h = 0);
std::vector<cv::Mat> split_glyphs(const cv::Mat& mask, std::optional<int> max_glyph_w = std::nullopt,
                                  std::optional<int> max_pair_w = std::nullopt, int speck_max_h = 0);

// ---- Classification ------------------------------------------------------------

// Resized to w x h by area interpolation, as 32-bit float on the 0..255 scale.
cv::Mat normalize(const cv::Mat& glyph, int w, int h);
// Normalised correlation coefficient of b laid on the top-left of a. A flat
// image (no variation) correlates with nothing: 0.
double similarity(const cv::Mat& a, const cv::Mat& b);

// The character templates "*.png" of a folder (characters named by their
// stems, see file_to_char), each normalised to w x h. File failures pass to
// the caller.
std::map<std::string, cv::Mat> load_glyphs(const std::filesystem::path& folder, int w, int h);

class GlyphClassifier {
public:
    struct Settings {
        int v_min = 170;  // light text
        int s_max = 70;
        int glyph_w = 8;  // template size
        int glyph_h = 11;
        int max_glyph_w = 9;
        int max_pair_w = 16;
        double min_score = 0.45;
        double min_margin = 0.05;
        std::optional<int> text_h;
        int speck_max_h = 0;
        int colon_max_w = 0;
        int digit_max_w = 0;

        // From a reading profile's settings (vision.ocr, see profile_settings).
        static Settings from_config(const core::Section& c);
    };

    // The glyph table holds each character's template, normalised to
    // glyph_w x glyph_h. Fewer than two templates: NotFoundError
    // "Karakter sablonu yok/eksik (templates/glyphs/)". A template of another
    // size is an InvalidValueError: such a reader would misread every frame.
    GlyphClassifier(std::map<std::string, cv::Mat> glyphs, Settings settings);

    const Settings& settings() const { return s_; }
    const std::map<std::string, cv::Mat>& glyphs() const { return glyphs_; }

    // Parts of a region's light text.
    PartList parts_at(const cv::Mat& roi_bgr) const;
    // Parts of a text mask, split with the classifier's widths.
    PartList parts_of_mask(const cv::Mat& mask) const;
    std::vector<Glyph> read_glyphs(const cv::Mat& roi_bgr) const;

    // The best of the allowed characters (all templates without `allowed`), "?"
    // unless it scores at least min_score and leads the second by min_margin.
    Glyph classify(const cv::Mat& part, std::optional<std::string_view> allowed = std::nullopt) const;
    // The part read as a digit, retrying narrower left crops of a wide part; the
    // width is that of the image that gave the reading.
    std::pair<Glyph, int> digit(const cv::Mat& part) const;
    bool is_thin(const cv::Mat& part) const;
    bool is_colon(const cv::Mat& part) const;

private:
    // A template with its mean taken out, for the correlation of equal sizes.
    struct Prepared {
        std::string ch;
        cv::Mat data;
        double norm = 0.0;
    };

    std::map<std::string, cv::Mat> glyphs_;
    std::vector<Prepared> prepared_;
    Settings s_;
};

}  // namespace zelto::vision
