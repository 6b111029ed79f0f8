#include "bot/nav/hold_speed.hpp"

#include <algorithm>
#include <cmath>

#include "base/errors.hpp"
#include "bot/nav/nav_lines.hpp"
#include "core/logger.hpp"

namespace zelto::bot {

HoldSpeed::HoldSpeed(std::vector<HoldRow> table, double max_hold_s, const SpeedSettings& speed_cfg)
    : table_(std::move(table)),
      max_hold_s_(max_hold_s),
      s_(speed_cfg),
      max_hold_cap_(speed_cfg.max_hold_cap_s.value_or(max_hold_s)) {
    if (table_.empty()) throw ConfigError("'nav.hold_table' bos: en az bir [saniye, birim] satiri gerekli");
    std::sort(table_.begin(), table_.end(), [](const HoldRow& a, const HoldRow& b) {
        return a.seconds != b.seconds ? a.seconds < b.seconds : a.units < b.units;
    });
}

double HoldSpeed::table_time(double units) const {
    // Linear interpolation of units -> seconds, flat beyond both ends.
    if (units <= table_.front().units) return table_.front().seconds;
    if (units >= table_.back().units) return table_.back().seconds;
    for (std::size_t i = 0; i + 1 < table_.size(); ++i) {
        const HoldRow& a = table_[i];
        const HoldRow& b = table_[i + 1];
        if (a.units <= units && units < b.units)
            return a.seconds + (units - a.units) * (b.seconds - a.seconds) / (b.units - a.units);
    }
    // A table whose units do not rise: the last row holds.
    return table_.back().seconds;
}

double HoldSpeed::hold_time(double units) const {
    const double t = std::max(table_time(units), table_.front().seconds) * speed;
    return std::min(t, std::min(max_hold_s_ * speed, max_hold_cap_));
}

double HoldSpeed::scaled(double seconds) const { return std::min(seconds * speed, max_hold_cap_); }

void HoldSpeed::learn(double held_s, double moved) {
    if (held_s < s_.learn_min_hold_s) return;
    // A move of nothing counts as half a unit.
    const double base = std::max(table_time(std::max(moved, 0.5)), 0.001);
    const double observed = std::max(speed / s_.max_jump, std::min(speed * s_.max_jump, held_s / base));
    const double next = std::exp((1.0 - s_.smoothing) * std::log(speed) + s_.smoothing * std::log(observed));
    speed = std::max(s_.min, std::min(s_.max, next));
    if (std::abs(speed / logged_speed - 1.0) >= s_.log_change) {
        logged_speed = speed;
        core::get_logger("nav").info(line_speed(speed));
    }
}

}  // namespace zelto::bot
