#pragma once
// A plain square drawing surface for the map pictures: it reads its window's
// widget scaling once, is size x that scaling pixels square (no border, no
// focus ring), and paints the DrawList it is given in its own pixels.
#include <string>
#include <string_view>

#include <QImage>
#include <QWidget>

#include "ui/kit/draw_list.hpp"

class QPainter;

namespace zelto::ui {

// The widget scaling of the window that holds w: its size group's scale
// (design_scale) times its device pixel ratio, so a length in design units
// times it is a length in the screen's pixels. Without a widget, the primary
// screen's ratio alone.
double widget_scale(const QWidget* w);

// Paints items in canvas pixels onto painter.
void paint_items(QPainter& painter, const DrawList& items);
// The items on a px x px image over the background colour.
QImage render_items(const DrawList& items, int px, std::string_view background);

class Canvas : public QWidget {
public:
    // size: the side in design units; background: "#rrggbb".
    Canvas(QWidget* master, int size, std::string_view background);

    int size_units() const { return size_; }
    double scale() const { return scale_; }
    int px() const { return px_; }
    const DrawList& items() const { return items_; }
    // The picture as painted, px x px.
    QImage image() const { return render_items(items_, px_, background_); }

protected:
    // Replaces what the canvas shows.
    void show_items(DrawList items);
    // Takes a new widget scaling and side in pixels (the owner redraws).
    void set_scale(double scale);
    void paintEvent(QPaintEvent* event) override;

private:
    int size_;
    double scale_;
    int px_;
    std::string background_;
    DrawList items_;
};

}  // namespace zelto::ui
