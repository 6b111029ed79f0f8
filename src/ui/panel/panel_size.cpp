/*
 * Picks a window size from configured groups and the monitors' work areas, then derives scales,
 * positions and status texts from it. SizeRules::from_config yields the rules that choose_size
 * needs; the resulting group feeds ui_scale, size_line and scale_line. Sizes are compared in
 * logical pixels, so work areas are divided by their monitor's scale first. The functions keep no
 * state between calls, and each result depends on the arguments alone.
 */
#include "ui/panel/panel_size.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/format.hpp"
#include "core/values.hpp"

namespace zelto::ui {

namespace {

// A member of a size group; InvalidValueError when it is missing.
const core::Json& member(const core::Json& entry, const char* name) {
    if (!entry.contains(name)) throw InvalidValueError(std::string("'") + name + "' eksik");
    return entry[name];
}

std::string two_decimals(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

}  // namespace

// Corrects the truncated quotient by one when there is a remainder and the signs differ: -5 / 2
// gives -2, which becomes -3. b must not be zero.
int floor_div(int a, int b) {
    const int q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

SizeRules SizeRules::from_config(const core::Config& cfg) {
    const core::Section panel(cfg, "panel");
    SizeRules rules;
    rules.groups = panel.convert("size_groups", [](const core::Json& value) {
        // An empty list is refused here because choose_size calls groups.front() without a check.
        if (!value.is_array() || value.empty()) throw InvalidValueError("en az bir grup olmali");
        std::vector<SizeGroup> groups;
        for (const core::Json& entry : value) {
            if (!entry.is_object()) throw InvalidValueError("grup bir nesne olmali");
            SizeGroup g;
            g.name = core::text_value(member(entry, "name"));
            g.w = static_cast<int>(core::int_value(member(entry, "w")));
            g.h = static_cast<int>(core::int_value(member(entry, "h")));
            g.scale = core::real_value(member(entry, "scale"));
            // The only optional member: absent means false, while the other four throw through
            // member().
            g.compact = entry.contains("compact") && core::truthy(entry["compact"]);
            // File order is kept and not checked, and choose_size takes the first fit, so a small
            // group listed early hides larger ones after it.
            groups.push_back(std::move(g));
        }
        return groups;
    });
    const auto [dw, dh] = panel.int_pair("design_size");
    rules.design = {dw, dh};
    rules.min_fit_scale = panel.real("min_fit_scale");
    rules.fit_margin = panel.integer("fit_margin_px");
    rules.title_bar_h = panel.integer("title_bar_h");
    rules.fallback = {panel.integer("window_x"), panel.integer("window_y")};
    return rules;
}

SizeGroup choose_size(const SizeRules& rules, const std::vector<core::Monitor>& monitors) {
    if (monitors.empty()) return rules.groups.front();
    // Width and height shrink independently, so the two limits may come from different monitors;
    // the chosen size then fits on each of them.
    double avail_w = std::numeric_limits<double>::infinity();
    double avail_h = std::numeric_limits<double>::infinity();
    for (const core::Monitor& m : monitors) {
        avail_w = std::min(avail_w, m.work.width / m.scale);
        avail_h = std::min(avail_h, m.work.height / m.scale);
    }
    avail_w -= 2 * rules.fit_margin;
    avail_h -= rules.title_bar_h + 2 * rules.fit_margin;
    for (const SizeGroup& g : rules.groups)
        if (g.w <= avail_w && g.h <= avail_h) return g;
    // With the default rules and one 916x708 work area at scale 1, 900x660 remains; if no group
    // fits, f = min(900/1200, 660/880) = 0.75 and the size is 900x660. When min_fit_scale wins,
    // the window may be larger than the space left.
    const double f =
        std::max(rules.min_fit_scale, std::min(avail_w / rules.design.width, avail_h / rules.design.height));
    return {"sigdirilmis", static_cast<int>(rules.design.width * f), static_cast<int>(rules.design.height * f), f,
            true};
}

double ui_scale(const SizeGroup& group, int dpi) { return group.scale * dpi / 96.0; }

std::optional<core::Monitor> start_monitor(const std::vector<core::Monitor>& monitors) {
    for (const core::Monitor& m : monitors)
        if (m.primary) return m;
    return std::nullopt;
}

int start_dpi(const std::optional<core::Monitor>& start) {
    return start ? static_cast<int>(round_half_even(start->scale * 96.0)) : 96;
}

Rect logical_rect(const Rect& physical, Point origin, double scale) {
    // Floor keeps a length from growing past the real area: 1366 at scale 1.5 gives 910, not 911.
    const auto shrink = [scale](int length) { return static_cast<int>(std::floor(length / scale)); };
    return {origin.x + shrink(physical.left - origin.x), origin.y + shrink(physical.top - origin.y),
            shrink(physical.width), shrink(physical.height)};
}

// A 1005 wide window on a 1000 wide area at left 0 starts at floor_div(-5, 2) = -3, overhanging 3
// pixels left and 2 right. Clamping the top keeps the title bar reachable.
Point centred_position(const Rect& work, Size outer) {
    return {work.left + floor_div(work.width - outer.width, 2),
            work.top + std::max(0, floor_div(work.height - outer.height, 2))};
}

std::string size_line(const SizeGroup& group, const std::optional<core::Monitor>& start) {
    std::string line = "Panel boyutu: " + group.name + " " + std::to_string(group.w) + "x" + std::to_string(group.h) +
                       ", arayuz x" + two_decimals(group.scale);
    if (start) {
        line += " (ekran " + std::to_string(start->work.width) + "x" + std::to_string(start->work.height) +
                " kullanilabilir, olcek %" + std::to_string(round_half_even(start->scale * 100.0)) + ")";
    }
    return line;
}

std::string scale_line(const SizeGroup& group, int dpi) {
    return "Panel olcegi degisti: %" + std::to_string(round_half_even(dpi / 96.0 * 100.0)) + " (" + group.name + " " +
           std::to_string(group.w) + "x" + std::to_string(group.h) + ")";
}

int logo_side(int logo_size, double scale) {
    return std::max(16, static_cast<int>(round_half_even(logo_size * scale)));
}

// The 230 is taken off after converting to logical pixels: 1000 at scale 1.25 gives 800 - 230 =
// 570. Below 430 logical pixels the minimum of 200 applies.
double alert_wrap(double width, double scale) { return std::max(200.0, width / scale - 230.0); }

}  // namespace zelto::ui
