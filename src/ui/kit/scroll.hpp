#pragma once
// A frame for content that may be taller than the room it gets: while the
// content fits it looks like a plain frame; once it is taller than the view a
// vertical scroll bar shows and the mouse wheel scrolls it; when it fits again
// the bar goes and the view is back at the top. Callers put their content into
// inner(), never into the frame itself.
#include <memory>
#include <string_view>

#include <QColor>
#include <QPointer>
#include <QScrollArea>

#include "ui/kit/theme.hpp"

namespace zelto::ui {

// Turns wheel deltas into whole scroll units (120 to a notch; positive is away
// from the user, i.e. up) and carries what is left to the next event, so that
// touchpads and smooth wheels, which send small deltas, scroll too.
class WheelSteps {
public:
    // The units to scroll for this delta, rounded toward zero.
    int take(int delta);
    void reset() { carry_ = 0; }

private:
    int carry_ = 0;
};

class AutoScroll : public QScrollArea {
    Q_OBJECT

public:
    // fill_width false: the frame asks for its content's width; true: its
    // width comes from its parent's layout alone. bg: the colour behind the
    // content, the scroll bar's room included; the frame paints it itself, so
    // a style sheet of its parents cannot take it away.
    explicit AutoScroll(QWidget* parent = nullptr, bool fill_width = false, std::string_view bg = BG);
    ~AutoScroll() override;

    QWidget* inner() const { return inner_; }
    // Runs the pending layout work, then brings the view in line. Safe at any
    // time, also while the frame is being torn down.
    void refresh();
    // Whether the scroll bar shows.
    bool scrolling() const { return scrolling_; }
    // Keeps the content `width` wide and the frame wider by the scroll bar's
    // room whether the bar shows or not: neither the rows laid out for the
    // width nor anything beside the frame moves when the bar comes or goes.
    void keep_content_width(int width);
    // Rounds the corners of the frame's fill.
    void set_corner_radius(int radius);
    // Keeps the content `margin` pixels from the frame's right edge whether
    // the scroll bar shows or not: the bar shows in that room (narrower where
    // the room is small), so the content's right edge never moves. The
    // inner layout's right margin is the frame's from then on.
    void keep_right_margin(int margin);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    // The frame scrolls only through its application-wide wheel handler.
    void wheelEvent(QWheelEvent* event) override;

private:
    class WheelHandler;

    void sync();
    void sync_once();
    // Scrolls the control inside that has the focus into view.
    void reveal_focus();
    void fit_right_margin();
    // The room the bar takes while it shows, and the room it takes now.
    int full_bar_room() const;
    int bar_room() const;
    QSize content_size(int view_width) const;
    // Handles a wheel event anywhere in the application; true when it is this
    // frame's to take.
    bool on_wheel(QObject* receiver, const QWheelEvent& event);

    QWidget* inner_;
    bool fill_width_;
    QColor bg_;
    int radius_ = 0;
    int right_margin_ = -1;  // below 0: the inner layout keeps its own
    bool scrolling_ = false;
    bool syncing_ = false;
    bool again_ = false;
    QSize need_;
    WheelSteps steps_;
    std::unique_ptr<WheelHandler> wheel_handler_;
    QPointer<QWidget> focus_target_;
};

}  // namespace zelto::ui
