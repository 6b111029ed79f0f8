// The panel's side of the area editor: the corners, the preview city and the
// saved areas, each saved as it changes.
#include "base/format.hpp"
#include "core/logger.hpp"
#include "ui/panel/panel.hpp"

namespace zelto::ui {

namespace {

// The list is created as an array up front, so no corners give [] and not null. Corners (3, 4) and
// (5, 6) give [[3, 4], [5, 6]].
core::Json corner_list(const std::vector<MapPos>& points) {
    core::Json list = core::Json::array();
    for (const MapPos& p : points) list.push_back({p.x, p.y});
    return list;
}

}  // namespace

// The corners and the city are compared with the held values separately, so moving only the city
// saves one key and leaves the corner list alone.
void Panel::polygon_changed(const std::vector<MapPos>& points, const std::optional<MapPos>& city) {
    if (points != settings_.points) {
        settings_.points = points;
        save("manual.points", corner_list(points));
    }
    if (city != preview_city_) {
        preview_city_ = city;
        // Without a city an empty array is saved, so clearing it is recorded too.
        save("manual.preview_city", city ? core::Json{city->x, city->y} : core::Json::array());
    }
}

void Panel::areas_saved(const std::vector<SavedArea>& saved) {
    saved_areas_ = saved;
    core::Json list = core::Json::array();
    std::string names;
    for (const SavedArea& area : saved_areas_) {
        core::Json entry = core::Json::object();
        entry["name"] = area.name;
        entry["points"] = corner_list(area.points);
        list.push_back(std::move(entry));
        // The separator goes in only once there is text: "A" and "B" give "A, B".
        names += (names.empty() ? "" : ", ") + area.name;
    }
    save("manual.saved", list);
    core::get_logger("panel").info("Kayitli alanlar: " + (names.empty() ? std::string("-") : names));
}

// Nothing is saved here, since polygon_changed has already stored each change; closing only
// returns to the main view, refreshes the area text and logs the result.
void Panel::close_polygon() {
    show_view(nullptr);
    update_area_info();
    std::string corners;
    for (const MapPos& p : settings_.points) corners += (corners.empty() ? "" : ", ") + format_point(p.x, p.y);
    core::get_logger("panel").info(
        "Manuel alan: " + std::to_string(settings_.points.size()) + " kose [" + corners + "], onizleme sehri " +
        format_optional(preview_city_, [](const MapPos& c) { return format_point(c.x, c.y); }));
}

}  // namespace zelto::ui
