#pragma once
// Template matching on grayscale images with the normalised correlation
// coefficient (TM_CCOEFF_NORMED): the exhaustive search and the coarse-to-fine
// search that the screen recogniser runs on every frame.
//
// Where the coefficient is undefined (a template without any variation, or an
// image window without any), OpenCV reports 1.0 or rounding noise; these
// searches score such places 0.0, so a blank template or a blank part of a
// frame never "matches".
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace zelto::vision {

// A named grayscale template. The name is the file stem; a part after "@" marks
// a further image (variant) of the same element and stays in the name.
struct Template {
    std::string name;
    cv::Mat image;  // 8-bit, one channel

    // (width, height), columns first.
    cv::Size size() const { return image.size(); }
};

// A found template: its top-left corner in the searched image and its size.
struct Match {
    std::string name;  // the matched template's name, "@" suffix included
    double score = 0.0;
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;

    cv::Point center() const { return {x + w / 2, y + h / 2}; }
    bool operator==(const Match&) const = default;
};

// A template reduced by `factor` for the coarse search.
struct CoarseTemplate {
    int factor = 1;
    cv::Mat image;
};

// Gray frames reduced by a factor (2: one halving, 4: two), made once per frame.
using ReducedFrames = std::map<int, cv::Mat>;

// A single-channel image comes back unchanged (the same buffer); any other is
// converted from BGR.
cv::Mat to_gray(const cv::Mat& image);

// Reads the file (built-in copy first) in colour, converts it to gray and names
// it by the file stem. Failures of read_image pass through.
Template load_template(const std::filesystem::path& path);

// Every "*.png" directly in the folder, sorted by path; NotFoundError
// "Sablon yok: <folder>" when there is none.
std::vector<Template> load_templates(const std::filesystem::path& folder);

// The best-scoring template over the whole image (gray or BGR); on equal scores
// the earlier template wins. None when no template fits inside the image.
std::optional<Match> best_match(const cv::Mat& image, std::span<const Template> templates);

// Halves an image with area interpolation, never below 1 x 1.
cv::Mat half_size(const cv::Mat& image);

// The largest factor whose reduction keeps the template's smaller side at
// min_px or more; none when no factor does (the template is then searched
// exhaustively).
std::optional<CoarseTemplate> coarse_versions(const Template& tpl, std::span<const int> factors, int min_px);

// The full-resolution window searched around a coarse peak at `factor`: the
// template's place grown by (pad * factor) div 2 on every side, clipped to the
// frame.
cv::Rect pyramid_window(cv::Point peak, int factor, cv::Size tpl, int pad, cv::Size frame);

// Coarse-to-fine search: the best `candidates` peaks of each template's coarse
// score map are searched again at full resolution in a window around them
// (margin (pad * factor) div 2). `coarse` pairs with `templates` position by
// position; `small` must hold every factor in use. The reported score is always
// a full-resolution coefficient, comparable with best_match.
std::optional<Match> best_match_pyramid(const cv::Mat& gray, const ReducedFrames& small,
                                        std::span<const Template> templates,
                                        std::span<const std::optional<CoarseTemplate>> coarse, int pad, int candidates);

// The coarse score map of variant `index` (its coarse version given) over the
// reduced frame of that factor, or none when it does not fit. Lets a caller that
// searches many templates in one frame share the frame's work among them.
using CoarseScores = std::function<std::optional<cv::Mat>(std::size_t index, const CoarseTemplate& coarse)>;

// The full-resolution score map of variant `index` over `window` of the frame
// (the template fits inside it), or none to have cv::matchTemplate make it.
using FineScores = std::function<std::optional<cv::Mat>(std::size_t index, const cv::Rect& window)>;

// best_match_pyramid with the coarse score maps taken from `coarse_scores` and,
// when given, the window score maps from `fine_scores`. Places where the
// coefficient is undefined must score 0 in both.
std::optional<Match> best_match_pyramid(const cv::Mat& gray, std::span<const Template> templates,
                                        std::span<const std::optional<CoarseTemplate>> coarse, int pad, int candidates,
                                        const CoarseScores& coarse_scores, const FineScores& fine_scores = nullptr);

// Every position scoring at least `threshold`, best first (then by descending x,
// then y), leaving out those overlapping an accepted one by more than
// `max_overlap` (intersection over union).
std::vector<Match> find_all(const cv::Mat& image, const Template& tpl, double threshold, double max_overlap = 0.3);

}  // namespace zelto::vision
