#include "vision/screens.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>

#include <opencv2/imgproc.hpp>

#include "vision/crop.hpp"
#include "base/errors.hpp"
#include "base/format.hpp"
#include "core/logger.hpp"
#include "core/resources.hpp"
#include "core/values.hpp"
#include "vision/imageio.hpp"
#include "vision/spectral_match.hpp"

namespace zelto::vision {

namespace fs = std::filesystem;

namespace {

// The frame every recognition gets: the game's view scaled to the reference size.
const cv::Size kReferenceFrame(1600, 900);

std::string base_name(const std::string& stem) { return stem.substr(0, stem.find('@')); }

const core::Json* entry(const core::Json& map, const char* key) {
    if (!map.is_object()) return nullptr;
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &*it;
}

int int_or(const core::Json& map, const char* key, int fallback) {
    const core::Json* v = entry(map, key);
    return v ? static_cast<int>(core::int_value(*v)) : fallback;
}

std::vector<int> ints(const core::Json& values) {
    std::vector<int> out;
    for (const auto& v : values) out.push_back(static_cast<int>(core::int_value(v)));
    return out;
}

// A rectangle from four numbers; a negative width or height is an error.
cv::Rect rect_of(const std::vector<int>& v, std::string_view what) {
    if (v.size() != 4) throw InvalidValueError("Bolge dort sayi olmali: '" + std::string(what) + "'");
    vision::clip_rect(cv::Size(INT_MAX / 2, INT_MAX / 2), v[0], v[1], v[2], v[3]);
    return {v[0], v[1], v[2], v[3]};
}

// The best place of a score map as a match of `tpl` moved by `offset`.
Match peak_of(const cv::Mat& scores, const Template& tpl, cv::Point offset = {}) {
    double top = 0.0;
    cv::Point at;
    cv::minMaxLoc(scores, nullptr, &top, nullptr, &at);
    return Match{tpl.name, top, at.x + offset.x, at.y + offset.y, tpl.image.cols, tpl.image.rows};
}

// Frame sizes after the halvings that each factor gets (see reduced_frames).
std::map<int, cv::Size> reduced_sizes(cv::Size frame, const std::vector<int>& factors) {
    std::map<int, cv::Size> out;
    cv::Size cur = frame;
    int f = 1;
    for (const int want : factors) {
        while (f < want) {
            cur = {std::max(1, cur.width / 2), std::max(1, cur.height / 2)};
            f *= 2;
        }
        out[want] = cur;
    }
    return out;
}

// Each factor gets the gray frame halved until the accumulated factor is no
// smaller than it; the halvings are shared between factors.
ReducedFrames reduced_frames(const cv::Mat& gray, const std::vector<int>& factors) {
    ReducedFrames small;
    cv::Mat cur = gray;
    int f = 1;
    for (const int want : factors) {
        while (f < want) {
            cur = half_size(cur);
            f *= 2;
        }
        small[want] = cur;
    }
    return small;
}

// Area of the largest 8-connected region of a mask; 0 when there is none.
int largest_region(const cv::Mat& mask) {
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(mask, labels, stats, centroids);
    int best = 0;
    for (int i = 1; i < n; ++i) best = std::max(best, stats.at<int>(i, cv::CC_STAT_AREA));
    return best;
}

// Exhaustive search of one name's variants with a shared full-frame spectrum.
std::optional<Match> best_match_spectral(const cv::Mat& gray, const FrameSpectrum& frame, std::span<const Template> tpls,
                                        SpectralTemplate::Buffers& buffers) {
    std::optional<Match> best;
    for (const Template& tpl : tpls) {
        if (!SpectralTemplate(tpl.image, gray.size()).scores_into(frame, buffers)) continue;
        const Match m = peak_of(buffers.out, tpl);
        if (!best || m.score > best->score) best = m;
    }
    return best;
}

}  // namespace

// Spectra of every template variant that has a coarse version, made once for
// reference frames: its coarse version's for the reduced frame of its factor,
// and its own for the full-resolution windows around the coarse peaks. The
// transforms are padded to sizes on which they run fast.
class SpectralIndex {
public:
    struct Variant {
        std::optional<SpectralTemplate> coarse, fine;
    };

    SpectralIndex(const ScreenRecognizer::Templates& templates,
                  const Ordered<std::vector<std::optional<CoarseTemplate>>>& coarse, const std::vector<int>& factors,
                  int pad)
        : sizes_(reduced_sizes(kReferenceFrame, factors)) {
        for (const auto& [name, variants] : coarse) {
            auto& list = spectra_[name];
            const auto& images = templates.at(name);
            for (std::size_t i = 0; i < variants.size(); ++i) {
                Variant& v = list.emplace_back();
                const auto& c = variants[i];
                if (!c) continue;
                const cv::Size small = sizes_.at(c->factor);
                v.coarse.emplace(c->image, small, fast_transform_size(small));
                const cv::Size window = fine_window(images.at(i).image.size(), c->factor, pad);
                if (!window.empty()) v.fine.emplace(images.at(i).image, window, fast_transform_size(window));
            }
        }
    }

    const Variant& at(const std::string& name, std::size_t index) const { return spectra_.at(name).at(index); }
    cv::Size transform(int factor) const { return fast_transform_size(sizes_.at(factor)); }

private:
    // The largest window the fine search of a template can get in a reference
    // frame (an uncut one), or an empty size when the template never fits in it.
    static cv::Size fine_window(cv::Size tpl, int factor, int pad) {
        const cv::Rect r = pyramid_window({kReferenceFrame.width / (2 * factor), kReferenceFrame.height / (2 * factor)},
                                          factor, tpl, pad, kReferenceFrame);
        if (r.width < tpl.width || r.height < tpl.height) return {};
        return r.size();
    }

    std::map<int, cv::Size> sizes_;
    std::map<std::string, std::vector<Variant>> spectra_;
};

std::string_view screen_for(const std::vector<Rule>& rules, const std::set<std::string>& present) {
    const auto seen = [&](std::string_view n) { return present.count(std::string(n)) > 0; };
    for (const Rule& rule : rules) {
        if (std::all_of(rule.must.begin(), rule.must.end(), seen) && std::none_of(rule.must_not.begin(), rule.must_not.end(), seen)) {
            return rule.name;
        }
    }
    return BILINMEYEN;
}

bool Screen::space_visible() const {
    return std::any_of(SPACE_BUTTONS.begin(), SPACE_BUTTONS.end(),
                       [&](std::string_view b) { return buttons.count(std::string(b)) > 0; });
}

std::optional<Match> match_in_roi(const cv::Mat& gray, std::span<const Template> tpls, const cv::Rect& roi) {
    const cv::Rect r = vision::clip_rect(gray.size(), roi.x, roi.y, roi.width, roi.height);
    if (r.empty()) return std::nullopt;
    auto m = best_match(gray(r), tpls);
    if (!m) return std::nullopt;
    m->x += r.x;
    m->y += r.y;
    return m;
}

ScreenRecognizer ScreenRecognizer::from_config(const core::Config& cfg, std::string_view language) {
    const std::string lang = !language.empty() ? std::string(language) : cfg.get("bot.game_language").get<std::string>();
    const fs::path root = cfg.path("vision.templates_dir");
    const fs::path lang_root = root / "lang" / lang;
    Templates templates;
    for (const fs::path& folder : {root / "screens", root / "buttons", lang_root / "screens", lang_root / "buttons"}) {
        for (const fs::path& file : core::resources::glob(folder, "*.png")) {
            templates[base_name(file.stem().string())].push_back(load_template(file));
        }
    }
    Ordered<double> thresholds;
    for (const auto& [name, value] : cfg.get("vision.screen_thresholds").items()) thresholds[name] = core::real_value(value);

    ChatSettings chat{read_image(cfg.path("vision.chat_panel.template")), cfg.get("vision.chat_panel")};
    const auto label = ints(cfg.get("vision.node_label_from_topla"));
    if (label.size() != 2) throw InvalidValueError("Iki sayi bekleniyordu: 'vision.node_label_from_topla'");
    const cv::Rect network = rect_of(ints(cfg.get("vision.network_roi")), "vision.network_roi");
    return ScreenRecognizer(std::move(templates), std::move(thresholds), cfg.get("vision.popup_card"), lang,
                            cfg.get("vision.screen_fast"), std::pair{label[0], label[1]}, chat, network);
}

ScreenRecognizer::ScreenRecognizer(Templates templates, Ordered<double> thresholds, const core::Json& card,
                                   std::string language, const core::Json& fast,
                                   std::optional<std::pair<int, int>> label_from_topla,
                                   const std::optional<ChatSettings>& chat, std::optional<cv::Rect> network_roi) {
    std::vector<std::string> missing;
    for (const auto name : CORE_TEMPLATES)
        if (!templates.count(std::string(name))) missing.emplace_back(name);
    if (!missing.empty()) throw NotFoundError("Ekran sablonlari eksik: " + format_list(missing));

    std::set<std::string_view> kept, all;
    for (const Rule& rule : RULES) {
        all.insert(rule.name);
        const bool ok = std::all_of(rule.must.begin(), rule.must.end(),
                                    [&](std::string_view m) { return templates.count(std::string(m)) > 0; });
        if (!ok) continue;
        rules_.push_back(rule);
        kept.insert(rule.name);
    }
    std::string dropped;
    for (const auto name : all) {
        if (kept.count(name)) continue;
        dropped += (dropped.empty() ? "" : ", ") + std::string(name);
    }
    if (!dropped.empty()) {
        core::get_logger("screens").info("Oyun dili '" + language + "': sablonu olmayan ekranlar taninmayacak: " + dropped);
    }

    templates_ = std::move(templates);
    const auto def = thresholds.find("default");
    if (def == thresholds.end()) throw NotFoundError("Ekran esiklerinde 'default' yok");
    default_threshold_ = def->second;
    thresholds_ = std::move(thresholds);

    card_min_area_ = int_or(card, "min_area", 0);
    card_v_min_ = int_or(card, "v_min", 225);
    card_s_max_ = int_or(card, "s_max", 60);
    card_open_px_ = int_or(card, "open_px", 5);
    label_from_topla_ = label_from_topla;

    if (chat && !chat->image.empty() && chat->settings.is_object() && !chat->settings.empty()) {
        const cv::Scalar mean = cv::mean(chat->image);
        chat_ = ChatCheck{Template{"sohbet_ok", to_gray(chat->image)},
                          mean,
                          rect_of(ints(chat->settings.at("roi")), "vision.chat_panel.roi"),
                          core::real_value(chat->settings.at("min_score")),
                          core::real_value(chat->settings.at("max_color_diff"))};
    }

    const core::Json* enabled = entry(fast, "enabled");
    fast_ = enabled && core::truthy(*enabled);
    fast_pad_ = int_or(fast, "pad", 6);
    fast_candidates_ = int_or(fast, "candidates", 3);
    const core::Json* fs = entry(fast, "factors");
    const std::vector<int> candidates = fs ? ints(*fs) : std::vector<int>{2};
    const int min_px = int_or(fast, "min_px", 8);
    std::set<int> used;
    for (const auto& [name, variants] : templates_) {
        auto& list = coarse_[name];
        for (const Template& v : variants) {
            list.push_back(coarse_versions(v, candidates, min_px));
            if (list.back()) used.insert(list.back()->factor);
        }
    }
    factors_.assign(used.begin(), used.end());
    if (const core::Json* rois = entry(fast, "roi"); rois && rois->is_object()) {
        for (const auto& [name, values] : rois->items()) fixed_roi_[name] = rect_of(ints(values), name);
    }
    network_roi_ = network_roi;
    if (network_roi_) rect_of({network_roi_->x, network_roi_->y, network_roi_->width, network_roi_->height}, "network_roi");
    spectra_ = std::make_unique<SpectralIndex>(templates_, coarse_, factors_, fast_pad_);
}

ScreenRecognizer::~ScreenRecognizer() = default;
ScreenRecognizer::ScreenRecognizer(ScreenRecognizer&&) noexcept = default;
ScreenRecognizer& ScreenRecognizer::operator=(ScreenRecognizer&&) noexcept = default;

double ScreenRecognizer::threshold(std::string_view name) const {
    const auto it = thresholds_.find(std::string(name));
    return it == thresholds_.end() ? default_threshold_ : it->second;
}

Ordered<std::optional<Match>> ScreenRecognizer::match_all(const cv::Mat& gray) const {
    Ordered<std::optional<Match>> matches;
    if (!fast_) {
        std::optional<FrameSpectrum> full;
        if (share_spectra_) full.emplace(gray);
        SpectralTemplate::Buffers buffers;
        for (const auto& [name, variants] : templates_) {
            matches[name] = full ? best_match_spectral(gray, *full, variants, buffers) : best_match(gray, variants);
        }
        return matches;
    }
    const ReducedFrames small = reduced_frames(gray, factors_);
    // The reduced frames' spectra, shared by every coarse template of their factor.
    std::map<int, FrameSpectrum> spectra;
    const bool shared = share_spectra_ && gray.size() == kReferenceFrame;
    if (shared) {
        for (const auto& [f, frame] : small) spectra.emplace(f, FrameSpectrum(frame, spectra_->transform(f)));
    }
    SpectralTemplate::Buffers buffers, fine_buffers;
    for (const auto& [name, variants] : templates_) {
        if (const auto roi = fixed_roi_.find(name); roi != fixed_roi_.end()) {
            matches[name] = match_in_roi(gray, variants, roi->second);
            continue;
        }
        const auto& coarse = coarse_.at(name);
        if (!shared) {
            matches[name] = best_match_pyramid(gray, small, variants, coarse, fast_pad_, fast_candidates_);
            continue;
        }
        matches[name] = best_match_pyramid(gray, variants, coarse, fast_pad_, fast_candidates_,
                                           [&](std::size_t i, const CoarseTemplate& c) -> std::optional<cv::Mat> {
                                               const auto& tpl = spectra_->at(name, i).coarse;
                                               if (!tpl || !tpl->scores_into(spectra.at(c.factor), buffers)) return std::nullopt;
                                               return buffers.out;  // used up before the next variant is scored
                                           },
                                           [&](std::size_t i, const cv::Rect& window) -> std::optional<cv::Mat> {
                                               const auto& tpl = spectra_->at(name, i).fine;
                                               if (!tpl) return std::nullopt;
                                               const FrameSpectrum cut(gray(window), tpl->transform_size());
                                               if (!tpl->scores_into(cut, fine_buffers)) return std::nullopt;
                                               return fine_buffers.out;  // used up before the next window is scored
                                           });
    }
    return matches;
}

Screen ScreenRecognizer::recognize(const cv::Mat& frame) const {
    Screen screen = recognize_rules(frame);
    if (holds(CHAT_OVER, screen.name) && chat_open(frame)) screen.name = std::string(CHAT_PANEL);
    return screen;
}

Screen ScreenRecognizer::recognize_rules(const cv::Mat& frame) const {
    const cv::Mat gray = to_gray(frame);
    const auto matches = match_all(gray);
    Screen screen;
    std::set<std::string> present;
    for (const auto& [name, m] : matches) {
        const double score = m ? m->score : 0.0;
        screen.evidence[name] = score;
        if (m && score >= threshold(name)) present.insert(name);
    }
    for (const auto name : BUTTONS)
        if (present.count(std::string(name))) screen.buttons[std::string(name)] = *matches.at(std::string(name));
    for (const auto name : ANCHORS)
        if (present.count(std::string(name))) screen.anchors[std::string(name)] = *matches.at(std::string(name));

    // A node box whose label was not seen gets it at the label's place beside
    // the gather button, so the coordinates can still be read. It is no
    // evidence for the rules.
    const auto topla = screen.buttons.find("topla");
    const auto label = templates_.find("kaynak_noktasi");
    if (topla != screen.buttons.end() && !screen.anchors.count("kaynak_noktasi") && label_from_topla_ &&
        label != templates_.end() && !label->second.empty()) {
        const cv::Mat& image = label->second.front().image;
        screen.anchors["kaynak_noktasi"] = Match{"kaynak_noktasi", 0.0, topla->second.x + label_from_topla_->first,
                                                 topla->second.y + label_from_topla_->second, image.cols, image.rows};
    }

    const std::string_view name = screen_for(rules_, present);
    const bool card = name != BILINMEYEN && holds(CARD_CHECK_SCREENS, name) && card_min_area_ != 0 && card_shown(frame);
    screen.name = std::string(card ? POPUP_UNKNOWN : name);
    return screen;
}

cv::Mat ScreenRecognizer::card_mask(const cv::Mat& frame) const {
    cv::Mat hsv, mask;
    cv::cvtColor(frame, hsv, cv::COLOR_BGR2HSV);
    cv::inRange(hsv, cv::Scalar(0, 0, card_v_min_), cv::Scalar(255, card_s_max_, 255), mask);
    if (card_open_px_ > 0) {
        const cv::Mat kernel = cv::Mat::ones(card_open_px_, card_open_px_, CV_8U);
        cv::morphologyEx(mask, mask, cv::MORPH_OPEN, kernel);
    }
    return mask;
}

bool ScreenRecognizer::card_shown(const cv::Mat& frame) const {
    if (card_min_area_ == 0) return false;
    // No region is larger than all the mask's pixels together: the labelling
    // runs only when they reach the area.
    const cv::Mat mask = card_mask(frame);
    return cv::countNonZero(mask) >= card_min_area_ && largest_region(mask) >= card_min_area_;
}

int ScreenRecognizer::popup_card_area(const cv::Mat& frame) const {
    if (card_min_area_ == 0) return 0;
    return largest_region(card_mask(frame));
}

bool ScreenRecognizer::chat_open(const cv::Mat& frame) const {
    if (!chat_) return false;
    const cv::Mat roi = vision::crop(frame, chat_->roi);
    if (roi.empty()) return false;
    const auto m = best_match(roi, std::span<const Template>(&chat_->tpl, 1));
    if (!m || m->score < chat_->min_score) return false;
    const cv::Scalar patch = cv::mean(roi(cv::Rect(m->x, m->y, m->w, m->h)));
    double diff = 0.0;
    for (int c = 0; c < 3; ++c) diff = std::max(diff, std::abs(patch[c] - chat_->colour[c]));
    return diff <= chat_->max_color_diff;
}

bool ScreenRecognizer::network_lost(const cv::Mat& frame) const {
    const auto tpls = templates_.find(std::string(NETWORK_LOST));
    if (tpls == templates_.end() || tpls->second.empty() || !network_roi_) return false;
    const cv::Mat cut = vision::crop(frame, *network_roi_);
    if (cut.empty()) return false;
    const auto m = best_match(to_gray(cut), tpls->second);
    return m && m->score >= threshold(NETWORK_LOST);
}

}  // namespace zelto::vision
