/*
 * Resolves headlines to text, reads the run choices out of the config through its "bot", "spiral"
 * and "manual" sections, and looks up session counters by name.
 */
#include "ui/sources/source.hpp"

#include "core/values.hpp"

namespace zelto::ui {

std::string shown(const ShownText& text) {
    if (const auto* plain = std::get_if<std::string>(&text)) return *plain;
    return std::get<core::i18n::Lazy>(text).str();
}

Settings Settings::from_config(const core::Config& cfg) {
    const core::Section bot(cfg, "bot");
    const core::Section spiral(cfg, "spiral");
    const core::Section manual(cfg, "manual");
    Settings s;
    s.mode = bot.text("mode");
    s.rings = spiral.integer("rings");
    s.rings_max = spiral.integer("rings_max");
    s.scan = bot.text("scan");
    // The lambda gives the list its shape: [[10, 20], [30, 40]] becomes two corners, and an empty
    // list gives no corners. A value that is not a list throws here.
    s.points = manual.convert("points", [](const core::Json& value) {
        if (!value.is_array()) throw InvalidValueError("liste olmali");
        std::vector<MapPos> corners;
        for (const core::Json& corner : value) {
            const std::vector<int> xy = core::int_list(corner, 2);
            corners.push_back({xy[0], xy[1]});
        }
        return corners;
    });
    return s;
}

std::int64_t counter(const Snapshot& snapshot, std::string_view name) {
    // A lookup with find leaves the const snapshot unchanged.
    const auto it = snapshot.stats.find(std::string(name));
    return it == snapshot.stats.end() ? 0 : it->second;
}

}  // namespace zelto::ui
