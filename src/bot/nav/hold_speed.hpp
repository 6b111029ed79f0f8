#pragma once
// How long to hold an arrow key for a distance: a table of (seconds, units)
// measured once at the reference speed, times a factor learned from the
// distances the camera really covered.
#include <optional>
#include <vector>

namespace zelto::bot {

// One row of the hold table: a hold of `seconds` at factor 1.0 moves the camera
// `units` map units.
struct HoldRow {
    double seconds = 0.0;
    double units = 0.0;
    friend bool operator==(const HoldRow&, const HoldRow&) = default;
};

// The factor's settings (nav.speed); without bounds the factor stays at 1.0.
struct SpeedSettings {
    double min = 1.0;
    double max = 1.0;
    double smoothing = 0.5;                // weight of a new observation
    double max_jump = 2.0;                 // one observation moves the factor by at most this ratio
    double learn_min_hold_s = 0.1;         // shorter holds teach nothing
    std::optional<double> max_hold_cap_s;  // none: the longest hold at factor 1.0
    double log_change = 0.15;              // relative change that is logged
};

class HoldSpeed {
public:
    // Sorts the rows by seconds (then units); ConfigError for an empty table,
    // which has no row to start from.
    HoldSpeed(std::vector<HoldRow> table, double max_hold_s, const SpeedSettings& speed_cfg);

    // Seconds at factor 1.0 for a distance, interpolated in the table and held
    // at its first and last rows (never extrapolated).
    double table_time(double units) const;
    // Seconds to hold for `units` at the current factor: at least the first
    // row's time, at most max_hold_s x factor and never above the cap.
    double hold_time(double units) const;
    // Learns from a hold of `held_s` seconds that moved the camera `moved` units
    // (nothing from a hold shorter than learn_min_hold_s); logs the factor when
    // it moved by log_change or more since it was last logged.
    void learn(double held_s, double moved);
    // A nudge's hold: `seconds` at factor 1.0 scaled by the factor, capped only by the cap.
    double scaled(double seconds) const;

    const std::vector<HoldRow>& table() const { return table_; }
    double max_hold_s() const { return max_hold_s_; }
    double max_hold_cap() const { return max_hold_cap_; }
    const SpeedSettings& settings() const { return s_; }

    // The learned factor (1.0: the table's speed) and the one last logged; a
    // resumed run copies both into its new navigator.
    double speed = 1.0;
    double logged_speed = 1.0;

private:
    std::vector<HoldRow> table_;
    double max_hold_s_;
    SpeedSettings s_;
    double max_hold_cap_;
};

}  // namespace zelto::bot
