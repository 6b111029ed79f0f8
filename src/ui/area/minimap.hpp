#pragma once
// The main panel's minimap: the spiral of scan cells round the city, each
// fading with the age of its scan, or, while the user's area is scanned, the
// route round the camera with its next cells; sent and watched nodes, the city
// and the camera on top. An unchanged payload does not touch the canvas.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "base/map.hpp"
#include "ui/kit/canvas.hpp"
#include "ui/kit/draw_list.hpp"
#include "ui/kit/theme.hpp"
#include "ui/sources/source.hpp"

namespace zelto::ui {

inline constexpr std::string_view EMPTY = SURFACE_2;     // unscanned, inside the current rings
inline constexpr std::string_view FUTURE = "#141722";    // beyond the current rings, or off the route
inline constexpr std::string_view OLD = "#3a1a26";       // where a scanned cell's fade ends
inline constexpr std::string_view CITY = GREEN_TEXT;     // the city mark
inline constexpr std::string_view NEXT = BLUE;           // the next route cell
inline constexpr std::string_view NEXT_FAR = "#2f4c74";  // the far end of the next route cells
inline constexpr std::string_view AREA_LINE = FAINT;     // the user's area outline

// The minimap's legend beside it in the panel, in order: glyph, colour, locale key.
struct LegendRow {
    std::string_view glyph;
    std::string_view color;
    std::string_view key;
};
inline constexpr std::array<LegendRow, 7> LEGEND{{
    {"\u25c6", CITY, "legend.city"},
    {"\u25cb", TEXT, "legend.camera"},
    {"\u25a0", RUBY, "legend.scanned"},
    {"\u25a0", NEXT, "legend.next"},
    {"\u25a0", EMPTY, "legend.unscanned"},
    {"\u25cf", GREEN_TEXT, "legend.sent"},
    {"\u25cf", AMBER, "legend.watched"},
}};

// The colour at fraction t (clamped to 0..1) from a to b, both "#rrggbb";
// channels rounded half to even, written in lower case.
std::string mix(std::string_view a, std::string_view b, double t);

// What of a payload shows on the minimap. Ages count in whole 15-second steps,
// the route only by its length.
struct MapKey {
    MapPos anchor;
    int rings = 0;
    int rings_max = 0;
    std::optional<MapPos> camera;
    std::vector<MapPos> sent;
    std::vector<MapPos> watch;
    std::vector<std::tuple<int, int, std::int64_t>> scanned;
    struct Route {
        std::size_t length = 0;
        std::vector<MapPos> upcoming;
        std::vector<MapPos> area;
        friend bool operator==(const Route&, const Route&) = default;
    };
    std::optional<Route> route;
    friend bool operator==(const MapKey&, const MapKey&) = default;
};

// Nothing for no payload.
std::optional<MapKey> change_key(const std::optional<MapData>& m);

// The cell (i, j) from the anchor of a map point, halves to even; nothing
// for a cell size of 0 or less or a point that gives no finite cell.
std::optional<MapPos> cell_of(const MapData& m, double x, double y);

// A view's mapping from map points to canvas points.
using MapToCanvas = std::function<CanvasPoint(double x, double y)>;

struct SpiralWindow {
    int r = 0;  // rings shown round the anchor's cell
    int n = 0;  // cells to a side
    double step = 0;
    double gap = 0;
};
SpiralWindow spiral_window(const MapData& m, int px);

struct RouteWindow {
    int ci = 0;  // the centre cell
    int cj = 0;
    int r = 0;  // half-reach in cells
    double step = 0;
    double gap = 0;
};
RouteWindow route_window(const MapData& m, int px, std::pair<int, int> follow);

// The pictures, at px pixels to a side and widget scale `scale`.
DrawList empty_items(int px, double scale);
DrawList spiral_items(const MapData& m, int px, double scale);
DrawList route_items(const MapData& m, int px, double scale, std::pair<int, int> follow);
// Watched and sent dots, the city and the camera over either view.
void mark_items(DrawList& out, const MapData& m, const MapToCanvas& at, double step, int px, double scale);

class MiniMap : public Canvas {
public:
    // size: the side in logical units (the panel passes panel.minimap_size);
    // follow: the route view's smallest and largest half-reach in cells.
    MiniMap(QWidget* master, int size, std::pair<int, int> follow = {4, 12});

    // Shows the payload; the empty state for none. A payload with the key on
    // show, or none while the empty state shows in the current language, is
    // not drawn again. A draw that throws changes nothing: the picture
    // on show stays and the next call draws anew.
    void draw(const std::optional<MapData>& m);
    // Takes the window's scaling factor anew; on a change resizes and redraws.
    void rescale();
    // The same with a given factor; changes under 0.01 are ignored.
    void rescale(double factor);

    std::pair<int, int> follow() const { return follow_; }
    const std::optional<MapData>& last() const { return last_; }
    // How many times the canvas was drawn.
    int draws() const { return draws_; }

private:
    std::pair<int, int> follow_;
    std::optional<MapKey> key_;
    bool stale_ = false;  // after rescale: the next draw always draws
    std::optional<MapData> last_;
    std::string last_empty_;  // the empty state's text on show, empty when a map shows
    int draws_ = 0;
};

}  // namespace zelto::ui
