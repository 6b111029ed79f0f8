#pragma once
// What a map picture draws, as a list of items in canvas pixels (floats, y
// downwards): the minimap, the area radar and the thumbnails compute their
// pictures into one, and a Canvas paints it. Plain data, so the pictures'
// geometry is tested without a display.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelto::ui {

struct CanvasPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(CanvasPoint, CanvasPoint) = default;
};

// Where a text item's anchor point sits on its text block.
enum class TextAnchor { Center, SouthWest, NorthEast };

struct DrawItem {
    enum class Kind { Rect, Line, Oval, Polygon, Text };
    Kind kind = Kind::Rect;
    // Rect and Oval: two corners of the box; Line: the polyline; Polygon: the
    // corners of a closed outline; Text: the anchor point.
    std::vector<CanvasPoint> points;
    std::string fill;          // "#rrggbb", empty: not filled; Text: the text colour
    std::string outline;       // "#rrggbb", empty: no outline; Line: the line colour
    double width = 1.0;        // outline or line width in pixels
    std::vector<double> dash;  // on, off lengths; empty: solid
    std::string text;
    std::string family;
    int font_px = 0;
    bool bold = false;
    TextAnchor anchor = TextAnchor::Center;
    double wrap = 0;  // wrap width of a text in pixels, 0: no wrapping

    // The box of a Rect or Oval, the first point of any other item.
    double x0() const { return points.at(0).x; }
    double y0() const { return points.at(0).y; }
    double x1() const { return points.at(1).x; }
    double y1() const { return points.at(1).y; }
};

class DrawList {
public:
    DrawItem& rect(CanvasPoint a, CanvasPoint b, std::string_view fill, std::string_view outline = {},
                   double width = 1.0);
    DrawItem& line(std::vector<CanvasPoint> points, std::string_view color, double width = 1.0,
                   std::vector<double> dash = {});
    DrawItem& oval(CanvasPoint a, CanvasPoint b, std::string_view fill, std::string_view outline, double width);
    DrawItem& polygon(std::vector<CanvasPoint> points, std::string_view fill, std::string_view outline,
                      double width = 1.0);
    DrawItem& text(CanvasPoint at, std::string text, std::string_view color, std::string_view family, int font_px,
                   bool bold = false, TextAnchor anchor = TextAnchor::Center, double wrap = 0);

    const std::vector<DrawItem>& items() const { return items_; }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    void clear() { items_.clear(); }
    // The items of one kind, in drawing order.
    std::vector<const DrawItem*> of(DrawItem::Kind kind) const;

private:
    std::vector<DrawItem> items_;
};

// A whole number of pixels: v rounded half to even; nothing for a value that is
// not finite or lies beyond what an int holds.
std::optional<int> whole(double v);
// The side in pixels of a canvas of `size` logical units at a widget scale:
// size x scale rounded half to even (190 at 1.25 is 238), at least 1.
int canvas_side(int size, double scale);

}  // namespace zelto::ui
