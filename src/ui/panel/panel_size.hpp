#pragma once
// The main window's size group, scale and place: chosen once from the monitors'
// work areas, the group never changes during the run; a DPI change only
// rescales it. No Qt: the arithmetic is tested without a display.
#include <optional>
#include <string>
#include <vector>

#include "base/geometry.hpp"
#include "core/config.hpp"
#include "core/display.hpp"

namespace zelto::ui {

// One entry of panel.size_groups: the client size in logical pixels (96 DPI)
// and the widget scale of the 1200 x 880 design at 96 DPI.
struct SizeGroup {
    std::string name;
    int w = 0;
    int h = 0;
    double scale = 1.0;
    bool compact = false;  // no minimap row

    friend bool operator==(const SizeGroup&, const SizeGroup&) = default;
};

// What choose_size reads of panel.*.
struct SizeRules {
    std::vector<SizeGroup> groups;  // largest first; at least one
    Size design{1200, 880};
    double min_fit_scale = 0.45;
    int fit_margin = 8;
    int title_bar_h = 32;
    Point fallback{80, 60};  // the window's corner without a primary monitor

    // ConfigError for a missing key, a value of the wrong kind or no group.
    static SizeRules from_config(const core::Config& cfg);
};

// The first group that fits the smallest logical work width and height over
// all monitors (less margins and title bar); else a fitted compact group of
// the design size times f, f never below min_fit_scale. No monitors: the first.
SizeGroup choose_size(const SizeRules& rules, const std::vector<core::Monitor>& monitors);

// The widget scale in physical terms: group scale x dpi / 96.
double ui_scale(const SizeGroup& group, int dpi);

// The first monitor flagged primary, or none.
std::optional<core::Monitor> start_monitor(const std::vector<core::Monitor>& monitors);
// round(scale x 96), or 96 without a start monitor.
int start_dpi(const std::optional<core::Monitor>& start);

// A monitor's rectangle (physical pixels) in the window system's logical
// coordinates: the monitor's own top-left corner stays where it is, every
// offset from it and every length is divided by the monitor's scale.
Rect logical_rect(const Rect& physical, Point monitor_origin, double scale);

// a / b rounded toward minus infinity (C++'s / truncates toward zero).
int floor_div(int a, int b);

// Where a window of `outer` size goes centred on work: the top never above
// work's top; the left not clamped (a wider window overhangs, one pixel more
// on the left when the overhang is odd). Divisions round down.
Point centred_position(const Rect& work, Size outer);

// "Panel boyutu: buyuk 1200x880, arayuz x1.00" + " (ekran 1920x1040
// kullanilabilir, olcek %100)" with a start monitor.
std::string size_line(const SizeGroup& group, const std::optional<core::Monitor>& start);
// "Panel olcegi degisti: %150 (buyuk 1200x880)".
std::string scale_line(const SizeGroup& group, int dpi);

// The header logo's side in physical pixels: max(16, round-half-even(logo_size x scale)).
int logo_side(int logo_size, double scale);
// The alert message's wrap width in logical pixels for a card `width`
// physical pixels wide at widget scaling `scale`: never below 200.
double alert_wrap(double width, double scale);

}  // namespace zelto::ui
