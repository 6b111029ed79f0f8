#pragma once
// The game's teleport dialog: the magnifier that opens it, its Git button and
// the X and Y labels beside its two fields, waiting for it and closing it.
// The labels are sought only where they lie relative to Git, so a dialog whose
// labels are seen also confirms where Git is; the fields are clicked only
// relative to such a Git.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "bot/nav/nav_lines.hpp"
#include "bot/nav/teleport_settings.hpp"
#include "bot/runtime/context.hpp"
#include "vision/template.hpp"

namespace zelto::bot {

// The screenshot reasons of the dialog.
inline constexpr const char* SHOT_DIALOG_NOT_OPEN = "isinlanma_kutusu_acilmadi";
inline constexpr const char* SHOT_BLOCKED = "isinlanma_engellendi";

// What one frame shows of the dialog.
struct DialogState {
    bool open = false;            // Git found at go_min_score or above
    bool visible = false;         // open, and every label asked for found
    std::optional<cv::Point> go;  // Git's centre, when open
    Scores scores;                // "git" (when searched), then "x" and "y" (when open); two decimals
};

// The labels that must show for `visible`.
struct Labels {
    bool x = true;
    bool y = true;
    // Only the label of one field ("x" or "y").
    static Labels only(std::string_view name) { return {name == "x", name == "y"}; }
};

// A template found in a region: its score and centre in frame pixels.
struct RegionMatch {
    double score = 0.0;
    cv::Point center;
};

class TeleportDialog {
public:
    // `templates` holds "git", "x" and "y" (InvalidValueError otherwise).
    TeleportDialog(BotContext& ctx, const TeleportSettings& settings, std::map<std::string, vision::Template> templates,
                   vision::Template magnifier);

    // The best place of `tpl` in the region (clipped to the frame); none when the
    // template does not fit in what is left.
    static std::optional<RegionMatch> in_roi(const cv::Mat& frame, const cv::Rect& roi, const vision::Template& tpl);

    // The magnifier's centre: at mag_min_score outright, from mag_weak_score up
    // only when `reader` reads the coordinate line of the same frame.
    std::optional<cv::Point> find_magnifier(const cv::Mat& frame, CoordReader* reader) const;
    // Looks for the magnifier, nudging the camera through mag_nudges while it is
    // not seen. Gives what the last look found and its frame.
    std::pair<std::optional<cv::Point>, cv::Mat> find_magnifier_or_nudge();

    DialogState dialog(const cv::Mat& frame, Labels labels = {}) const;
    cv::Point field_center(cv::Point go, std::string_view name) const;

    enum class Want { open, visible };
    // Polls until the state shows `want` (frame and state) or `timeout_s` passes
    // (frame and none, after a warning naming `reason`). Tells once when the
    // dialog is up without its fields.
    std::pair<cv::Mat, std::optional<DialogState>> wait(Want want, double timeout_s, std::string_view reason,
                                                        Labels labels = {});

    struct Opened {
        bool open = false;
        cv::Mat frame;         // the last frame looked at
        std::string_view why;  // why the dialog would not open
    };
    // Clicks the magnifier (twice at most, the second after reopen_wait_s) until
    // the dialog opens.
    Opened open();

    // Presses Esc (guarded: only while the dialog still shows) when a dialog is
    // open; false when none was, or it went by itself.
    bool close_if_open();

    const std::map<std::string, vision::Template>& templates() const { return t_; }
    const vision::Template& magnifier() const { return magnifier_; }

private:
    double now() const { return ctx_.kill_switch.clock().now(); }
    std::optional<RegionMatch> find_git(const cv::Mat& frame) const;

    BotContext& ctx_;
    const TeleportSettings& s_;
    std::map<std::string, vision::Template> t_;
    vision::Template magnifier_;
    // Git is sought coarse to fine: a full search of the region costs most of a poll.
    std::vector<vision::Template> git_;
    std::vector<std::optional<vision::CoarseTemplate>> git_coarse_;
};

}  // namespace zelto::bot
