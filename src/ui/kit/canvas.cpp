/*
 * Paints a list of simple shapes and texts, either on a square widget or into an image. show_items
 * stores the list and asks for a repaint; paintEvent then fills the background, scales the painter
 * and hands the list to paint_items, which render_items uses as well, so both draw by the same
 * rules. Items are painted in list order, so later ones cover earlier ones. Their coordinates
 * count px_ pixels to a side, not the widget's logical size.
 */
#include "ui/kit/canvas.hpp"

#include <algorithm>
#include <cmath>

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QScreen>

#include "ui/kit/theme.hpp"

namespace zelto::ui {

namespace {

QPointF qpoint(CanvasPoint p) { return {p.x, p.y}; }

// The two points are opposite corners in either order; normalized() keeps width and height from
// being negative.
QRectF box(const DrawItem& item) { return QRectF(qpoint(item.points.at(0)), qpoint(item.points.at(1))).normalized(); }

// A width of 0 has to leave early: Qt would draw it as a thin line, and the dash step below
// divides by it. Dashes of 6 and 4 pixels at width 2 become 3 and 2.
QPen pen_of(const DrawItem& item) {
    if (item.outline.empty() || item.width <= 0) return Qt::NoPen;
    QPen pen(qcolor(item.outline));
    pen.setWidthF(item.width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    if (!item.dash.empty()) {
        // Qt counts dashes in line widths; the items count pixels.
        QList<qreal> pattern;
        for (double d : item.dash) pattern.append(d / item.width);
        pen.setDashPattern(pattern);
    }
    return pen;
}

QBrush brush_of(const DrawItem& item) { return item.fill.empty() ? QBrush(Qt::NoBrush) : QBrush(qcolor(item.fill)); }

// Measures the text first, then moves a box of that size so that the anchor point lies at its
// centre, bottom left or top right. A 20 by 10 text centred on (50, 50) starts at (40, 45).
// Measuring and drawing must use the same flags, or the wrapped lines may not fit the box.
void paint_text(QPainter& painter, const DrawItem& item) {
    QFont font(QString::fromUtf8(item.family.data(), static_cast<qsizetype>(item.family.size())));
    font.setPixelSize(std::max(1, item.font_px));
    font.setBold(item.bold);
    painter.setFont(font);
    painter.setPen(qcolor(item.fill));
    const QString text = QString::fromStdString(item.text);
    int flags = Qt::AlignHCenter;
    if (item.anchor == TextAnchor::SouthWest) flags = Qt::AlignLeft;
    if (item.anchor == TextAnchor::NorthEast) flags = Qt::AlignRight;
    const double width = item.wrap > 0 ? item.wrap : 1e6;
    if (item.wrap > 0) flags |= Qt::TextWordWrap;
    const QRectF need = QFontMetricsF(font).boundingRect(QRectF(0, 0, width, 1e6), flags, text);
    const QPointF at = qpoint(item.points.at(0));
    QRectF where(QPointF(0, 0), need.size());
    switch (item.anchor) {
        case TextAnchor::Center: where.moveCenter(at); break;
        case TextAnchor::SouthWest: where.moveBottomLeft(at); break;
        case TextAnchor::NorthEast: where.moveTopRight(at); break;
    }
    painter.drawText(where, flags, text);
}

}  // namespace

// A design scale of 1.25 on a screen with ratio 2 gives 2.5, so 100 design units cover 250 pixels.
double widget_scale(const QWidget* w) {
    if (w != nullptr) return design_scale(w) * w->window()->devicePixelRatioF();
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

void paint_items(QPainter& painter, const DrawList& items) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const auto& item : items.items()) {
        switch (item.kind) {
            case DrawItem::Kind::Rect:
                painter.setPen(pen_of(item));
                painter.setBrush(brush_of(item));
                painter.drawRect(box(item));
                break;
            case DrawItem::Kind::Oval:
                painter.setPen(pen_of(item));
                painter.setBrush(brush_of(item));
                painter.drawEllipse(box(item));
                break;
            case DrawItem::Kind::Line: {
                QPolygonF line;
                for (const auto& p : item.points) line << qpoint(p);
                painter.setPen(pen_of(item));
                painter.setBrush(Qt::NoBrush);
                painter.drawPolyline(line);
                break;
            }
            case DrawItem::Kind::Polygon: {
                QPolygonF outline;
                for (const auto& p : item.points) outline << qpoint(p);
                painter.setPen(pen_of(item));
                painter.setBrush(brush_of(item));
                painter.drawPolygon(outline);
                break;
            }
            case DrawItem::Kind::Text: paint_text(painter, item); break;
        }
    }
}

QImage render_items(const DrawList& items, int px, std::string_view background) {
    QImage image(px, px, QImage::Format_RGB32);
    image.fill(qcolor(background));
    QPainter painter(&image);
    paint_items(painter, items);
    return image;
}

// px_ is computed from scale_, so scale_ must stay declared before it. The widget's fixed side is
// in logical pixels, without the device pixel ratio that scale_ includes.
Canvas::Canvas(QWidget* master, int size, std::string_view background)
    : QWidget(master),
      size_(size),
      scale_(widget_scale(master)),
      px_(canvas_side(size, scale_)),
      background_(background) {
    const int side = design_of(master).px(size_);
    setFixedSize(side, side);
    setFocusPolicy(Qt::NoFocus);
    // Qt no longer clears the widget before painting, so paintEvent has to cover the whole area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void Canvas::show_items(DrawList items) {
    items_ = std::move(items);
    update();
}

// Neither the stored items nor the widget's size change here, so items laid out for the old px_
// stay wrong until show_items brings new ones.
void Canvas::set_scale(double scale) {
    scale_ = scale;
    px_ = canvas_side(size_, scale_);
}

void Canvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), qcolor(background_));
    // The items are in the canvas's own pixels, px to a side; Qt scales the
    // logical widget to the screen.
    painter.setClipRect(rect());
    // A widget 200 wide with px_ at 400 is scaled by 0.5. The fill and clip above use logical
    // coordinates and so must come before this.
    painter.scale(static_cast<double>(width()) / px_, static_cast<double>(height()) / px_);
    paint_items(painter, items_);
}

}  // namespace zelto::ui
