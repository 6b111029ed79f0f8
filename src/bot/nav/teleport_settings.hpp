#pragma once
// The teleporter's settings: the teleport section, converted once when a
// teleporter is made, so a changed setting reaches the next run.
#include <map>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "bot/nav/nav_settings.hpp"
#include "core/input.hpp"
#include "core/values.hpp"

namespace zelto::bot {

// The camera-still wait after a jump (teleport.arrive_still).
struct StillSettings {
    cv::Rect roi{300, 150, 1000, 600};
    double px = 3.0;            // largest shift of a still picture
    double min_response = 0.3;  // weaker correlation counts as movement
    int frames = 2;             // still comparisons in a row
    double poll_s = 0.1;
    double timeout_s = 3.0;
};

struct TeleportSettings {
    cv::Rect mag_roi;
    double mag_min_score = 0.8;   // magnifier accepted outright
    double mag_weak_score = 0.6;  // accepted beside a readable coordinate line
    std::vector<Nudge> mag_nudges;
    cv::Rect dialog_roi;
    double go_min_score = 0.72;
    double label_min_score = 0.8;
    std::map<std::string, cv::Point, std::less<>> field_offsets;  // "x", "y": from the Git centre
    cv::Size field_half{43, 12};
    int field_click_dx = 34;
    int field_click_dy = 7;
    int v_min = 200;  // text pixels: brighter than this
    int s_max = 60;   // and less saturated than this
    double typed_min_gain = 0.02;
    double typed_min_change = 0.03;
    int type_retries = 2;
    int clear_keys = 5;
    int field_read_tries = 3;
    double open_timeout_s = 3.0;
    double reopen_wait_s = 5.0;
    double visible_timeout_s = 20.0;
    double poll_s = 0.1;
    double arrive_settle_s = 0.3;
    int tolerance = 1;
    core::Range type_gap_s{0.04, 0.1};
    core::Pace pace;
    double typed_check_s = 0.05;
    double arrive_recheck_s = 0.4;
    StillSettings still;

    // From the section `teleport`; a missing key or a value that does not
    // convert is a ConfigError naming it.
    static TeleportSettings from_section(const core::Section& c);
};

}  // namespace zelto::bot
