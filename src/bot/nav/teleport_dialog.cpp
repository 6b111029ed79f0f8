/*
 * Finds the teleport dialog by template matching and opens, awaits or closes it. open looks for
 * the magnifier, clicks it and polls through wait; wait passes fresh grabs to dialog, which finds
 * Git first and places the label searches from its centre. A position is handed back together with
 * the frame it was found in, because a later frame may show something else. The settings are held
 * by reference and must outlive this object.
 */
#include "bot/nav/teleport_dialog.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>

#include <fmt/format.h>

#include "base/errors.hpp"
#include "bot/runtime/loggers.hpp"
#include "bot/runtime/snapshot.hpp"
#include "core/logger.hpp"
#include "core/values.hpp"
#include "vision/crop.hpp"

namespace zelto::bot {

namespace {

// Coarse-to-fine search of Git: at half and quarter size, the best three
// places looked at again at full size.
constexpr std::array<int, 2> kGitFactors{2, 4};
constexpr int kGitMinPx = 7;
constexpr int kGitPad = 6;
constexpr int kGitCandidates = 3;

// A score as printed: rounded to two decimals.
double round2(double score) { return std::strtod(fmt::format("{:.2f}", score).c_str(), nullptr); }

}  // namespace

TeleportDialog::TeleportDialog(BotContext& ctx, const TeleportSettings& settings,
                               std::map<std::string, vision::Template> templates, vision::Template magnifier)
    : ctx_(ctx), s_(settings), t_(std::move(templates)), magnifier_(std::move(magnifier)) {
    for (const char* name : {"git", "x", "y"})
        if (!t_.contains(name) || t_.at(name).image.empty())
            throw InvalidValueError(fmt::format("Isinlanma sablonu eksik: {}", name));
    // git_ and git_coarse_ run in parallel: the coarse entry belongs to the template at the same
    // index, and both go to the pyramid search together.
    git_.push_back(t_.at("git"));
    git_coarse_.push_back(vision::coarse_versions(git_.front(), kGitFactors, kGitMinPx));
}

std::optional<RegionMatch> TeleportDialog::in_roi(const cv::Mat& frame, const cv::Rect& roi,
                                                  const vision::Template& tpl) {
    // The centre is placed from the clipped region's own corner: a region that
    // reaches past the frame's left or top edge would otherwise shift it.
    const cv::Rect clipped = vision::clip_rect(frame.size(), roi.x, roi.y, roi.width, roi.height);
    // A template larger than what is left of the region has no place to match, so this is none and
    // not a low score.
    if (clipped.width < tpl.image.cols || clipped.height < tpl.image.rows) return std::nullopt;
    const auto m = vision::best_match(frame(clipped), std::span<const vision::Template>(&tpl, 1));
    if (!m) return std::nullopt;
    // A region starting at x -10 is clipped to start at 0; a match at 20 that is 10 wide then has
    // its centre at 25, where the unclipped corner would give 15.
    return RegionMatch{m->score, {clipped.x + m->x + m->w / 2, clipped.y + m->y + m->h / 2}};
}

std::optional<RegionMatch> TeleportDialog::find_git(const cv::Mat& frame) const {
    const cv::Rect r = s_.dialog_roi;
    const cv::Rect clipped = vision::clip_rect(frame.size(), r.x, r.y, r.width, r.height);
    const vision::Template& git = git_.front();
    if (clipped.width < git.image.cols || clipped.height < git.image.rows) return std::nullopt;
    const cv::Mat gray = vision::to_gray(frame(clipped));
    vision::ReducedFrames small;
    // The reduced frame must have the same scale as the coarse template. Factor 4 halves the image
    // twice, factor 2 once; without a coarse template `small` stays empty.
    if (const auto& c = git_coarse_.front()) {
        cv::Mat reduced = gray;
        for (int f = 2; f <= c->factor; f *= 2) reduced = vision::half_size(reduced);
        small[c->factor] = reduced;
    }
    const auto m = vision::best_match_pyramid(gray, small, git_, git_coarse_, kGitPad, kGitCandidates);
    if (!m) return std::nullopt;
    return RegionMatch{m->score, {clipped.x + m->x + m->w / 2, clipped.y + m->y + m->h / 2}};
}

// Below mag_weak_score nothing helps, and at mag_min_score the reader is not needed. Its slower
// text check runs only for scores in between, and without a reader those are turned down.
std::optional<cv::Point> TeleportDialog::find_magnifier(const cv::Mat& frame, CoordReader* reader) const {
    const auto m = in_roi(frame, s_.mag_roi, magnifier_);
    if (!m || m->score < s_.mag_weak_score) return std::nullopt;
    if (m->score >= s_.mag_min_score) return m->center;
    // A faint icon counts when the coordinate text beside it reads.
    if (reader && reader->read_map_coords(frame)) {
        teleport_log().info(line_magnifier_faint(m->score));
        return m->center;
    }
    return std::nullopt;
}

std::pair<std::optional<cv::Point>, cv::Mat> TeleportDialog::find_magnifier_or_nudge() {
    CoordReader* reader = ctx_.reader.get();
    cv::Mat frame = ctx_.grab();
    auto found = find_magnifier(frame, reader);
    const int n = static_cast<int>(s_.mag_nudges.size());
    // With n nudges there are up to n + 1 looks. The last one happens after the final nudge and is
    // returned without a log line, found or not.
    for (int i = 1; i <= n; ++i) {
        if (found) {
            if (i > 1) teleport_log().info(line_magnifier_found_after(i - 1));
            return {found, frame};
        }
        const Nudge& nudge = s_.mag_nudges[static_cast<std::size_t>(i - 1)];
        teleport_log().info(line_magnifier_nudging(i, n, nudge.key));
        ctx_.input->hold(nudge.key, nudge.seconds, std::string(REASON_MAGNIFIER_NUDGE));
        ctx_.kill_switch.sleep(core::Section(ctx_.cfg, "nav").real("settle_s"));
        frame = ctx_.grab();
        found = find_magnifier(frame, reader);
    }
    return {found, frame};
}

// `name` must be a key of field_offsets, since the result of the lookup is used directly.
cv::Point TeleportDialog::field_center(cv::Point go, std::string_view name) const {
    return go + s_.field_offsets.find(name)->second;
}

DialogState TeleportDialog::dialog(const cv::Mat& frame, Labels labels) const {
    DialogState state;
    const auto git = find_git(frame);
    if (!git) return state;
    // The score is kept even when it is too low to count as open, so the timeout warning in wait
    // can show how close Git came.
    state.scores.emplace_back("git", round2(git->score));
    if (git->score < s_.go_min_score) return state;
    state.open = true;
    state.go = git->center;
    bool ok = true;
    for (const char* name : {"x", "y"}) {
        const cv::Point f = field_center(git->center, name);
        const vision::Template& tpl = t_.at(name);
        const int tw = tpl.image.cols, th = tpl.image.rows;
        // Three label widths ending at the field's left edge, four label heights
        // round the field's row; the size stays when an edge is clamped.
        const cv::Rect region(std::max(0, f.x - s_.field_half.width - 3 * tw), std::max(0, f.y - 2 * th), 3 * tw,
                              4 * th);
        const auto m = in_roi(frame, region, tpl);
        const double score = m ? m->score : 0.0;
        state.scores.emplace_back(name, round2(score));
        const bool asked = std::string_view(name) == "x" ? labels.x : labels.y;
        // A label that was not asked for is still searched and scored, but cannot make the dialog
        // count as not visible. One that did not fit in its region scores 0.
        ok = ok && (!asked || score >= s_.label_min_score);
    }
    state.visible = ok;
    return state;
}

std::pair<cv::Mat, std::optional<DialogState>> TeleportDialog::wait(Want want, double timeout_s,
                                                                    std::string_view reason, Labels labels) {
    const double start = now();
    bool told = false;
    // The frame is judged before the clock, so even a zero timeout gets one look and a dialog that
    // shows on the last frame still counts.
    for (;;) {
        cv::Mat frame = ctx_.grab();
        DialogState state = dialog(frame, labels);
        if (want == Want::open ? state.open : state.visible) {
            if (told) teleport_log().info(line_dialog_shown(now() - start));
            return {frame, std::move(state)};
        }
        if (now() - start >= timeout_s) {
            teleport_log().warning(line_wait_timeout(reason, timeout_s, state.scores));
            return {frame, std::nullopt};
        }
        // When waiting for `visible`, this fires on the first frame with Git but without the
        // labels asked for. If Git does not show either, it fires once open_timeout_s has passed.
        if (!told && (state.open || now() - start >= s_.open_timeout_s)) {
            teleport_log().info(line_fields_hidden_notice(state.scores));
            told = true;
        }
        ctx_.kill_switch.sleep(s_.poll_s);
    }
}

TeleportDialog::Opened TeleportDialog::open() {
    cv::Mat last;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        // The magnifier is sought again before the second click, because the camera or the screen
        // may have changed since the first. Not finding it ends the whole attempt at once, without
        // a click.
        auto [at, frame] = find_magnifier_or_nudge();
        if (!at) return {false, frame, WHY_NO_MAGNIFIER};
        // The icon is small: no jitter.
        ctx_.input->click(at->x, at->y, std::string(REASON_MAGNIFIER), false, s_.pace);
        auto [seen, state] = wait(Want::open, s_.open_timeout_s, WAIT_OPEN);
        if (state) return {true, seen, {}};
        last = seen;
        if (attempt == 1) {
            teleport_log().warning(line_dialog_reopen(s_.reopen_wait_s));
            save_error_screenshot(ctx_.cfg, seen, SHOT_DIALOG_NOT_OPEN);
            ctx_.kill_switch.sleep(s_.reopen_wait_s);
            // A dialog that came late is taken as it is.
            cv::Mat late = ctx_.grab();
            // This look comes before the loop starts over, so a dialog that appeared during the
            // wait does not get a second click on the magnifier.
            if (dialog(late).open) return {true, late, {}};
        }
    }
    return {false, last, WHY_TWO_CLICKS};
}

bool TeleportDialog::close_if_open() {
    if (!dialog(ctx_.grab()).open) return false;
    // The guard looks at a fresh grab, since the dialog may have gone after the first check and
    // Esc would then reach the game itself. True means that Esc was pressed; whether the dialog
    // then closed is not checked.
    const bool pressed =
        ctx_.input->press_guarded("esc", std::string(REASON_CLOSE), [this] { return dialog(ctx_.grab()).open; });
    if (pressed) ctx_.kill_switch.sleep(s_.poll_s);
    return pressed;
}

}  // namespace zelto::bot
