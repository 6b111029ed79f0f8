#pragma once
// The navigator's settings, read once when a navigator is made: the nav
// section, the teleport distance and the band watch's pace.
#include <string>
#include <string_view>
#include <vector>

#include "bot/nav/hold_speed.hpp"
#include "bot/runtime/nudge.hpp"
#include "core/config.hpp"
#include "core/values.hpp"

namespace zelto::bot {

struct NavSettings {
    int tolerance = 2;
    int max_steps = 12;
    int max_read_fails = 5;
    double settle_s = 0.6;
    int read_tries = 4;
    double undershoot = 0.85;
    std::vector<HoldRow> hold_table;
    double max_hold_s = 1.0;
    SpeedSettings speed;
    // Empty: one short nudge up.
    std::vector<Nudge> read_nudges;
    int teleport_min_units = 20;
    double watch_poll_s = 0.1;
    int band_confirm = 2;

    // nav.*, teleport.min_units, vision.region_band.poll_s and
    // .confirm_frames. A missing key, a value of the wrong kind or an empty
    // hold table is a ConfigError.
    static NavSettings from_config(const core::Config& cfg);
};

// nav.speed: every key may be left out (SpeedSettings' defaults).
SpeedSettings speed_settings(const core::Section& speed);

}  // namespace zelto::bot
