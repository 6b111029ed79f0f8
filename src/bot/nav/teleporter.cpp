/*
 * Drives one attempt as a straight chain: the dialog part finds the Git button, the field part
 * types and checks both numbers, and after the click the frames are watched until the camera rests
 * and its position is read. Every failing step leaves through fail(), directly or by way of
 * blocked(), so the dialog is dealt with in one place. Times and sleeps both come from the
 * context's kill switch.
 */
#include "bot/nav/teleporter.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "bot/nav/camera_read.hpp"
#include "bot/nav/nav_lines.hpp"
#include "bot/runtime/loggers.hpp"
#include "bot/runtime/snapshot.hpp"
#include "core/logger.hpp"
#include "core/values.hpp"
#include "vision/shift.hpp"

namespace zelto::bot {

// The member order matters: the move empties `settings`, so the parts are given s_, and FieldTyper
// keeps references to s_ and dialog_, which must exist before it.
Teleporter::Teleporter(BotContext& ctx, TeleportSettings settings, std::map<std::string, vision::Template> templates,
                       vision::Template magnifier, std::optional<vision::FieldReader> fields)
    : ctx_(ctx),
      s_(std::move(settings)),
      dialog_(ctx, s_, std::move(templates), std::move(magnifier)),
      fields_(ctx, s_, dialog_, std::move(fields)) {}

std::unique_ptr<Teleporter> Teleporter::from_config(BotContext& ctx) {
    const core::Config& cfg = ctx.cfg;
    TeleportSettings settings = TeleportSettings::from_section(core::Section(cfg, "teleport"));
    const auto root = cfg.path("teleport.templates");
    std::map<std::string, vision::Template> templates;
    for (const char* name : {"git", "x", "y"})
        templates[name] = vision::load_template(root / (std::string(name) + ".png"));
    auto fields = vision::FieldReader::from_config(cfg);
    if (!fields) teleport_log().warning(LINE_NO_FIELD_TEMPLATES);
    auto magnifier = vision::load_template(cfg.path("teleport.magnifier"));
    return std::make_unique<Teleporter>(ctx, std::move(settings), std::move(templates), std::move(magnifier),
                                        std::move(fields));
}

// Logs before closing, so the reason is recorded even if closing throws.
std::nullopt_t Teleporter::fail(std::string_view why) {
    teleport_log().warning(line_teleport_failed(why));
    dialog_.close_if_open();
    return std::nullopt;
}

std::nullopt_t Teleporter::blocked(const cv::Mat& frame, std::string_view why) {
    last_blocked_ = true;
    save_error_screenshot(ctx_.cfg, frame, SHOT_BLOCKED);
    return fail(why);
}

// The larger of the two axis distances counts: with tolerance 1 and target (100, 200), (101, 199)
// is near and (102, 200) is not.
bool Teleporter::near(MapPos xy, int tx, int ty) const {
    return std::max(std::abs(xy.x - tx), std::abs(xy.y - ty)) <= s_.tolerance;
}

cv::Mat Teleporter::grab_watched() {
    cv::Mat frame = ctx_.grab();
    if (on_frame) on_frame(frame);
    return frame;
}

// Compares each frame with the one just before it and needs c.frames still comparisons in a row.
// With px 3 and frames 2, good correlations and shifts of 1, 5, 2, 2 count 1, 0, 1, 2 and end the
// wait at the fourth.
double Teleporter::wait_still() {
    const StillSettings& c = s_.still;
    const double start = now();
    cv::Mat prev = ctx_.grab();
    int still = 0;
    while (now() - start < c.timeout_s) {
        ctx_.kill_switch.sleep(c.poll_s);
        cv::Mat cur = grab_watched();
        const vision::Shift shift = vision::image_shift(prev, cur, c.roi);
        // A weak correlation is movement too, whatever the shift says.
        if (shift.response >= c.min_response && std::max(std::abs(shift.delta.x), std::abs(shift.delta.y)) <= c.px) {
            if (++still >= c.frames) return now() - start;
        } else {
            still = 0;
        }
        prev = cur;
    }
    teleport_log().info(line_not_still(c.timeout_s));
    return now() - start;
}

std::optional<MapPos> Teleporter::go(int tx, int ty, bool verify) {
    const double t0 = now();
    last_blocked_ = false;
    const MapPos target{tx, ty};

    if (!dialog_.dialog(ctx_.grab()).open) {
        const auto opened = dialog_.open();
        if (!opened.open) return blocked(opened.frame, opened.why);
    }
    const auto [frame, state] = dialog_.wait(TeleportDialog::Want::visible, s_.visible_timeout_s, WAIT_FIELDS);
    if (!state) return fail(WHY_FIELDS_HIDDEN);
    // Both fields and the final click use this one point, so the dialog must stay where it is
    // until then.
    const cv::Point git = *state->go;

    if (!fields_.type_field("x", tx, git)) return fail(why_not_typed("X"));
    if (!fields_.type_field("y", ty, git)) return fail(why_not_typed("Y"));
    // Looks at X again as well, which was last checked before Y was typed.
    if (const auto [ok, why] = fields_.fields_match(git, tx, ty); !ok) return fail(why_last_check(why));

    ctx_.input->click(git.x, git.y, reason_git(target), true, s_.pace);
    // The jump: frames are only watched (none grabbed without a watcher).
    const double end = now() + s_.arrive_settle_s;
    // Without this pause wait_still could take the picture from before the jump for a camera at
    // rest.
    while (now() < end) {
        if (on_frame) grab_watched();
        ctx_.kill_switch.sleep(s_.still.poll_s);
    }
    const double still_s = wait_still();

    if (!verify) {
        // With no position read, a closed dialog is the only sign that the jump was accepted.
        if (dialog_.dialog(ctx_.grab()).open) return fail(why_dialog_stayed(target));
        teleport_log().info(line_teleported_unread(target, now() - t0, still_s));
        return target;
    }
    const int tries = core::Section(ctx_.cfg, "nav").integer("read_tries");
    auto xy = read_camera_stable(ctx_, tries).xy;
    // One more look only at a wrong position; an unreadable one is not retried.
    if (xy && !near(*xy, tx, ty)) {
        ctx_.kill_switch.sleep(s_.arrive_recheck_s);
        // Replaces the first reading even when it finds nothing, and the attempt then fails as
        // unreadable, not as a wrong place.
        xy = read_camera_stable(ctx_, tries).xy;
    }
    const double took = now() - t0;
    if (!xy) return fail(why_arrival_unreadable(target, took));
    if (!near(*xy, tx, ty)) return fail(why_wrong_place(target, *xy, took));
    teleport_log().info(line_teleported(*xy, target, took));
    return xy;
}

}  // namespace zelto::bot
