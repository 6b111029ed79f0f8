// The teleport dialog and the map's regions.
#include <algorithm>
#include <cctype>

#include "support/game_world_state.hpp"

namespace zelto::testing {

// Plays the teleport dialog and the region banners. The magnifier opens the dialog, a click picks
// the field that typed keys edit, and the go button turns both fields into a camera jump. Typed
// text and drawn text are kept apart, so a digit can show some grabs after it was typed. The
// region watch remembers the camera's last region and schedules a banner when it changes.
void WorldState::magnifier_clicked() {
    Shown s;
    s.kind = Shown::Kind::teleport;
    tp_focus = 0;
    open(s, times.teleport_open_s);
}

void WorldState::click_teleport(cv::Point2d p, const std::string& element) {
    if (element == "tp_x" || element == "tp_y") {
        tp_focus = element == "tp_x" ? 'x' : 'y';
        return;
    }
    if (element == "git") {
        close_top();
        tp_focus = 0;
        const auto number = [](const std::string& digits) { return digits.empty() ? -1.0 : std::stod(digits); };
        const double x = number(tp_x), y = number(tp_y);
        // An empty field reads as -1, so the camera stays unless both fields hold a number; 0 is a
        // valid coordinate.
        if (x >= 0 && y >= 0) teleport_to({x, y});
        return;
    }
    // A click off the dialog closes it; on it, nothing happens.
    if (!cv::Rect2d(teleport_dialog_rect(tp_go)).contains(p)) {
        close_top();
        tp_focus = 0;
    }
}

void WorldState::type_key(const std::string& name) {
    const Shown* t = top();
    if (!t || t->kind != Shown::Kind::teleport || !tp_focus) return;
    std::string& field = tp_focus == 'x' ? tp_x : tp_y;
    if (name == "delete" || name == "backspace") {
        if (field.empty()) return;
        field.pop_back();
        field_changed(tp_focus, false);
    } else if (name.size() == 1 && std::isdigit(static_cast<unsigned char>(name[0])) && field.size() < 4) {
        char digit = name[0];
        // Counts accepted digits down: from 3, the third digit is swapped for tp_mistype_as, or
        // dropped when that is 0.
        if (tp_mistype_in > 0 && --tp_mistype_in == 0) {
            if (!tp_mistype_as) return;
            digit = tp_mistype_as;
        }
        field += digit;
        field_changed(tp_focus, true);
    }
}

void WorldState::field_changed(char which, bool digit) {
    const std::string& text = which == 'x' ? tp_x : tp_y;
    // Digits take their lateness from tp_late in rotation, deletions have none. At grab 10, a
    // lateness of 2 makes the text due at grab 13.
    const int late = digit && !tp_late.empty() ? tp_late[tp_late_next++ % tp_late.size()] : 0;
    if (late == 0 && tp_pending.empty()) {
        (which == 'x' ? tp_shown_x : tp_shown_y) = text;
        return;
    }
    // Drawn in order: never before what was typed earlier.
    const int from = std::max(tp_pending.empty() ? 0 : tp_pending.back().from_grab, grabs + 1 + late);
    tp_pending.push_back({which, text, from});
}

void WorldState::show_typed() {
    while (!tp_pending.empty() && tp_pending.front().from_grab <= grabs) {
        const FieldChange& c = tp_pending.front();
        (c.field == 'x' ? tp_shown_x : tp_shown_y) = c.text;
        tp_pending.pop_front();
        change();
    }
}

void WorldState::teleport_to(cv::Point2d target) {
    // Taken before the holds and drifts are cleared, so the jump starts from where they had
    // brought the camera.
    const cv::Point2d from = camera_at(now);
    base = from;
    holds.clear();
    drifts.clear();
    const cv::Point2d to(std::clamp(target.x + off_target.x, 0.0, kMapMax),
                         std::clamp(target.y + off_target.y, 0.0, kMapMax));
    off_target = {};
    magnifier_hidden = false;
    jump = Jump{now, now + times.jump_s, from, to};
    after(times.jump_s, [] {});
}

std::pair<int, int> WorldState::region_of(cv::Point2d camera) const {
    const auto count = [](const std::vector<double>& borders, double v) {
        return static_cast<int>(std::count_if(borders.begin(), borders.end(), [v](double b) { return v >= b; }));
    };
    // A coordinate on a border belongs to the region beyond it: with borders 400 and 800, 399
    // gives 0 and 800 gives 2.
    return {count(borders_x, camera.x), count(borders_y, camera.y)};
}

void WorldState::watch_regions() {
    if (borders_x.empty() && borders_y.empty()) return;
    const auto r = region_of(camera_at(now));
    if (r == region) return;
    region = r;
    const double until = now + times.band_delay_s + times.band_show_s;
    const bool pass = band_with_pass;
    // Both values are copied at the crossing, so changing band_with_pass later leaves this banner
    // as it was.
    after(times.band_delay_s, [this, until, pass] {
        band_until = until;
        if (pass) pass_until = until;
    });
    after(times.band_delay_s + times.band_show_s, [] {});
}

}  // namespace zelto::testing
