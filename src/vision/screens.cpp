/*
 * Names the game screen that a frame shows by finding template images in it. Templates are grouped
 * by name, the frame is turned gray, and the best score of each group is compared with its
 * threshold to give a set of present names. The first rule that this set satisfies names the
 * screen, after which a popup card or an open chat panel can replace the name. The constructor
 * prepares the reduced templates and, for frames of a known reference size, their spectra, so a
 * call has only the frame's side left to transform. The lost-connection check takes a shorter path
 * that looks at one region alone.
 */
#include "vision/screens.hpp"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <set>

#include <opencv2/imgproc.hpp>

#include "base/errors.hpp"
#include "base/format.hpp"
#include "core/display.hpp"
#include "core/logger.hpp"
#include "core/resources.hpp"
#include "vision/crop.hpp"
#include "vision/imageio.hpp"
#include "vision/reading.hpp"
#include "vision/spectral_match.hpp"

namespace zelto::vision {

namespace fs = std::filesystem;

namespace {

// Files that differ after the '@' are variants of one name: "topla@2" gives "topla". Without an
// '@' find returns npos and the whole stem is kept.
std::string base_name(const std::string& stem) { return stem.substr(0, stem.find('@')); }

// A region of a negative width or height is an InvalidValueError.
const cv::Rect& checked(const cv::Rect& r) {
    // The clipped rectangle is dropped, since the call is made for its error alone. The huge size
    // stands in for a frame, as none is known yet when regions are checked.
    vision::clip_rect(cv::Size(INT_MAX / 2, INT_MAX / 2), r.x, r.y, r.width, r.height);
    return r;
}

// A region of the configuration; a negative width or height is a ConfigError.
cv::Rect region_of(const core::Section& c, std::string_view member) {
    const cv::Rect r = reading::to_cv(c.rect(member));
    if (r.width < 0 || r.height < 0) c.fail(member, "genislik ve yukseklik negatif olamaz");
    return r;
}

// The best place of a score map as a match of `tpl` moved by `offset`.
Match peak_of(const cv::Mat& scores, const Template& tpl, cv::Point offset = {}) {
    // A place in the score map is where the template's top left corner lies, so the offset of the
    // searched cut is all that has to be added.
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
    // Neither cur nor f ever goes back, so the factors must come in ascending order. For a frame
    // of 1920x1080, {2, 4} gives 960x540 and 480x270, while {4, 2} would store the quarter size
    // under 2 as well.
    for (const int want : factors) {
        while (f < want) {
            // The rounding must agree with half_size: the spectra are made for these sizes and
            // later meet frames that reduced_frames has halved.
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
        // Only powers of two are reached: a factor of 3 gets the frame halved twice, the same
        // image that a factor of 4 gets.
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
    // Label 0 is the background and is skipped, so an all-black mask has n = 1 and leaves the area
    // at 0.
    for (int i = 1; i < n; ++i) best = std::max(best, stats.at<int>(i, cv::CC_STAT_AREA));
    return best;
}

// Exhaustive search of one name's variants with a shared full-frame spectrum.
std::optional<Match> best_match_spectral(const cv::Mat& gray, const FrameSpectrum& frame,
                                         std::span<const Template> tpls, SpectralTemplate::Buffers& buffers) {
    std::optional<Match> best;
    for (const Template& tpl : tpls) {
        // A variant that cannot be scored is passed over. The strict comparison below keeps the
        // earlier variant when two score the same.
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
    // Both are empty for a variant without a coarse version; fine alone is empty when no
    // full-resolution window can hold the template.
    struct Variant {
        std::optional<SpectralTemplate> coarse, fine;
    };

    SpectralIndex(const ScreenRecognizer::Templates& templates,
                  const Ordered<std::vector<std::optional<CoarseTemplate>>>& coarse, const std::vector<int>& factors,
                  int pad, cv::Size reference)
        : reference_(reference), sizes_(reduced_sizes(reference, factors)) {
        for (const auto& [name, variants] : coarse) {
            auto& list = spectra_[name];
            const auto& images = templates.at(name);
            for (std::size_t i = 0; i < variants.size(); ++i) {
                // The slot is added before the test for a coarse version, so that index i here
                // stays the index of the variant in the template list. The lookups through at
                // depend on it.
                Variant& v = list.emplace_back();
                const auto& c = variants[i];
                if (!c) continue;
                const cv::Size small = sizes_.at(c->factor);
                // The padded size has to be the one that transform gives for this factor, because
                // the spectra of template and frame are combined and must have the same
                // dimensions.
                v.coarse.emplace(c->image, small, fast_transform_size(small));
                const cv::Size window = fine_window(images.at(i).image.size(), c->factor, pad);
                if (!window.empty()) v.fine.emplace(images.at(i).image, window, fast_transform_size(window));
            }
        }
    }

    // The network-lost title's variants, for the network region of reference
    // frames: every grab of a guarded step looks there, so they are made once.
    void add_network(std::span<const Template> variants, const cv::Rect& roi) {
        // A region that reaches past the reference frame shrinks here and is refused: 200 columns
        // starting at 1800 in a frame 1920 wide leave 120. Nothing is stored then, and
        // network_match reports that it cannot answer.
        const cv::Size size = (roi & cv::Rect({0, 0}, reference_)).size();
        const bool fits = size == roi.size() && std::all_of(variants.begin(), variants.end(), [&](const Template& t) {
                              return t.image.cols <= size.width && t.image.rows <= size.height;
                          });
        if (!fits || variants.empty()) return;
        network_size_ = size;
        network_transform_ = fast_transform_size(size);
        for (const Template& t : variants) network_.emplace_back(t.image, size, network_transform_);
    }
    // The best of the variants over a gray cut of the network region; none
    // when the cut is not the region of a reference frame.
    std::optional<std::optional<Match>> network_match(const cv::Mat& gray, std::span<const Template> variants) const {
        // The outer optional says whether this index can answer and the inner one whether a
        // variant matched. The variants must be the list given to add_network, in the same order,
        // since names and sizes are taken from it by index.
        if (network_.empty() || gray.size() != network_size_ || variants.size() != network_.size()) return std::nullopt;
        const FrameSpectrum frame(gray, network_transform_);
        SpectralTemplate::Buffers buffers;
        std::optional<Match> best;
        for (std::size_t i = 0; i < network_.size(); ++i) {
            if (!network_[i].scores_into(frame, buffers)) continue;
            const Match m = peak_of(buffers.out, variants[i]);
            if (!best || m.score > best->score) best = m;
        }
        return best;
    }

    const Variant& at(const std::string& name, std::size_t index) const { return spectra_.at(name).at(index); }
    cv::Size transform(int factor) const { return fast_transform_size(sizes_.at(factor)); }

    // Says once that frames of another size than the reference are searched
    // template by template.
    void tell_other_size(cv::Size frame) const {
        // exchange returns the old value, so of several threads arriving together just one sees
        // false and writes the warning. The flag is mutable because recognition is const.
        if (told_.exchange(true)) return;
        core::get_logger("screens").warning("Kare boyutu " + std::to_string(frame.width) + "x" +
                                            std::to_string(frame.height) + ", referans " +
                                            std::to_string(reference_.width) + "x" + std::to_string(reference_.height) +
                                            ": ekranlar yavas yoldan araniyor");
    }

private:
    // The largest window the fine search of a template can get in a reference
    // frame (an uncut one), or an empty size when the template never fits in it.
    cv::Size fine_window(cv::Size tpl, int factor, int pad) const {
        // Placing the peak in the middle of the reduced frame keeps the borders from cutting the
        // window: for 1920x1080 and a factor of 4 it is at (240, 135).
        const cv::Rect r = pyramid_window({reference_.width / (2 * factor), reference_.height / (2 * factor)}, factor,
                                          tpl, pad, reference_);
        if (r.width < tpl.width || r.height < tpl.height) return {};
        return r.size();
    }

    cv::Size reference_;
    mutable std::atomic<bool> told_{false};
    std::map<int, cv::Size> sizes_;
    std::map<std::string, std::vector<Variant>> spectra_;
    cv::Size network_size_;
    cv::Size network_transform_;
    std::vector<SpectralTemplate> network_;
};

// The order of the rules is their priority, as the first that holds wins. A rule needing A and
// forbidding B is passed over when both are present, and one with an empty must list holds
// whenever nothing it forbids is seen.
std::string_view screen_for(const std::vector<Rule>& rules, const std::set<std::string>& present) {
    const auto seen = [&](std::string_view n) { return present.count(std::string(n)) > 0; };
    for (const Rule& rule : rules) {
        if (std::all_of(rule.must.begin(), rule.must.end(), seen) &&
            std::none_of(rule.must_not.begin(), rule.must_not.end(), seen)) {
            return rule.name;
        }
    }
    return BILINMEYEN;
}

// The buttons map holds matches that reached their threshold, so being in it is enough and no
// score is looked at again.
bool Screen::space_visible() const {
    return std::any_of(SPACE_BUTTONS.begin(), SPACE_BUTTONS.end(),
                       [&](std::string_view b) { return buttons.count(std::string(b)) > 0; });
}

std::optional<Match> match_in_roi(const cv::Mat& gray, std::span<const Template> tpls, const cv::Rect& roi) {
    // The part of the region outside the frame is cut off, and a region with nothing left gives no
    // match.
    const cv::Rect r = vision::clip_rect(gray.size(), roi.x, roi.y, roi.width, roi.height);
    if (r.empty()) return std::nullopt;
    auto m = best_match(gray(r), tpls);
    if (!m) return std::nullopt;
    // The search ran on the cut, so its corner is added back: a match at (7, 3) in a region at
    // (100, 50) becomes (107, 53) in the frame.
    m->x += r.x;
    m->y += r.y;
    return m;
}

// The image stays in colour here because the constructor takes its mean colour before turning it
// gray.
ChatSettings ChatSettings::from_config(const core::Config& cfg) {
    const core::Section c(cfg, "vision.chat_panel");
    return {read_image(cfg.path("vision.chat_panel.template")), region_of(c, "roi"), c.real("min_score"),
            c.real("max_color_diff")};
}

// A missing key keeps the default of the struct. A min_area of 0 turns the card check off.
PopupCard PopupCard::from_config(const core::Section& c) {
    PopupCard p;
    p.min_area = c.integer_or("min_area", p.min_area);
    p.v_min = c.integer_or("v_min", p.v_min);
    p.s_max = c.integer_or("s_max", p.s_max);
    p.open_px = c.integer_or("open_px", p.open_px);
    return p;
}

FastSearch FastSearch::from_config(const core::Section& c) {
    FastSearch f;
    // Without the key the fast search is off, whatever default the struct has.
    f.enabled = c.has("enabled") && c.flag("enabled");
    f.pad = c.integer_or("pad", f.pad);
    f.candidates = c.integer_or("candidates", f.candidates);
    if (c.has("factors")) f.factors = c.integers("factors");
    f.min_px = c.integer_or("min_px", f.min_px);
    if (c.has("roi")) {
        // A name listed here is looked for in its region alone, but just while the fast search is
        // on; the exhaustive search does not read these regions.
        const core::Section rois = c.section("roi");
        for (const auto& name : rois.members()) f.roi[name] = region_of(rois, name);
    }
    return f;
}

ScreenRecognizer ScreenRecognizer::from_config(const core::Config& cfg, std::string_view language) {
    const core::Section v(cfg, "vision");
    // A language passed by the caller wins over the configured one.
    const std::string lang =
        !language.empty() ? std::string(language) : core::Section(cfg, "bot").text("game_language");
    const fs::path root = cfg.path("vision.templates_dir");
    const fs::path lang_root = root / "lang" / lang;
    Templates templates;
    // All four folders feed the same map, so a language file with the base name of a common one
    // adds a variant and does not replace it.
    for (const fs::path& folder : {root / "screens", root / "buttons", lang_root / "screens", lang_root / "buttons"}) {
        for (const fs::path& file : core::resources::glob(folder, "*.png")) {
            templates[base_name(file.stem().string())].push_back(load_template(file));
        }
    }
    Ordered<double> thresholds;
    const core::Section limits = v.section("screen_thresholds");
    for (const auto& name : limits.members()) thresholds[name] = limits.real(name);
    // The frames recognised are the game's view brought to the layouts' eye.
    const Size eye = core::layouts(cfg).first.eye;
    return ScreenRecognizer(std::move(templates), std::move(thresholds),
                            PopupCard::from_config(v.section("popup_card")), lang,
                            FastSearch::from_config(v.section("screen_fast")), v.int_pair("node_label_from_topla"),
                            ChatSettings::from_config(cfg), region_of(v, "network_roi"), reading::to_cv(eye));
}

// The order of the steps matters: the templates are checked and the rules filtered while the
// argument still holds them, then they are moved into the member, and the coarse versions and
// spectra are built from that member.
ScreenRecognizer::ScreenRecognizer(Templates templates, Ordered<double> thresholds, PopupCard card,
                                   std::string language, FastSearch fast,
                                   std::optional<std::pair<int, int>> label_from_topla,
                                   const std::optional<ChatSettings>& chat, std::optional<cv::Rect> network_roi,
                                   std::optional<cv::Size> reference)
    : card_(card), fast_(std::move(fast)), reference_(reference) {
    std::vector<std::string> missing;
    for (const auto name : CORE_TEMPLATES)
        if (!templates.count(std::string(name))) missing.emplace_back(name);
    if (!missing.empty()) throw NotFoundError("Ekran sablonlari eksik: " + format_list(missing));

    std::set<std::string_view> kept, all;
    for (const Rule& rule : RULES) {
        all.insert(rule.name);
        // Only the must names are tested. A must_not name without a template can never be present,
        // so it never blocks its rule and the rule can stay.
        const bool ok = std::all_of(rule.must.begin(), rule.must.end(),
                                    [&](std::string_view m) { return templates.count(std::string(m)) > 0; });
        if (!ok) continue;
        rules_.push_back(rule);
        kept.insert(rule.name);
    }
    std::string dropped;
    for (const auto name : all) {
        // A screen may have several rules and is reported as dropped just when none of them was
        // kept.
        if (kept.count(name)) continue;
        dropped += (dropped.empty() ? "" : ", ") + std::string(name);
    }
    if (!dropped.empty()) {
        core::get_logger("screens").info("Oyun dili '" + language +
                                         "': sablonu olmayan ekranlar taninmayacak: " + dropped);
    }

    templates_ = std::move(templates);
    // threshold falls back on this value for names without their own, so a table lacking it is
    // refused at construction.
    const auto def = thresholds.find("default");
    if (def == thresholds.end()) throw NotFoundError("Ekran esiklerinde 'default' yok");
    default_threshold_ = def->second;
    thresholds_ = std::move(thresholds);

    label_from_topla_ = label_from_topla;

    if (chat && !chat->image.empty()) {
        // The mean colour has to be taken before the conversion to gray, which loses it; chat_open
        // compares it with the matched patch.
        const cv::Scalar mean = cv::mean(chat->image);
        chat_ = ChatCheck{Template{"sohbet_ok", to_gray(chat->image)}, mean, checked(chat->roi), chat->min_score,
                          chat->max_color_diff};
    }

    std::set<int> used;
    for (const auto& [name, variants] : templates_) {
        auto& list = coarse_[name];
        for (const Template& v : variants) {
            // An entry is stored even when it is empty, which keeps this list in step with the
            // variants by index.
            list.push_back(coarse_versions(v, fast_.factors, fast_.min_px));
            if (list.back()) used.insert(list.back()->factor);
        }
    }
    // The set gives the factors sorted and without repeats, as reduced_frames needs them, and
    // leaves out those that no template uses.
    factors_.assign(used.begin(), used.end());
    for (const auto& [name, r] : fast_.roi) fixed_roi_[name] = checked(r);
    network_roi_ = network_roi;
    if (network_roi_) checked(*network_roi_);
    if (reference_ && !reference_->empty()) {
        // This comes last because the index reads the finished templates, coarse versions and
        // factors. Without a reference size spectra_ stays null and the searches work without
        // prepared spectra.
        spectra_ = std::make_unique<SpectralIndex>(templates_, coarse_, factors_, fast_.pad, *reference_);
        const auto network = templates_.find(std::string(NETWORK_LOST));
        if (network_roi_ && network != templates_.end()) spectra_->add_network(network->second, *network_roi_);
    }
}

// The destructor and the moves are defined here because destroying the unique_ptr needs the full
// SpectralIndex, which is defined in this source file.
ScreenRecognizer::~ScreenRecognizer() = default;
ScreenRecognizer::ScreenRecognizer(ScreenRecognizer&&) noexcept = default;
ScreenRecognizer& ScreenRecognizer::operator=(ScreenRecognizer&&) noexcept = default;

bool ScreenRecognizer::shares_spectra(cv::Size frame) const {
    if (!share_spectra_) return false;
    // The exhaustive search transforms the whole frame at whatever size it has. The pyramid needs
    // the prepared index, which fits the reference size alone; spectra_ is tested first because
    // reference_ is sure to hold a value when it exists.
    if (!fast_.enabled) return true;
    return spectra_ && frame == *reference_;
}

double ScreenRecognizer::threshold(std::string_view name) const {
    const auto it = thresholds_.find(std::string(name));
    return it == thresholds_.end() ? default_threshold_ : it->second;
}

Ordered<std::optional<Match>> ScreenRecognizer::match_all(const cv::Mat& gray) const {
    Ordered<std::optional<Match>> matches;
    if (!fast_.enabled) {
        std::optional<FrameSpectrum> full;
        if (shares_spectra(gray.size())) full.emplace(gray);
        SpectralTemplate::Buffers buffers;
        for (const auto& [name, variants] : templates_) {
            // The spectrum of the frame is computed once and serves all the names; without sharing
            // each group is matched directly.
            matches[name] = full ? best_match_spectral(gray, *full, variants, buffers) : best_match(gray, variants);
        }
        return matches;
    }
    const ReducedFrames small = reduced_frames(gray, factors_);
    // The reduced frames' spectra, shared by every coarse template of their factor.
    std::map<int, FrameSpectrum> spectra;
    const bool shared = shares_spectra(gray.size());
    if (!shared && share_spectra_ && spectra_) spectra_->tell_other_size(gray.size());
    if (shared) {
        // One transform per factor replaces one per template, padded as the coarse templates of
        // that factor were.
        for (const auto& [f, frame] : small) spectra.emplace(f, FrameSpectrum(frame, spectra_->transform(f)));
    }
    // The two searches have separate buffers, so scoring a full-resolution window cannot overwrite
    // the coarse scores of the same variant.
    SpectralTemplate::Buffers buffers, fine_buffers;
    for (const auto& [name, variants] : templates_) {
        if (const auto roi = fixed_roi_.find(name); roi != fixed_roi_.end()) {
            matches[name] = match_in_roi(gray, variants, roi->second);
            continue;
        }
        const auto& coarse = coarse_.at(name);
        if (!shared) {
            matches[name] = best_match_pyramid(gray, small, variants, coarse, fast_.pad, fast_.candidates);
            continue;
        }
        // The two callbacks supply the score maps: the first scores variant i on the reduced frame
        // of its factor, the second on a full-resolution window around a coarse peak.
        matches[name] = best_match_pyramid(
            gray, variants, coarse, fast_.pad, fast_.candidates,
            [&](std::size_t i, const CoarseTemplate& c) -> std::optional<cv::Mat> {
                const auto& tpl = spectra_->at(name, i).coarse;
                if (!tpl || !tpl->scores_into(spectra.at(c.factor), buffers)) return std::nullopt;
                return buffers.out;  // used up before the next variant is scored
            },
            [&](std::size_t i, const cv::Rect& window) -> std::optional<cv::Mat> {
                const auto& tpl = spectra_->at(name, i).fine;
                if (!tpl) return std::nullopt;
                // Windows differ in their pixels, so each needs its own spectrum, padded to the
                // size that the template was prepared with.
                const FrameSpectrum cut(gray(window), tpl->transform_size());
                if (!tpl->scores_into(cut, fine_buffers)) return std::nullopt;
                return fine_buffers.out;  // used up before the next window is scored
            });
    }
    return matches;
}

Screen ScreenRecognizer::recognize(const cv::Mat& frame) const {
    Screen screen = recognize_rules(frame);
    // The chat panel is looked for just over the screens in CHAT_OVER. Only the name changes;
    // buttons, anchors and evidence remain those of the screen beneath.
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
        // A score equal to the threshold counts. Testing m as well keeps a name without a match
        // from being present when its threshold is 0.
        if (m && score >= threshold(name)) present.insert(name);
    }
    // A present name is known to have a match, which is what allows the dereference.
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
        // The score of 0 marks a place that was worked out and not seen. With the button at (900,
        // 600) and an offset of (-40, -120) the label is put at (860, 480), with the size of its
        // first variant. The name is not added to present, which is what the rules read.
        screen.anchors["kaynak_noktasi"] = Match{"kaynak_noktasi",
                                                 0.0,
                                                 topla->second.x + label_from_topla_->first,
                                                 topla->second.y + label_from_topla_->second,
                                                 image.cols,
                                                 image.rows};
    }

    const std::string_view name = screen_for(rules_, present);
    // The cheap tests come first, so the colour mask is computed only for the listed screens. An
    // unknown screen stays unknown even with a card on it.
    const bool card = name != BILINMEYEN && holds(CARD_CHECK_SCREENS, name) && card_.min_area != 0 && card_shown(frame);
    screen.name = std::string(card ? POPUP_UNKNOWN : name);
    return screen;
}

// Marks bright pixels of low saturation, with both limits included. The frame must be a BGR image,
// as the conversion to HSV refuses a gray one.
cv::Mat ScreenRecognizer::card_mask(const cv::Mat& frame) const {
    cv::Mat hsv, mask;
    cv::cvtColor(frame, hsv, cv::COLOR_BGR2HSV);
    cv::inRange(hsv, cv::Scalar(0, 0, card_.v_min), cv::Scalar(255, card_.s_max, 255), mask);
    if (card_.open_px > 0) {
        const cv::Mat kernel = cv::Mat::ones(card_.open_px, card_.open_px, CV_8U);
        cv::morphologyEx(mask, mask, cv::MORPH_OPEN, kernel);
    }
    return mask;
}

bool ScreenRecognizer::card_shown(const cv::Mat& frame) const {
    if (card_.min_area == 0) return false;
    // No region is larger than all the mask's pixels together: the labelling
    // runs only when they reach the area.
    const cv::Mat mask = card_mask(frame);
    // With a min_area of 5000, a mask of 4000 pixels is refused by the count alone, and one of
    // 6000 split into two halves is refused by the labelling.
    return cv::countNonZero(mask) >= card_.min_area && largest_region(mask) >= card_.min_area;
}

int ScreenRecognizer::popup_card_area(const cv::Mat& frame) const {
    if (card_.min_area == 0) return 0;
    // The area is returned as measured, even below min_area; the 0 above also stands for a check
    // that is turned off.
    return largest_region(card_mask(frame));
}

bool ScreenRecognizer::chat_open(const cv::Mat& frame) const {
    if (!chat_) return false;
    const cv::Mat roi = vision::crop(frame, chat_->roi);
    if (roi.empty()) return false;
    const auto m = best_match(roi, std::span<const Template>(&chat_->tpl, 1));
    if (!m || m->score < chat_->min_score) return false;
    // The template is gray, so a button of the same shape in another colour can pass the score.
    // The mean colour of the matched patch decides between them.
    const cv::Scalar patch = cv::mean(roi(cv::Rect(m->x, m->y, m->w, m->h)));
    double diff = 0.0;
    // The worst channel counts, not the average: means of (40, 120, 200) and (44, 118, 190) differ
    // by 10.
    for (int c = 0; c < 3; ++c) diff = std::max(diff, std::abs(patch[c] - chat_->colour[c]));
    return diff <= chat_->max_color_diff;
}

bool ScreenRecognizer::network_lost(const cv::Mat& frame) const {
    const auto m = network_match(frame);
    // No match at all, as when the region or the template is missing, reads as a connection that
    // is not lost.
    return m && m->score >= threshold(NETWORK_LOST);
}

std::optional<Match> ScreenRecognizer::network_match(const cv::Mat& frame) const {
    const auto tpls = templates_.find(std::string(NETWORK_LOST));
    if (tpls == templates_.end() || tpls->second.empty() || !network_roi_) return std::nullopt;
    // Cutting before the gray conversion limits the work to the region, and the match is given
    // relative to that cut, not to the frame.
    const cv::Mat cut = vision::crop(frame, *network_roi_);
    if (cut.empty()) return std::nullopt;
    const cv::Mat gray = to_gray(cut);
    if (share_spectra_ && spectra_) {
        // An answer from the index is final even when it holds no match. Only when the index
        // cannot answer, as for a cut of another size, does the direct search below run.
        if (auto shared = spectra_->network_match(gray, tpls->second)) return *shared;
    }
    return best_match(gray, tpls->second);
}

}  // namespace zelto::vision
