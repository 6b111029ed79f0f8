#pragma once
// The area editor's square preview: a window of the map fitted round the typed
// corners and city, with the map's square, the scan grid, the covered cells,
// the outline, the city, numbered corners and the window's bounds.
#include <optional>
#include <string_view>
#include <vector>

#include "base/map.hpp"
#include "bot/plan/area_route.hpp"
#include "bot/plan/spiral.hpp"
#include "ui/kit/canvas.hpp"
#include "ui/kit/draw_list.hpp"

namespace zelto::ui {

inline constexpr std::string_view OUTSIDE = "#101219";    // beyond the map square
inline constexpr std::string_view CELL = "#4a1d2e";       // a covered cell; a thumbnail's fill
inline constexpr std::string_view CELL_EDGE = "#6b2a42";  // a covered cell's outline
inline constexpr std::string_view GRID = "#20243a";       // grid lines

// The map window shown: bottom-left corner (x0, y0) and side `span` in map
// units, k pixels to a map unit.
struct RadarWindow {
    double x0 = 0;
    double y0 = 0;
    double span = 0;
    double k = 0;
};
RadarWindow radar_window(const std::vector<MapPos>& points, std::optional<MapPos> city, bot::CellSize cell, int px);

// The bounds texts: the window's bottom-left and top-right corners, rounded
// half to even and held within the map.
struct RadarBounds {
    MapPos lo;
    MapPos hi;
};
RadarBounds radar_bounds(const RadarWindow& w);

// The preview at px pixels and widget scale `scale`. ok: accent style, else
// the dashed error style; labels: the numbers on the corners (empty: 1..n).
DrawList radar_items(const std::vector<MapPos>& points, std::optional<MapPos> city, const bot::Cover& cells,
                     bot::CellSize cell, bool ok, const std::vector<int>& labels, int px, double scale);

class Radar : public Canvas {
public:
    Radar(QWidget* master, int size);
    void draw(const std::vector<MapPos>& points, std::optional<MapPos> city, const bot::Cover& cells,
              bot::CellSize cell, bool ok, const std::vector<int>& labels = {});
};

// A saved area's outline fitted into a px-pixel square.
DrawList thumb_items(const std::vector<MapPos>& points, int px, double scale);

// The small picture of a saved area's outline, drawn once.
class Thumb : public Canvas {
public:
    Thumb(QWidget* master, int size, const std::vector<MapPos>& points);
};

}  // namespace zelto::ui
