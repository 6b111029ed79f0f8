#include "vision/template.hpp"

#include <algorithm>
#include <cstdint>

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include "base/errors.hpp"
#include "core/resources.hpp"
#include "vision/imageio.hpp"

namespace zelto::vision {
namespace fs = std::filesystem;

namespace {

bool is_flat(const cv::Mat& image) {
    double lo = 0.0, hi = 0.0;
    cv::minMaxLoc(image, &lo, &hi);
    return lo == hi;
}

// Window sums of one 8-bit gray image, to find the windows without variation
// exactly (integer sums, no rounding).
class FlatWindows {
public:
    explicit FlatWindows(const cv::Mat& gray) { cv::integral(gray, sum_, sqsum_, CV_32S, CV_64F); }

    // Zeroes the scores whose window of `window` size holds one value only.
    void clear(cv::Mat& scores, cv::Size window) const {
        const int64_t n = static_cast<int64_t>(window.width) * window.height;
        for (int y = 0; y < scores.rows; ++y) {
            const int32_t* s0 = sum_.ptr<int32_t>(y);
            const int32_t* s1 = sum_.ptr<int32_t>(y + window.height);
            const double* q0 = sqsum_.ptr<double>(y);
            const double* q1 = sqsum_.ptr<double>(y + window.height);
            float* out = scores.ptr<float>(y);
            for (int x = 0; x < scores.cols; ++x) {
                const int xe = x + window.width;
                const int64_t s = int64_t{s1[xe]} - s0[xe] - s1[x] + s0[x];
                const auto q = static_cast<int64_t>(q1[xe] - q0[xe] - q1[x] + q0[x]);
                if (n * q == s * s) out[x] = 0.0f;
            }
        }
    }

private:
    cv::Mat sum_;
    cv::Mat sqsum_;
};

bool fits(const cv::Mat& image, const cv::Mat& tpl) {
    return !tpl.empty() && image.rows >= tpl.rows && image.cols >= tpl.cols;
}

// The score map of `tpl` over `gray` (which must fit), with undefined
// coefficients set to 0. `flats` belongs to `gray`.
cv::Mat score_map(const cv::Mat& gray, const cv::Mat& tpl, const FlatWindows& flats) {
    if (is_flat(tpl)) return cv::Mat::zeros(gray.rows - tpl.rows + 1, gray.cols - tpl.cols + 1, CV_32F);
    cv::Mat scores;
    cv::matchTemplate(gray, tpl, scores, cv::TM_CCOEFF_NORMED);
    flats.clear(scores, tpl.size());
    return scores;
}

// The image's window sums are made on first use and shared by every template.
class Scorer {
public:
    explicit Scorer(const cv::Mat& gray) : gray_(gray) {}

    std::optional<cv::Mat> scores(const cv::Mat& tpl) {
        if (!fits(gray_, tpl)) return std::nullopt;
        if (!flats_) flats_.emplace(gray_);
        return score_map(gray_, tpl, *flats_);
    }

private:
    const cv::Mat& gray_;
    std::optional<FlatWindows> flats_;
};

Match make_match(const Template& tpl, double score, cv::Point at) {
    return Match{tpl.name, score, at.x, at.y, tpl.image.cols, tpl.image.rows};
}

// The peaks of a float score map one after another, each the place that
// minMaxLoc reports (the first maximum in row order), while areas of the map
// are suppressed between them. Row maxima are kept so that a suppression
// rescans only its rows.
class Peaks {
public:
    explicit Peaks(cv::Mat& map) : map_(map), top_(map.rows), at_(map.rows) { rescan(0, map.rows); }

    cv::Point next() const {
        int row = 0;
        for (int y = 1; y < map_.rows; ++y)
            if (top_[y] > top_[row]) row = y;
        return {at_[row], row};
    }

    void suppress(const cv::Range& rows, const cv::Range& cols) {
        map_(rows, cols).setTo(-1.0f);
        rescan(rows.start, rows.end);
    }

private:
    void rescan(int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const float* row = map_.ptr<float>(y);
            const int n = map_.cols;
            float top = row[0];
            int x = 0;
#if CV_SIMD128
            if (n >= 4) {
                cv::v_float32x4 acc = cv::v_load(row);
                for (x = 4; x + 4 <= n; x += 4) acc = cv::v_max(acc, cv::v_load(row + x));
                top = cv::v_reduce_max(acc);
            }
#endif
            for (; x < n; ++x) top = std::max(top, row[x]);
            int at = 0;
#if CV_SIMD128
            const cv::v_float32x4 wanted = cv::v_setall_f32(top);
            while (at + 4 <= n && !cv::v_check_any(cv::v_reinterpret_as_s32(cv::v_load(row + at) == wanted))) at += 4;
#endif
            while (at < n - 1 && !(row[at] == top)) ++at;
            top_[y] = top;
            at_[y] = at;
        }
    }

    cv::Mat& map_;
    std::vector<float> top_;
    std::vector<int> at_;
};

bool better(const std::optional<Match>& best, double score) { return !best || score > best->score; }

int floor_div(int a, int b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

double iou(const Match& a, const Match& b) {
    const int ix = std::max(0, std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x));
    const int iy = std::max(0, std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y));
    const double inter = static_cast<double>(ix) * iy;
    const double uni = static_cast<double>(a.w) * a.h + static_cast<double>(b.w) * b.h - inter;
    return uni == 0.0 ? 0.0 : inter / uni;
}

}  // namespace

cv::Mat to_gray(const cv::Mat& image) {
    if (image.channels() == 1) return image;
    cv::Mat gray;
    cv::cvtColor(image, gray, cv::COLOR_BGR2GRAY);
    return gray;
}

Template load_template(const fs::path& path) {
    return Template{path.stem().string(), to_gray(read_image(path, cv::IMREAD_COLOR))};
}

std::vector<Template> load_templates(const fs::path& folder) {
    const std::vector<fs::path> files = core::resources::glob(folder, "*.png");
    if (files.empty()) throw NotFoundError("Sablon yok: " + folder.string());
    std::vector<Template> templates;
    templates.reserve(files.size());
    for (const fs::path& file : files) templates.push_back(load_template(file));
    return templates;
}

std::optional<Match> best_match(const cv::Mat& image, std::span<const Template> templates) {
    const cv::Mat gray = to_gray(image);
    Scorer scorer(gray);
    std::optional<Match> best;
    for (const Template& tpl : templates) {
        const auto scores = scorer.scores(tpl.image);
        if (!scores) continue;
        double top = 0.0;
        cv::Point at;
        cv::minMaxLoc(*scores, nullptr, &top, nullptr, &at);
        if (better(best, top)) best = make_match(tpl, top, at);
    }
    return best;
}

cv::Mat half_size(const cv::Mat& image) {
    cv::Mat out;
    cv::resize(image, out, cv::Size(std::max(1, image.cols / 2), std::max(1, image.rows / 2)), 0, 0, cv::INTER_AREA);
    return out;
}

std::optional<CoarseTemplate> coarse_versions(const Template& tpl, std::span<const int> factors, int min_px) {
    std::vector<int> order(factors.begin(), factors.end());
    std::sort(order.rbegin(), order.rend());
    const int w = tpl.image.cols, h = tpl.image.rows;
    for (const int f : order) {
        if (f <= 0 || std::min(w, h) / f < min_px) continue;
        CoarseTemplate out{f, {}};
        cv::resize(tpl.image, out.image, cv::Size(w / f, h / f), 0, 0, cv::INTER_AREA);
        return out;
    }
    return std::nullopt;
}

cv::Rect pyramid_window(cv::Point peak, int factor, cv::Size tpl, int pad, cv::Size frame) {
    const int margin = floor_div(pad * factor, 2);
    const int x0 = std::max(0, factor * peak.x - margin), y0 = std::max(0, factor * peak.y - margin);
    const int x1 = std::min(frame.width, factor * peak.x + tpl.width + margin);
    const int y1 = std::min(frame.height, factor * peak.y + tpl.height + margin);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

std::optional<Match> best_match_pyramid(const cv::Mat& gray, const ReducedFrames& small,
                                        std::span<const Template> templates,
                                        std::span<const std::optional<CoarseTemplate>> coarse, int pad,
                                        int candidates) {
    std::map<int, Scorer> coarse_scorers;
    return best_match_pyramid(gray, templates, coarse, pad, candidates, [&](std::size_t, const CoarseTemplate& c) {
        return coarse_scorers.try_emplace(c.factor, small.at(c.factor)).first->second.scores(c.image);
    });
}

std::optional<Match> best_match_pyramid(const cv::Mat& gray, std::span<const Template> templates,
                                        std::span<const std::optional<CoarseTemplate>> coarse, int pad, int candidates,
                                        const CoarseScores& coarse_scores, const FineScores& fine_scores) {
    const int ih = gray.rows, iw = gray.cols;
    std::optional<Match> best;
    const size_t count = std::min(templates.size(), coarse.size());
    for (size_t i = 0; i < count; ++i) {
        const Template& tpl = templates[i];
        const int tw = tpl.image.cols, th = tpl.image.rows;

        std::optional<cv::Mat> map;
        int f = 1;
        if (coarse[i] && th <= ih && tw <= iw) {
            f = coarse[i]->factor;
            map = coarse_scores(i, *coarse[i]);
        }
        if (!map) {
            // No coarse version, or the template (or its reduction) does not fit.
            const auto m = best_match(gray, std::span<const Template>(&tpl, 1));
            if (m && better(best, m->score)) best = m;
            continue;
        }

        const int hh = coarse[i]->image.rows, hw = coarse[i]->image.cols;
        if (candidates <= 0 || map->empty()) continue;
        CV_Assert(map->type() == CV_32F);
        Peaks peaks(*map);
        for (int c = 0; c < candidates; ++c) {
            const cv::Point peak = peaks.next();
            const cv::Rect win = pyramid_window(peak, f, tpl.size(), pad, gray.size());
            if (win.width >= tw && win.height >= th) {
                const cv::Mat window = gray(win);
                std::optional<cv::Mat> given;
                if (fine_scores) given = fine_scores(i, win);
                const cv::Mat fine = given ? *given : score_map(window, tpl.image, FlatWindows(window));
                double top = 0.0;
                cv::Point at;
                cv::minMaxLoc(fine, nullptr, &top, nullptr, &at);
                if (better(best, top)) best = make_match(tpl, top, {win.x + at.x, win.y + at.y});
            }
            const int r0 = std::max(0, peak.y - hh / 2), r1 = std::min(map->rows - 1, peak.y + hh / 2);
            const int c0 = std::max(0, peak.x - hw / 2), c1 = std::min(map->cols - 1, peak.x + hw / 2);
            peaks.suppress(cv::Range(r0, r1 + 1), cv::Range(c0, c1 + 1));
        }
    }
    return best;
}

std::vector<Match> find_all(const cv::Mat& image, const Template& tpl, double threshold, double max_overlap) {
    const cv::Mat gray = to_gray(image);
    const auto scores = Scorer(gray).scores(tpl.image);
    if (!scores) return {};
    std::vector<Match> found;
    for (int y = 0; y < scores->rows; ++y) {
        const float* row = scores->ptr<float>(y);
        for (int x = 0; x < scores->cols; ++x) {
            if (row[x] >= threshold) found.push_back(make_match(tpl, row[x], {x, y}));
        }
    }
    std::sort(found.begin(), found.end(), [](const Match& a, const Match& b) {
        if (a.score != b.score) return a.score > b.score;
        if (a.x != b.x) return a.x > b.x;
        return a.y > b.y;
    });
    std::vector<Match> kept;
    for (const Match& m : found) {
        const bool apart =
            std::all_of(kept.begin(), kept.end(), [&](const Match& k) { return iou(m, k) <= max_overlap; });
        if (apart) kept.push_back(m);
    }
    return kept;
}

}  // namespace zelto::vision
