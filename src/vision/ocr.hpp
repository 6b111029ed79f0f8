#pragma once
// The glyph reader: the map coordinates printed beside the magnifier, the
// coordinates in node and city info boxes and the troop counter, read with small
// character templates and colour masks (no general text recognition).
//
// A reading profile fixes the frame the reader works on: "900" reads the
// 1600 x 900 reference frame as it comes; "720" lays vision.ocr_profiles.720 over
// vision.ocr and first brings each frame to 1280 x 720, so its regions are in
// those pixels. Readers answer with a value or nothing; they never throw on a
// frame and log nothing.
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "core/config.hpp"
#include "base/map.hpp"
#include "vision/template.hpp"

namespace zelto::vision {

inline constexpr std::string_view DIGITS = "0123456789";

// Template file stem -> character for the characters that are no file name.
const std::map<std::string, std::string, std::less<>>& file_to_char();
const std::map<std::string, std::string, std::less<>>& char_to_file();

// A pair of map coordinates, or nothing.
using MapReading = std::optional<MapPos>;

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

// Readings are trusted only when the list is not empty and all are present and
// equal; gives the first reading then.
MapReading agree(const std::vector<MapReading>& readings);

// ---- The reader ------------------------------------------------------------------

class BoxReader;

// A frame as a reading profile sees it (brought to `size` by area
// interpolation), scaled region by region: a reading scales only the pixels it
// looks at, and gets the values a whole-frame resize would give.
class FittedFrame {
public:
    // No size, or a frame of that width already: the frame as it is.
    FittedFrame(const cv::Mat& frame, std::optional<cv::Size> size);
    cv::Size size() const { return size_; }
    // The region clipped to the fitted frame and its pixels (empty when nothing
    // is left).
    std::pair<cv::Rect, cv::Mat> region(const cv::Rect& r) const;

private:
    cv::Mat frame_;
    cv::Size size_;
    bool scaled_ = false;
    int period_x_ = 1, period_y_ = 1;  // fitted pixels per whole number of frame pixels; 0: none
};

struct GlyphReaderSettings {
    int v_min = 170;
    int s_max = 70;
    int glyph_w = 8;
    int glyph_h = 11;
    int max_glyph_w = 9;
    int max_pair_w = 16;
    double min_score = 0.45;
    double min_margin = 0.05;
    cv::Rect coord_roi{228, 6, 146, 24};
    std::optional<int> text_h;
    int speck_max_h = 0;
    int colon_max_w = 0;
    int digit_max_w = 0;
    std::optional<Template> magnifier;
    std::optional<cv::Rect> mag_roi;
    double mag_min_score = 0.0;
    std::pair<int, int> mag_gap{0, 0};
    std::pair<int, int> box_text{0, 0};             // V max, S max of dark box text
    std::optional<std::array<int, 4>> box_roi;      // dx, dy, w, h from the label's right edge and top
    std::optional<cv::Rect> troops_left;
    std::optional<cv::Rect> troops_right;
    int troops_v_min = 180;
    int troops_s_max = 80;
    double troops_same_min = 0.75;
    double troops_diff_max = 0.6;
    int troops_digit_h = 10;
    std::pair<int, int> troops_search_dy{0, 0};
    std::optional<cv::Size> frame_size;
    std::string profile = "900";
};

class GlyphReader {
public:
    // The glyph table holds each character's template, normalised to
    // glyph_w x glyph_h. Fewer than two templates: NotFoundError
    // "Karakter sablonu yok/eksik (templates/glyphs/)". A template of another size
    // than glyph_w x glyph_h is an
    // InvalidValueError: such a reader would misread every frame.
    GlyphReader(std::map<std::string, cv::Mat> glyphs, GlyphReaderSettings settings);

    // Builds the reader of a profile from the configuration and the template
    // files. Configuration, file and template failures pass to the caller.
    static GlyphReader from_config(const core::Config& cfg, const std::string& profile = "900");

    const GlyphReaderSettings& settings() const { return s_; }
    const std::map<std::string, cv::Mat>& glyphs() const { return glyphs_; }

    // The frame brought to the profile's frame size (the frame itself when its
    // width already matches, or without a frame size).
    cv::Mat fit(const cv::Mat& frame) const;

    // Parts of a region's light text.
    PartList parts_at(const cv::Mat& roi_bgr) const;
    std::vector<Glyph> read_glyphs(const cv::Mat& roi_bgr) const;

    // The best of the allowed characters (all templates without `allowed`), "?"
    // unless it scores at least min_score and leads the second by min_margin.
    Glyph classify(const cv::Mat& part, std::optional<std::string_view> allowed = std::nullopt) const;
    // The part read as a digit, retrying narrower left crops of a wide part; the
    // width is that of the image that gave the reading.
    std::pair<Glyph, int> digit(const cv::Mat& part) const;
    bool is_thin(const cv::Mat& part) const;
    bool is_colon(const cv::Mat& part) const;

    struct Parsed {
        int x = 0;
        int y = 0;
        int last_right = 0;  // right edge (exclusive) of the last Y digit
        bool operator==(const Parsed&) const = default;
    };
    // "X:" digits "Y:" digits, every digit sure, no leading zero, on the map.
    std::optional<Parsed> parse_xy(const PartList& parts) const;

    // The camera's map coordinates from a reference frame.
    MapReading read_map_coords(const cv::Mat& frame) const;
    // Left edge of the magnifier in the fitted frame.
    std::optional<int> magnifier_x(const cv::Mat& fitted) const;
    std::optional<int> magnifier_x(const FittedFrame& fitted) const;

    // Coordinates right of an info-box label (an anchor in reference pixels).
    MapReading read_box_coords(const cv::Mat& frame, const Match& anchor) const;

    // Whether all troops are out: true, false, or nothing when unsure.
    std::optional<bool> troops_full(const cv::Mat& frame) const;
    std::optional<double> troops_similarity(const cv::Mat& frame) const;
    // The digit left of the slash and the one right of it, from a fitted frame.
    std::optional<std::pair<cv::Mat, cv::Mat>> troop_digits(const cv::Mat& fitted) const;
    std::optional<std::pair<cv::Mat, cv::Mat>> troop_digits(const FittedFrame& fitted) const;

    // The small-layout box reader; set once at start-up in the small layout.
    std::shared_ptr<const BoxReader> box_reader;

private:
    // A template with its mean taken out, for the correlation of equal sizes.
    struct Prepared {
        std::string ch;
        cv::Mat data;
        double norm = 0.0;
    };

    std::map<std::string, cv::Mat> glyphs_;
    std::vector<Prepared> prepared_;
    GlyphReaderSettings s_;
};

// The profile's settings (vision.ocr with the profile's entry laid over it) and
// its template folder.
std::pair<core::Json, std::filesystem::path> profile_settings(const core::Config& cfg, const std::string& profile = "900");

}  // namespace zelto::vision
