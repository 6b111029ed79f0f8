// START, PAUSE and STOP, and dismissing the alert.
#include <charconv>

#include <QComboBox>
#include <QFrame>

#include "base/errors.hpp"
#include "base/format.hpp"
#include "core/i18n.hpp"
#include "core/logger.hpp"
#include "core/values.hpp"
#include "ui/kit/dialog.hpp"
#include "ui/panel/panel.hpp"

namespace zelto::ui {

using core::i18n::t;

namespace {

// A whole decimal number with an optional sign, white space around it allowed;
// none for anything else, also beyond the int range.
std::optional<int> whole_number(const std::string& raw) {
    const std::string text = core::trimmed(raw);
    std::size_t start = 0;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) start = 1;
    // An empty text and a lone sign both end here, because start then equals the size. The text is
    // therefore not empty when front() is read below.
    if (start == text.size() || text.find_first_not_of("0123456789", start) != std::string::npos) return std::nullopt;
    int value = 0;
    // std::from_chars takes a minus sign but no plus, so a plus is stepped over: "+12" is read
    // from the "1", "-12" from its sign.
    const char* first = text.data() + (text.front() == '+' ? 1 : 0);
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
    // A value beyond int sets the error and gives none, the same result as a text that is no
    // number. parse_city tells the two apart with digits().
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Digits with an optional sign: a number, even when too long for an integer.
bool digits(const std::string& raw) {
    const std::string text = core::trimmed(raw);
    const std::size_t start = !text.empty() && (text.front() == '+' || text.front() == '-') ? 1 : 0;
    return start < text.size() && text.find_first_not_of("0123456789", start) == std::string::npos;
}

}  // namespace

// Both ends of the range are allowed. With lo 0 and hi 999, "12" and "1000" give the range
// message, and so do "12" and "99999999999", while "12" and "a" give the number message. Any count
// of texts other than two also counts as no number.
Parsed<MapPos> parse_city(const std::vector<std::string>& texts, int lo, int hi) {
    const std::optional<int> x = texts.size() == 2 ? whole_number(texts[0]) : std::nullopt;
    const std::optional<int> y = texts.size() == 2 ? whole_number(texts[1]) : std::nullopt;
    if (!x || !y) {
        // A number too long for an integer is out of range, not "no number".
        if (texts.size() == 2 && digits(texts[0]) && digits(texts[1]))
            return {std::nullopt, t("city.err_range", {{"lo", lo}, {"hi", hi}})};
        return {std::nullopt, t("city.err_number")};
    }
    if (lo <= *x && *x <= hi && lo <= *y && *y <= hi) return {MapPos{*x, *y}, {}};
    return {std::nullopt, t("city.err_range", {{"lo", lo}, {"hi", hi}})};
}

// The alert is cleared in the widget, in the panel's memory and in the source. Without the reset
// of alert_shown_, render_values would take the same alert, raised again later, for one already
// shown and keep the card hidden.
void Panel::dismiss_alert_card() {
    w_.alert->hide();
    alert_shown_.reset();
    source_.dismiss_alert();
}

// A paused run is resumed at once, with no questions. A new run has to pass each check in turn: a
// drawn area that holds cells, the confirmation and, on the small layout, the city. A refusal at
// any of them returns before the source is started.
void Panel::start_pressed() {
    dismiss_alert_card();
    // state_ is the running and paused pair that render_values drew last, so the press does what
    // the button's caption promised. It is empty until the first drawing.
    if (state_ && state_->second) {
        source_.resume();
        return;
    }
    const bool manual = settings_.scan == "polygon";
    if (manual && area_cells(cfg_, settings_.points, preview_city_).empty()) {
        tell(*this, t("start.area_bad_title"), t("start.area_bad_msg"), t("common.ok"), icon_path());
        return;
    }
    // The code itself stands in for the name when the language is not in the list.
    std::string name = game_language();
    for (const auto& [code, entry] : game_langs_)
        if (code == name) name = entry.name;
    std::optional<Notice> banner;
    if (!manual) banner = Notice{t("start.region_title"), t("start.region_msg")};
    std::optional<Notice> note;
    if (needs_small_screen()) note = Notice{t("start.taskbar_title"), t("start.taskbar_msg")};
    if (!ask(*this, t("start.confirm_title", {{"name", name}}), t("start.confirm_msg", {{"name", name}}),
             t("start.confirm_ok"), t("start.confirm_cancel"), icon_path(), banner, note))
        return;
    // Stays empty on the normal layout. On the small one a cancelled question ends the start, so
    // an empty city does not reach the source from there.
    std::optional<MapPos> city;
    if (small_mode()) {
        city = ask_city();
        if (!city) return;
    }
    source_.start(settings_, city);
}

// Pauses and does not end the run, so start_pressed can resume it later.
void Panel::stop_pressed() { source_.pause(); }

void Panel::end_pressed() { source_.end(); }

// True when not one candidate monitor can hold the normal layout with room around it. The
// candidates are the monitors matching the saved device, or all of them when none matches, as with
// "auto".
bool Panel::needs_small_screen() const {
    const core::Layout normal = core::layouts(cfg_).first;
    const std::string choice = core::lower_text(core::trimmed(core::text_value(cfg_.get("window.monitor"))));
    std::vector<core::Monitor> candidates;
    for (const core::Monitor& m : monitors_)
        if (core::lower_text(m.device) == choice) candidates.push_back(m);
    if (candidates.empty()) candidates = monitors_;
    // With no monitor listed there is nothing to judge, so no notice is asked for.
    if (candidates.empty()) return false;
    for (const core::Monitor& m : candidates) {
        // The room around the client grows with the monitor's scale. A client of 1280x720 at scale
        // 1.5 needs 24 more in width and 60 in height, so 1304x780.
        const bool holds = m.rect.width >= normal.client.width + round_half_even(16 * m.scale) &&
                           m.rect.height >= normal.client.height + round_half_even(40 * m.scale);
        if (holds) return false;
    }
    return true;
}

// Unlike needs_small_screen, which only compares sizes, this asks for the layout that
// choose_display picks and also wants it ready. When no layout can be chosen the answer is false,
// and start_pressed then asks for no city.
bool Panel::small_mode() const {
    try {
        const core::Layout lay = core::choose_display(cfg_, monitors_, std::nullopt).second;
        return lay.name == "small" && lay.ready;
    } catch (const WindowError&) {
        return false;
    }
}

// Offers the last known city as the starting text, so the player may only have to confirm it. The
// dialog checks its fields with parse_city against the configured range, and an empty result makes
// start_pressed give up.
std::optional<MapPos> Panel::ask_city() {
    const auto [lo, hi] = core::Section(cfg_, "harvest.small_city").int_pair("manual_range");
    std::vector<Field> fields{{"X", ""}, {"Y", ""}};
    if (const std::optional<MapPos> cached = last_city(cfg_)) {
        fields[0].text = std::to_string(cached->x);
        fields[1].text = std::to_string(cached->y);
    }
    const std::optional<MapPos> city = ask_values<MapPos>(
        *this, t("city.title"), t("city.msg"), fields,
        [lo = lo, hi = hi](const std::vector<std::string>& texts) { return parse_city(texts, lo, hi); }, t("city.ok"),
        t("start.confirm_cancel"), icon_path());
    if (city)
        core::get_logger("panel").info("Kucuk ekran: oyuncu sehir konumunu girdi: " + format_point(city->x, city->y));
    return city;
}

}  // namespace zelto::ui
