/*
 * Brings the map camera to a target, by timed key holds checked against read coordinates or
 * through the teleporter. move_to loops over reading, learning, choosing an axis and holding, so
 * the effect of a hold is measured by the read of the next pass. go chooses between move_to and
 * the teleporter and may fall back from one to the other. `last` carries the newest known position
 * between calls and feeds both go's distance test and the band watch, which also gets frames
 * during holds and settle waits.
 */
#include "bot/nav/navigator.hpp"

#include <algorithm>
#include <cstdlib>

#include "base/errors.hpp"
#include "bot/nav/camera_read.hpp"
#include "bot/nav/nav_lines.hpp"
#include "bot/runtime/loggers.hpp"
#include "core/logger.hpp"
#include "core/values.hpp"

namespace zelto::bot {

namespace {

int coord(MapPos p, int index) { return index == 0 ? p.x : p.y; }

}  // namespace

Navigator::Axis Navigator::axis_of(std::string_view key) {
    if (key == "right") return {0, 1};
    if (key == "left") return {0, -1};
    if (key == "up") return {1, 1};
    if (key == "down") return {1, -1};
    throw InvalidValueError("Yon tusu degil: '" + std::string(key) + "'");
}

// s_ is declared after hold and watch, so `settings` is moved from only once they have taken their
// values. Declaring s_ earlier in the class would hand hold a moved-from table.
Navigator::Navigator(BotContext& ctx, NavSettings settings, std::unique_ptr<Teleporter> teleporter_,
                     std::optional<vision::RegionBand> band)
    : teleporter(std::move(teleporter_)),
      hold(settings.hold_table, settings.max_hold_s, settings.speed),
      watch(ctx, std::move(band), settings.watch_poll_s, settings.band_confirm, [this] { return last; }),
      ctx_(ctx),
      s_(std::move(settings)) {
    if (teleporter) teleporter->on_frame = [this](const cv::Mat& frame) { watch.watch_frame(frame); };
    // From here on the list has at least one entry, which the modulo by its size in nudge and
    // move_to depends on.
    if (s_.read_nudges.empty()) s_.read_nudges = {{"up", 0.08}};
}

std::unique_ptr<Navigator> Navigator::from_config(BotContext& ctx) {
    // Without teleporting no teleport code is built or loaded.
    std::unique_ptr<Teleporter> teleporter;
    if (core::truthy(ctx.cfg.get("teleport.enabled"))) teleporter = Teleporter::from_config(ctx);
    NavSettings settings = NavSettings::from_config(ctx.cfg);
    return std::make_unique<Navigator>(ctx, std::move(settings), std::move(teleporter),
                                       vision::RegionBand::from_config(ctx.cfg));
}

std::optional<MapPos> Navigator::read() {
    const auto xy = read_camera_stable(ctx_, s_.read_tries).xy;
    // A failed read leaves the older position in place, so go can still measure a distance from
    // it.
    if (xy) last = xy;
    return xy;
}

void Navigator::nudge(int index, const std::string& reason) {
    const int k = static_cast<int>(s_.read_nudges.size());
    // The double modulo also brings a negative index into range: with three entries, -1 gives 2
    // and 4 gives 1.
    const Nudge& n = s_.read_nudges[static_cast<std::size_t>(((index % k) + k) % k)];
    // Scaled by the learned factor (not by undershoot), capped by the cap alone.
    ctx_.input->hold(
        n.key, hold.scaled(n.seconds), reason, [this] { watch.watch_frame(); }, watch.poll_s());
    watch.watch_sleep(s_.settle_s);
}

std::optional<MapPos> Navigator::read_or_nudge(const std::string& reason) {
    const int k = static_cast<int>(s_.read_nudges.size());
    auto xy = read();
    // With k nudges there are up to k + 1 reads. The one after the last nudge is returned as it
    // is, position or none, and no success line is logged for it.
    for (int i = 0; i < k; ++i) {
        if (xy) {
            if (i > 0) nav_log().info(line_read_after_nudges(i, *xy, reason));
            return xy;
        }
        nav_log().info(line_read_failed_nudging(reason, i + 1, k, s_.read_nudges[static_cast<std::size_t>(i)].key));
        nudge(i, "konum okunamadi: " + reason);
        xy = read();
    }
    return xy;
}

double Navigator::step(const std::string& key, double distance, const std::string& reason) {
    // Undershoot aims short of the target and leaves the rest to a later pass: at 0.85 a distance
    // of 10 is held for as 8.5 units.
    const double seconds = hold.hold_time(distance * s_.undershoot);
    ctx_.input->hold(
        key, seconds, reason, [this] { watch.watch_frame(); }, watch.poll_s());
    // The camera coasts to a stop while the watch goes on.
    watch.watch_sleep(s_.settle_s);
    return seconds;
}

MapPos Navigator::move_to(int tx, int ty) {
    const MapPos target{tx, ty};
    struct Pending {
        std::string key;
        MapPos before;
        double held;
    };
    int read_fails = 0;
    std::optional<Pending> pending;
    // Passes with an unreadable position count against max_steps too, so reads that fail now and
    // then cannot keep the loop going without end.
    for (int step_no = 1; step_no <= s_.max_steps; ++step_no) {
        const auto cur = read();
        // Learning comes before the arrival test: the last hold teaches too.
        if (pending && cur) {
            const Axis a = axis_of(pending->key);
            // The sign turns the change into progress along the key: "left" from x 50 to 43 gives
            // (43 - 50) * -1 = 7. A change the other way counts as 0.
            const double moved = std::max((coord(*cur, a.index) - coord(pending->before, a.index)) * a.sign, 0);
            // A hold that moved nothing is learned from only when it lasted at least twice
            // learn_min_hold_s; a shorter one is passed over.
            if (moved >= 1 || pending->held >= 2 * hold.settings().learn_min_hold_s) hold.learn(pending->held, moved);
        }
        // A hold whose result was not read teaches nothing.
        pending.reset();
        if (!cur) {
            ++read_fails;
            // With max_read_fails at 5, four failures in a row are answered with nudges and the
            // fifth throws before nudging.
            if (read_fails >= s_.max_read_fails) throw NavigationError(msg_unreadable(read_fails, target));
            const int k = static_cast<int>(s_.read_nudges.size());
            const std::string& key = s_.read_nudges[static_cast<std::size_t>((read_fails - 1) % k)].key;
            nav_log().info(line_unreadable(read_fails, s_.max_read_fails, key));
            nudge(read_fails - 1, "konum okunamadi, kaydirma");
            continue;
        }
        read_fails = 0;
        const int dx = tx - cur->x, dy = ty - cur->y;
        if (std::abs(dx) <= s_.tolerance && std::abs(dy) <= s_.tolerance) {
            nav_log().info(line_arrived(*cur, target, step_no - 1));
            last = cur;
            return *cur;
        }
        // X first; Y only once X is within tolerance.
        std::string key;
        int distance = 0;
        // The axis is chosen afresh from each read, so X is corrected again if it drifts during
        // the Y moves. From (10, 10) to (11, 30) with tolerance 2, X passes with its 1 unit and
        // "up" is held for 20.
        if (std::abs(dx) > s_.tolerance) {
            key = dx > 0 ? "right" : "left";
            distance = std::abs(dx);
        } else {
            key = dy > 0 ? "up" : "down";
            distance = std::abs(dy);
        }
        nav_log().info(line_step(step_no, *cur, target, key, distance, hold.hold_time(distance * s_.undershoot)));
        const double held = step(key, distance, "hedef " + pos_text(target));
        pending = Pending{key, *cur, held};
    }
    throw NavigationError(msg_steps_used(s_.max_steps, target));
}

MapPos Navigator::go(int tx, int ty, bool teleport) {
    Teleporter* tp = teleporter.get();
    // Cleared before anything can throw, so a failed go does not keep the flag of an earlier one.
    last_teleported = false;
    if (!tp) return move_to(tx, ty);
    const MapPos target{tx, ty};
    const bool small = ctx_.game.layout.name == "small";
    std::optional<int> dist;
    // The larger of the two axis distances decides: from (10, 10) to (15, 40) it is 30, which
    // teleports at a minimum of 20. Without a known position there is no distance, and teleporting
    // comes first.
    if (last) dist = std::max(std::abs(tx - last->x), std::abs(ty - last->y));
    bool tried = false;
    if (teleport || small || !dist || *dist >= s_.teleport_min_units) {
        nav_log().info(line_teleporting(target, dist));
        // The small layout never reads the arrival back.
        if (const auto got = tp->go(tx, ty, !small)) {
            last = got;
            last_teleported = true;
            return *got;
        }
        // A blocked teleport ends the call here, before the arrow keys are tried.
        if (tp->last_blocked()) throw TeleportBlocked(msg_teleport_blocked(target));
        // Arrow keys are never used in the small layout.
        if (small) throw NavigationError(msg_teleport_failed_small(target));
        nav_log().info(LINE_TELEPORT_THEN_KEYS);
        tried = true;
    }
    try {
        return move_to(tx, ty);
    } catch (const NavigationError& e) {
        // The teleport was already used in this call, so the key move's failure is final and no
        // second teleport is made.
        if (tried) throw;
        nav_log().info(line_keys_then_teleport(e.what()));
        const auto got = tp->go(tx, ty);
        // The caller sees the key move's failure, even after a blocked teleport.
        if (!got) throw;
        last = got;
        last_teleported = true;
        return *got;
    }
}

}  // namespace zelto::bot
