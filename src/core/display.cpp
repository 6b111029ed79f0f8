/*
 * Decides which monitor and which game layout to run on, and logs the result. select_display()
 * lists the monitors, finds the one holding the game window and passes both to choose_display(),
 * which tests layouts against work areas through Monitor::fits(). The choice itself rests on the
 * configuration, the monitor list and the current monitor, without platform calls of its own. It
 * returns copies of the chosen records, and throws WindowError when no allowed layout fits.
 */
#include "core/display.hpp"

#include <algorithm>
#include <cmath>

#include "base/errors.hpp"
#include "base/format.hpp"
#include "core/i18n.hpp"
#include "core/logger.hpp"
#include "core/loggers.hpp"
#include "core/values.hpp"

namespace zelto::core {

namespace {

std::string trimmed_lower(const Json& value) { return lower_text(trimmed(text_value(value))); }

bool off_100(double scale) { return std::fabs(scale - 1.0) > 0.01; }

bool fits(const Monitor& m, const Layout& lay) {
    return m.fits(lay.client.width, lay.client.height, lay.title_offscreen);
}
}  // namespace

bool small_layout_forced(const Config& cfg) { return trimmed_lower(cfg.get("window.resolution")) == "small"; }

// ---------------------------------------------------------------- records

std::string Monitor::number() const {
    std::string digits;
    for (char c : device)
        if (c >= '0' && c <= '9') digits += c;
    return digits.empty() ? "?" : digits;
}

std::string Monitor::label() const {
    const auto pct = round_half_even(scale * 100.0);
    std::string text = i18n::t("monitor.label", {{"n", number()}, {"w", rect.width}, {"h", rect.height}, {"pct", pct}});
    if (primary) text += i18n::t("monitor.primary");
    return text;
}

// Adds room for the window frame, growing with the DPI scale: a 1280x720 client needs a work area
// of 1296x760 at scale 1.0 and 1304x780 at 1.5. With the title off screen, no extra height is
// asked.
bool Monitor::fits(int client_w, int client_h, bool title_offscreen) const {
    if (work.width < client_w + round_half_even(16.0 * scale)) return false;
    const std::int64_t room = title_offscreen ? 0 : round_half_even(40.0 * scale);
    return work.height >= client_h + room;
}

std::string Layout::label() const { return std::to_string(client.width) + "x" + std::to_string(client.height); }

// ---------------------------------------------------------------- display choice

std::pair<Layout, Layout> layouts(const Config& cfg) {
    const Size eye{whole_int(cfg.get("window.client_width")), whole_int(cfg.get("window.client_height"))};
    const Json& small_client = cfg.get("window.small.client");
    if (!small_client.is_array() || small_client.size() != 2)
        throw InvalidValueError("window.small.client iki sayi olmali: " + small_client.dump());
    Layout normal{"normal", eye, eye, false, "900", true};
    // Keeps the normal layout's size as its eye, so a 1280 wide client against a 1600 wide eye
    // gives scale() 1.25.
    Layout small{
        "small", {whole_int(small_client[0]), whole_int(small_client[1])}, eye,
        false,   text_value(cfg.get("window.small.ocr_profile")),          truthy(cfg.get("window.small.ready"))};
    return {normal, small};
}

std::vector<Monitor> list_monitors(platform::Platform& os) {
    std::vector<Monitor> monitors;
    for (const auto& info : os.monitors().list())
        monitors.push_back(
            Monitor{info.device, Rect::from_box(info.area), Rect::from_box(info.work), info.primary, info.scale});
    auto display_number = [](const Monitor& m) {
        const std::string n = m.number();
        // Ten or more digits could overflow std::stoi, so such names sort with the numberless
        // ones.
        if (n == "?" || n.size() > 9) return 999;
        return std::stoi(n);
    };
    // Compares numbers rather than text, so display 2 comes before display 10.
    std::stable_sort(monitors.begin(), monitors.end(), [&](const Monitor& a, const Monitor& b) {
        const int na = display_number(a), nb = display_number(b);
        if (na != nb) return na < nb;
        return a.device < b.device;
    });
    return monitors;
}

std::optional<Monitor> window_monitor(platform::Platform& os, platform::WindowId hwnd,
                                      const std::vector<Monitor>& monitors) {
    const auto device = os.monitors().monitor_of(hwnd);
    if (!device) return std::nullopt;
    for (const auto& m : monitors)
        if (m.device == *device) return m;
    return std::nullopt;
}

std::pair<Monitor, Layout> choose_display(const Config& cfg, const std::vector<Monitor>& monitors,
                                          const std::optional<Monitor>& current) {
    const auto [normal, small] = layouts(cfg);
    const bool force_small = small_layout_forced(cfg);
    std::vector<Layout> options;
    // Order is preference: the normal layout is tried first unless the small one is forced.
    if (!force_small) options.push_back(normal);
    options.push_back(small);
    const std::string need = "Oyun penceresi en az " + small.label() +
                             " (kucuk ekran modu) bir ekran istiyor (Windows olcegi yuksekse gorev cubugu da yer "
                             "kaplar).";

    const std::string choice = trimmed(text_value(cfg.get("window.monitor")));
    if (lower_text(choice) != "auto") {
        const std::string wanted = lower_text(choice);
        const Monitor* chosen = nullptr;
        for (const auto& m : monitors)
            if (lower_text(m.device) == wanted) {
                chosen = &m;
                break;
            }
        if (!chosen) {
            // A named monitor that is absent falls through to the automatic choice, whereas one
            // that is present but too small throws below instead of moving the game elsewhere.
            window_log().warning("Secili monitor '" + choice +
                                 "' bulunamadi (takili degil mi?); otomatik secime geciliyor");
        } else {
            for (const auto& lay : options)
                if (fits(*chosen, lay)) return {*chosen, lay};
            throw WindowError("Secili monitor (" + chosen->label() + ") cok kucuk. " + need);
        }
    }

    // Layout outranks location: normal on another monitor beats small on the current one. With a
    // 1600x900 normal client, a game on a 1366x728 work area moves to a 1920x1040 one, which has
    // the 1616x940 needed at scale 1.0.
    for (const auto& lay : options) {
        if (current && fits(*current, lay)) return {*current, lay};
        std::vector<const Monitor*> fitting;
        for (const auto& m : monitors)
            if (fits(m, lay)) fitting.push_back(&m);
        // false sorts before true, so 100 percent scaling counts first and being primary second: a
        // secondary at 1.0 beats a primary at 1.5. The stable sort keeps list order for ties.
        std::stable_sort(fitting.begin(), fitting.end(), [](const Monitor* a, const Monitor* b) {
            return std::make_pair(off_100(a->scale), !a->primary) < std::make_pair(off_100(b->scale), !b->primary);
        });
        if (!fitting.empty()) return {*fitting.front(), lay};
    }
    throw WindowError("Hicbir monitore sigmiyor. " + need);
}

std::pair<Monitor, Layout> select_display(platform::Platform& os, const Config& cfg, platform::WindowId hwnd) {
    const auto monitors = list_monitors(os);
    const auto current = window_monitor(os, hwnd, monitors);
    auto [chosen, lay] = choose_display(cfg, monitors, current);
    std::string how;
    if (trimmed_lower(cfg.get("window.monitor")) != "auto")
        how = "secili";
    else if (current && chosen == *current)
        how = "otomatik: oyunun bulundugu ekran";
    else
        how = "otomatik: oyunun ekrani kucuk";
    window_log().info("Monitor (" + how + "): " + chosen.label());
    if (lay.name == "small")
        window_log().info("Kucuk ekran modu: oyun " + lay.label() + ", goz " + std::to_string(lay.eye.width) + "x" +
                          std::to_string(lay.eye.height));
    // Another scale is reported, and the run goes on with that monitor.
    if (off_100(chosen.scale))
        window_log().warning(chosen.label() +
                             ": Windows olcegi %100 degil. Bot %100 olcekte hazirlandi; tanima sorun cikarirsa bu "
                             "monitorun olcegini %100 yap ya da baska monitor sec.");
    return {chosen, lay};
}

// Does the full selection, including its log lines, and drops the layout.
Monitor select_monitor(platform::Platform& os, const Config& cfg, platform::WindowId hwnd) {
    return select_display(os, cfg, hwnd).first;
}

}  // namespace zelto::core
