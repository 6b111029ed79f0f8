#pragma once
// Which game screen a frame shows: the screen names, the ordered rule table
// that turns the templates seen in a frame into one name, and the recogniser
// that matches every template on every frame (the bot's hottest path).
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/ordered_map.hpp>
#include <opencv2/core.hpp>

#include "core/config.hpp"
#include "core/values.hpp"
#include "vision/template.hpp"

namespace zelto::vision {

// Maps that keep their insertion order; the order is part of their meaning.
template <typename V>
using Ordered = nlohmann::ordered_map<std::string, V>;

inline constexpr std::string_view BILINMEYEN = "bilinmeyen";
inline constexpr std::string_view NETWORK_LOST = "ag_kesildi";
inline constexpr std::string_view WARNING_DIALOG = "savas_uyarisi";
inline constexpr std::string_view EXAM_DIALOG = "eleme_sinavi";
inline constexpr std::string_view ALLIANCE_TEST = "birlik_testi";
inline constexpr std::string_view ATTACK_BOX = "saldiri_kutusu";
inline constexpr std::string_view POPUP_UNKNOWN = "acik_kutu";
inline constexpr std::string_view CHAT_PANEL = "sohbet_paneli";

// One row of the rule table: the screen `name` when every `must` template is
// present and no `must_not` template is.
struct Rule {
    std::string_view name;
    std::vector<std::string_view> must;
    std::vector<std::string_view> must_not;
};

// Dialogs first, the plain map and city last: a dialog over the map is the dialog.
inline const std::vector<Rule> RULES = {
    {"ag_kesildi", {"ag_kesildi"}, {}},
    {"savas_uyarisi", {"bildirim_baslik", "hayir", "evet"}, {}},
    {"eleme_sinavi", {"eleme_sinavi", "hayir_kirmizi"}, {}},
    {"birlik_testi", {"birlik_amblem"}, {}},
    {"yeni_kitalar", {"yeni_kitalar_baslik", "intikal_et"}, {}},
    {"kita_paneli", {"kuyruk", "yeni_kitalar"}, {}},
    {"kita_paneli_dolu", {"kuyruk"}, {"yeni_kitalar"}},
    {"barbar_kutusu", {"barbarlar"}, {}},
    {"barbar_kutusu", {"saldir"}, {}},
    {"saldiri_kutusu", {"kesif_yap"}, {}},
    {"saldiri_kutusu", {"toplu_saldiri"}, {}},
    {"saldiri_kutusu", {"saldir_kale"}, {}},
    {"node_kutusu", {"kaynak_noktasi", "topla"}, {}},
    {"node_kutusu", {"topla"}, {}},
    {"node_kutusu_dolu", {"kaynak_noktasi"}, {"topla"}},
    {"gecit_uyarisi", {"gecit_uyarisi"}, {}},
    {"harita", {"space_harita", "hud_vip"}, {}},
    {"sehir", {"space_sehir", "hud_vip"}, {}},
    {"space_var", {"space_harita"}, {}},
    {"space_var", {"space_sehir"}, {}},
};

inline constexpr std::array<std::string_view, 2> SPACE_BUTTONS = {"space_harita", "space_sehir"};
inline constexpr std::array<std::string_view, 15> BUTTONS = {
    "topla",  "saldir",         "yeni_kitalar",  "intikal_et",    "intikal_et_kucuk", "yeni_kitalar_kapat",
    "hayir",  "evet",           "kesif_yap",     "toplu_saldiri", "saldir_kale",      "hayir_kirmizi",
    "onayla", SPACE_BUTTONS[0], SPACE_BUTTONS[1]};
inline constexpr std::array<std::string_view, 7> ANCHORS = {"kaynak_noktasi", "barbarlar",    "yeni_kitalar_baslik",
                                                            "eleme_sinavi",   "sehir_etiket", "birlik_amblem",
                                                            "ag_kesildi"};
inline constexpr std::array<std::string_view, 3> CORE_TEMPLATES = {"space_harita", "space_sehir", "hud_vip"};
inline constexpr std::array<std::string_view, 5> COORD_SCREENS = {"harita", "node_kutusu", "node_kutusu_dolu",
                                                                  "barbar_kutusu", "gecit_uyarisi"};
inline constexpr std::array<std::string_view, 3> NO_DIALOGS = {WARNING_DIALOG, EXAM_DIALOG, ALLIANCE_TEST};
inline constexpr std::array<std::string_view, 5> CHAT_OVER = {"harita", "sehir", "space_var", BILINMEYEN,
                                                              POPUP_UNKNOWN};
inline constexpr std::array<std::string_view, 2> CARD_CHECK_SCREENS = {"harita", "space_var"};

// Whether a list of names holds `name`.
template <typename List>
bool holds(const List& list, std::string_view name) {
    for (const auto& item : list)
        if (item == name) return true;
    return false;
}

// The name of the first rule row that holds for a set of present templates, or
// BILINMEYEN when none does.
std::string_view screen_for(const std::vector<Rule>& rules, const std::set<std::string>& present);

// The result of one recognition. Keys are template names without "@" suffix;
// each Match keeps the name of the variant image that matched.
struct Screen {
    std::string name;
    Ordered<Match> buttons;    // present buttons, in BUTTONS order
    Ordered<double> evidence;  // every template name with its best score (0.0 when none)
    Ordered<Match> anchors;    // present anchors in ANCHORS order, then a derived "kaynak_noktasi"

    // A Space button in either look is visible.
    bool space_visible() const;
};

// The chat-panel check: the gray arrow tab, its mean colour and where to look.
struct ChatCheck {
    Template tpl;
    cv::Scalar colour;  // mean blue, green, red of the tab image
    cv::Rect roi;
    double min_score = 0.0;
    double max_color_diff = 0.0;
};

// The chat settings handed to the constructor: the tab image in colour (empty:
// no chat check) and where and how closely to look for it.
struct ChatSettings {
    cv::Mat image;
    cv::Rect roi;
    double min_score = 0.0;
    double max_color_diff = 0.0;

    // vision.chat_panel: its "template" image, "roi", "min_score", "max_color_diff".
    static ChatSettings from_config(const core::Config& cfg);
};

// The popup-card check of vision.popup_card: a light, nearly colourless region
// of at least min_area pixels (0: no check) after an opening of open_px.
struct PopupCard {
    int min_area = 0;
    int v_min = 225;
    int s_max = 60;
    int open_px = 5;

    // Keys left out keep the values above.
    static PopupCard from_config(const core::Section& c);
};

// The coarse-to-fine search of vision.screen_fast.
struct FastSearch {
    bool enabled = false;
    int pad = 6;
    int candidates = 3;
    std::vector<int> factors{2};
    int min_px = 8;
    Ordered<cv::Rect> roi;  // templates sought only inside a fixed region

    // Keys left out keep the values above.
    static FastSearch from_config(const core::Section& c);
};

class SpectralIndex;

class ScreenRecognizer {
public:
    using Templates = Ordered<std::vector<Template>>;

    // Loads the shared and the game-language templates under
    // `vision.templates_dir`; `language` empty uses `bot.game_language`. The
    // frames it prepares for are the layouts' reference frames (their eye).
    static ScreenRecognizer from_config(const core::Config& cfg, std::string_view language = {});

    // NotFoundError when a core template is missing or `thresholds` has no
    // "default"; InvalidValueError for a region of negative size. The fast
    // search shares each frame's spectrum among all templates for frames of
    // `reference` size (none: for no frame; other frames take one search per
    // template, with the same results).
    ScreenRecognizer(Templates templates, Ordered<double> thresholds, PopupCard card = {}, std::string language = {},
                     FastSearch fast = {}, std::optional<std::pair<int, int>> label_from_topla = std::nullopt,
                     const std::optional<ChatSettings>& chat = std::nullopt,
                     std::optional<cv::Rect> network_roi = std::nullopt,
                     std::optional<cv::Size> reference = std::nullopt);
    ~ScreenRecognizer();
    ScreenRecognizer(ScreenRecognizer&&) noexcept;
    ScreenRecognizer& operator=(ScreenRecognizer&&) noexcept;

    // The screen shown in a BGR reference frame.
    Screen recognize(const cv::Mat& frame) const;
    // Whether the network-lost dialog's title shows inside `network_roi`.
    bool network_lost(const cv::Mat& frame) const;
    // The title's best match inside `network_roi`, in the region's coordinates.
    std::optional<Match> network_match(const cv::Mat& frame) const;
    bool chat_open(const cv::Mat& frame) const;
    // Area of the largest light, nearly colourless region (a popup card); 0 when the check is off.
    int popup_card_area(const cv::Mat& frame) const;

    double threshold(std::string_view name) const;

    const std::vector<Rule>& rules() const { return rules_; }
    const Templates& templates() const { return templates_; }
    double default_threshold() const { return default_threshold_; }
    const Ordered<double>& thresholds() const { return thresholds_; }
    int card_min_area() const { return card_.min_area; }
    int card_v_min() const { return card_.v_min; }
    int card_s_max() const { return card_.s_max; }
    int card_open_px() const { return card_.open_px; }
    const std::optional<std::pair<int, int>>& label_from_topla() const { return label_from_topla_; }
    const std::optional<ChatCheck>& chat() const { return chat_; }
    bool fast() const { return fast_.enabled; }
    int fast_pad() const { return fast_.pad; }
    int fast_candidates() const { return fast_.candidates; }
    const Ordered<std::vector<std::optional<CoarseTemplate>>>& coarse() const { return coarse_; }
    const std::vector<int>& factors() const { return factors_; }
    const Ordered<cv::Rect>& fixed_roi() const { return fixed_roi_; }
    const std::optional<cv::Rect>& network_roi() const { return network_roi_; }
    const std::optional<cv::Size>& reference() const { return reference_; }
    // Whether the search of a frame of this size shares its spectrum among the
    // templates (the fast search on a reference frame).
    bool shares_spectra(cv::Size frame) const;

    // The coarse and exhaustive searches share each frame's spectrum among all
    // templates (on by default). Off, every search runs cv::matchTemplate on its
    // own; the benchmark compares the two.
    void share_spectra(bool on) { share_spectra_ = on; }

private:
    Screen recognize_rules(const cv::Mat& frame) const;
    Ordered<std::optional<Match>> match_all(const cv::Mat& gray) const;
    // The light, nearly colourless pixels of a frame after the opening.
    cv::Mat card_mask(const cv::Mat& frame) const;
    // popup_card_area(frame) >= card_min_area, without labelling a mask too small for it.
    bool card_shown(const cv::Mat& frame) const;

    std::vector<Rule> rules_;
    Templates templates_;
    double default_threshold_ = 0.0;
    Ordered<double> thresholds_;
    PopupCard card_;
    std::optional<std::pair<int, int>> label_from_topla_;
    std::optional<ChatCheck> chat_;
    FastSearch fast_;
    Ordered<std::vector<std::optional<CoarseTemplate>>> coarse_;
    std::vector<int> factors_;
    Ordered<cv::Rect> fixed_roi_;
    std::optional<cv::Rect> network_roi_;
    std::optional<cv::Size> reference_;
    bool share_spectra_ = true;
    std::unique_ptr<SpectralIndex> spectra_;  // coarse template spectra for reference frames; none without a reference
};

// The best match of `tpls` inside `roi` of a gray frame, in frame coordinates;
// the rectangle is clipped to the frame.
std::optional<Match> match_in_roi(const cv::Mat& gray, std::span<const Template> tpls, const cv::Rect& roi);

}  // namespace zelto::vision
