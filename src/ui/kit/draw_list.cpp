/*
 * Builds picture items for a canvas to paint later. Each drawing call appends one item to the same
 * list, so call order is drawing order, and hands it back for further changes. The rounding
 * helpers turn scaled lengths into whole pixels.
 */
#include "ui/kit/draw_list.hpp"

#include <cmath>
#include <utility>

namespace zelto::ui {

namespace {

// The returned reference points into the vector: the next append may reallocate it, so finish
// changing one item before adding another.
DrawItem& shape(std::vector<DrawItem>& items, DrawItem::Kind kind, std::vector<CanvasPoint> points,
                std::string_view fill, std::string_view outline, double width) {
    DrawItem& item = items.emplace_back();
    item.kind = kind;
    item.points = std::move(points);
    item.fill = fill;
    item.outline = outline;
    item.width = width;
    return item;
}

}  // namespace

DrawItem& DrawList::rect(CanvasPoint a, CanvasPoint b, std::string_view fill, std::string_view outline, double width) {
    // An empty outline forces the width to 0 here; oval and polygon keep the width they are given.
    return shape(items_, DrawItem::Kind::Rect, {a, b}, fill, outline, outline.empty() ? 0.0 : width);
}

DrawItem& DrawList::line(std::vector<CanvasPoint> points, std::string_view color, double width,
                         std::vector<double> dash) {
    DrawItem& item = shape(items_, DrawItem::Kind::Line, std::move(points), {}, color, width);
    item.dash = std::move(dash);
    return item;
}

DrawItem& DrawList::oval(CanvasPoint a, CanvasPoint b, std::string_view fill, std::string_view outline, double width) {
    return shape(items_, DrawItem::Kind::Oval, {a, b}, fill, outline, width);
}

DrawItem& DrawList::polygon(std::vector<CanvasPoint> points, std::string_view fill, std::string_view outline,
                            double width) {
    return shape(items_, DrawItem::Kind::Polygon, std::move(points), fill, outline, width);
}

DrawItem& DrawList::text(CanvasPoint at, std::string text, std::string_view color, std::string_view family, int font_px,
                         bool bold, TextAnchor anchor, double wrap) {
    DrawItem& item = items_.emplace_back();
    item.kind = DrawItem::Kind::Text;
    item.points = {at};
    item.fill = color;
    item.text = std::move(text);
    item.family = family;
    item.font_px = font_px;
    item.bold = bold;
    item.anchor = anchor;
    item.wrap = wrap;
    return item;
}

// The pointers lead into the list itself and dangle after a later append or clear.
std::vector<const DrawItem*> DrawList::of(DrawItem::Kind kind) const {
    std::vector<const DrawItem*> out;
    for (const auto& item : items_)
        if (item.kind == kind) out.push_back(&item);
    return out;
}

std::optional<int> whole(double v) {
    // The bound stays below the int maximum of 2147483647, so the cast cannot overflow; NaN is
    // caught first.
    if (!std::isfinite(v) || std::fabs(v) > 2.0e9) return std::nullopt;
    return static_cast<int>(std::nearbyint(v));
}

int canvas_side(int size, double scale) {
    const auto px = whole(static_cast<double>(size) * scale);
    // A product such as 0.4 rounds to 0 and becomes 1, as does one that whole rejects.
    return px && *px > 0 ? *px : 1;
}

}  // namespace zelto::ui
