/*
 * Polls the game until an awaited screen can be believed, keeping separate evidence for sure and
 * unsure screens. Each look goes through the injected eyes if there are any, otherwise through the
 * context's grab and recogniser. Clock and pauses come from the context's stop switch, so a wait
 * can be interrupted.
 */
#include "bot/collect/screen_wait.hpp"

#include <cstdlib>
#include <optional>
#include <string>

namespace zelto::bot {

namespace {

std::string seen_before_line(const std::string& unsure, const std::string& settled) {
    return "Ekran once '" + unsure + "' gibi gorundu, bakmaya devam edilince '" + settled + "' oldu";
}

}  // namespace

Look look_at_game(BotContext& ctx) {
    cv::Mat frame = ctx.grab();
    vision::Screen screen = ctx.screens->recognize(frame);
    return {std::move(screen), std::move(frame)};
}

bool same_layout(const vision::Screen& a, const vision::Screen& b, int tol) {
    if (a.name != b.name || a.buttons.size() != b.buttons.size()) return false;
    for (const auto& [name, m] : a.buttons) {
        // With equal sizes, finding each of a's names in b means both have the same set of
        // buttons.
        const auto other = b.buttons.find(name);
        if (other == b.buttons.end()) return false;
        if (std::abs(m.x - other->second.x) > tol || std::abs(m.y - other->second.y) > tol) return false;
    }
    return true;
}

ScreenWait::ScreenWait(BotContext& ctx, const CollectSettings& settings, Eyes eyes)
    : ctx_(ctx), settings_(settings), clock_(ctx.kill_switch.clock()), eyes_(std::move(eyes)) {}

Look ScreenWait::look() { return eyes_ ? eyes_() : look_at_game(ctx_); }

Look ScreenWait::wait_for(const Names& names) {
    const CollectSettings& s = settings_;
    const double deadline = now() + s.ui_timeout_s;
    std::optional<Look> unsure;  // the latest awaited unsure sighting
    double unsure_until = 0.0;
    int unsure_seen = 0;
    std::optional<vision::Screen> prev;  // the last awaited sure screen that had not settled
    for (;;) {
        Look seen = look();
        const double t = now();
        const std::string& name = seen.screen.name;
        const bool awaited = vision::holds(names, name);
        if (awaited && vision::holds(UNSURE, name)) {
            // The period starts at the first unsure sighting and is not restarted. With 2 seconds
            // and 3 frames, sightings at 10, 10.5 and 11 do not suffice; one at 12 does.
            if (!unsure) unsure_until = t + s.absence_confirm_s;
            unsure.emplace(seen);
            ++unsure_seen;
            if (t >= unsure_until && unsure_seen >= s.absence_confirm_frames) return *unsure;
        } else if (awaited) {
            // The first sighting of a sure screen has no `prev` to match, so it takes a second
            // look unless the name needs no settling.
            const bool settled =
                vision::holds(NO_SETTLE, name) || (prev && same_layout(*prev, seen.screen, s.settle_px));
            if (settled) {
                if (unsure) collect_log().info(seen_before_line(unsure->screen.name, name));
                return seen;
            }
            prev.emplace(seen.screen);
            if (t >= deadline) return seen;
            sleep(s.settle_poll_s);
            continue;
        }
        // At the limit an unsure sighting is preferred to a last look that was not awaited.
        if (t >= deadline) return unsure ? *unsure : seen;
        sleep(s.ui_poll_s);
    }
}

}  // namespace zelto::bot
