#include "ui/kit/scroll.hpp"

#include <algorithm>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include "ui/kit/guard.hpp"

namespace zelto::ui {

namespace {

constexpr int kNotch = 120;
constexpr int kBarGap = 4;  // between the content and the bar
constexpr int kBar = 12;    // the bar's width in the theme's scroll bar style
constexpr int kMinBar = 6;  // the narrowest bar that keeps the content's edge

// Widgets whose value the wheel would change; inside a frame the wheel
// scrolls the frame instead, and the value stays (the panel saves every change).
bool holds_value(const QWidget* w) {
    if (qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w)) return true;
    return qobject_cast<const QAbstractSlider*>(w) && !qobject_cast<const QScrollBar*>(w);
}

}  // namespace

int WheelSteps::take(int delta) {
    carry_ += delta;
    const int units = carry_ / kNotch;
    carry_ -= units * kNotch;
    return units;
}

// The frame's share of the application's wheel events; it lives and dies
// with the frame.
class AutoScroll::WheelHandler final : public QObject {
public:
    explicit WheelHandler(AutoScroll& frame) : frame_(frame) { QCoreApplication::instance()->installEventFilter(this); }
    ~WheelHandler() override {
        if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel || !watched->isWidgetType()) return false;
        bool take = false;
        run_guarded("scroll wheel", [&] { take = frame_.on_wheel(watched, static_cast<const QWheelEvent&>(*event)); });
        return take;
    }

private:
    AutoScroll& frame_;
};

AutoScroll::AutoScroll(QWidget* parent, bool fill_width, std::string_view bg)
    : QScrollArea(parent), inner_(new QWidget), fill_width_(fill_width), bg_(qcolor(bg)) {
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setStyleSheet(scrollbar_style());

    // The frame paints bg under the view (see event()); a view that filled
    // itself would lose its fill to any style sheet above it that names a
    // background for frames.
    QPalette canvas = viewport()->palette();
    canvas.setColor(QPalette::Window, bg_);
    viewport()->setPalette(canvas);
    viewport()->setAutoFillBackground(false);

    inner_->setObjectName("inner");
    setWidget(inner_);                     // watches inner's events through eventFilter
    inner_->setAutoFillBackground(false);  // the view's colour shows through
    wheel_handler_ = std::make_unique<WheelHandler>(*this);
    // No Tab stop of its own, where its focus would show nowhere: Tab goes to
    // the controls inside, and the frame scrolls each into view.
    setFocusPolicy(Qt::NoFocus);
    // A control the program gives the focus to (the new corner row after
    // Return, say) comes into view as one reached by Tab does, also when the
    // layout places it only later. Not one a click gives it to: the user sees
    // it already, and a scroll under the pressed button would move the
    // click's release elsewhere.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        const bool by_click = QGuiApplication::mouseButtons() != Qt::NoButton;
        focus_target_ = now != nullptr && !by_click && inner_->isAncestorOf(now) ? now : nullptr;
        if (focus_target_)
            QTimer::singleShot(0, this, [this] { run_guarded("scroll focus", [this] { reveal_focus(); }); });
    });
}

AutoScroll::~AutoScroll() = default;

void AutoScroll::keep_content_width(int width) {
    keep_right_margin(full_bar_room());
    setFixedWidth(std::max(0, width) + right_margin_);
}

void AutoScroll::set_corner_radius(int radius) {
    radius_ = std::max(0, radius);
    update();
}

int AutoScroll::full_bar_room() const {
    QScrollBar* bar = verticalScrollBar();
    bar->ensurePolished();  // its width comes from its style sheet
    return bar->sizeHint().width() + kBarGap;
}

int AutoScroll::bar_room() const { return scrolling_ ? full_bar_room() : 0; }

void AutoScroll::keep_right_margin(int margin) {
    right_margin_ = std::max(0, margin);
    // The bar with its gap fits the margin, down to a few pixels of bar.
    const int bar = std::clamp(right_margin_ - kBarGap, kMinBar, kBar);
    verticalScrollBar()->setStyleSheet(scrollbar_style() +
                                       QStringLiteral("QScrollBar:vertical { width: %1px; }").arg(bar));
    fit_right_margin();
}

void AutoScroll::fit_right_margin() {
    QLayout* layout = inner_->layout();
    if (right_margin_ < 0 || layout == nullptr) return;
    QMargins m = layout->contentsMargins();
    const int right = std::max(0, right_margin_ - bar_room());
    if (m.right() == right) return;
    m.setRight(right);
    layout->setContentsMargins(m);
}

void AutoScroll::refresh() {
    run_guarded("scroll refresh", [this] {
        QCoreApplication::sendPostedEvents(inner_, QEvent::LayoutRequest);
        if (QLayout* layout = inner_->layout()) layout->activate();
        sync();
    });
}

QSize AutoScroll::content_size(int view_width) const {
    QSize need = inner_->sizeHint();
    if (!need.isValid()) {
        const QRect children = inner_->childrenRect();
        need = children.isValid() ? QSize(children.right() + 1, children.bottom() + 1) : QSize(0, 0);
    }
    need = need.expandedTo(inner_->minimumSize());
    if (inner_->hasHeightForWidth()) need.setHeight(std::max(need.height(), inner_->heightForWidth(view_width)));
    return need;
}

void AutoScroll::sync() {
    // Showing or hiding the bar resizes the view, which asks for another round
    // from inside this one; those rounds run here, one after the other.
    if (syncing_) {
        again_ = true;
        return;
    }
    syncing_ = true;
    for (int round = 0; round < 4; ++round) {
        again_ = false;
        sync_once();
        if (!again_) break;
    }
    syncing_ = false;
}

void AutoScroll::reveal_focus() {
    if (!focus_target_ || !focus_target_->hasFocus() || !scrolling_) return;
    // The whole control, frame included, and only up or down: the frame
    // scrolls no other way.
    const QRect place(focus_target_->mapTo(inner_, QPoint(0, 0)), focus_target_->size());
    QScrollBar* bar = verticalScrollBar();
    int value = bar->value();
    if (place.bottom() + 1 + kBarGap > value + viewport()->height())
        value = place.bottom() + 1 + kBarGap - viewport()->height();
    value = std::min(value, place.top() - kBarGap);
    bar->setValue(value);
}

void AutoScroll::sync_once() {
    fit_right_margin();  // also for a layout that came after keep_right_margin
    const QSize view = viewport()->size();
    const QSize need = content_size(view.width());
    if (need != need_) {
        need_ = need;
        updateGeometry();
    }
    const QSize content(view.width(), std::max(need.height(), view.height()));
    if (inner_->size() != content) inner_->resize(content);

    // One pixel over still fits.
    const bool scrolling = need.height() > view.height() + 1;
    if (scrolling == scrolling_) return;
    scrolling_ = scrolling;
    if (scrolling) {
        setViewportMargins(0, 0, kBarGap, 0);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    } else {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setViewportMargins(0, 0, 0, 0);
        verticalScrollBar()->setValue(0);
        steps_.reset();
    }
    fit_right_margin();
    updateGeometry();
}

QSize AutoScroll::sizeHint() const {
    const int width = fill_width_ ? 12 * fontMetrics().height() : need_.width() + bar_room();
    return {width, need_.height()};
}

QSize AutoScroll::minimumSizeHint() const {
    if (fill_width_) return {0, 0};
    return {sizeHint().width(), 0};
}

bool AutoScroll::event(QEvent* event) {
    if (event->type() == QEvent::Paint) {
        // Under the view and the bar's room; the frame's own painting follows.
        QPainter painter(this);
        painter.setPen(Qt::NoPen);
        painter.setBrush(bg_);
        if (radius_ > 0) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.drawRoundedRect(QRectF(rect()), radius_, radius_);
        } else {
            painter.drawRect(rect());
        }
    }
    return QScrollArea::event(event);
}

bool AutoScroll::eventFilter(QObject* watched, QEvent* event) {
    if (watched == inner_ && event->type() == QEvent::LayoutRequest) {
        run_guarded("scroll layout", [this] {
            if (QLayout* layout = inner_->layout()) layout->activate();
            sync();
            reveal_focus();
        });
    }
    return QScrollArea::eventFilter(watched, event);
}

bool AutoScroll::viewportEvent(QEvent* event) {
    const bool handled = QScrollArea::viewportEvent(event);
    if (event->type() == QEvent::Resize)
        run_guarded("scroll resize", [this] {
            sync();
            reveal_focus();
        });
    return handled;
}

void AutoScroll::wheelEvent(QWheelEvent* event) { event->ignore(); }

bool AutoScroll::on_wheel(QObject* receiver, const QWheelEvent& event) {
    QWidget* under = QApplication::widgetAt(event.globalPosition().toPoint());
    if (under == nullptr) under = static_cast<QWidget*>(receiver);
    if (under != this && !isAncestorOf(under)) return false;

    // The nearest frame on the way up that scrolls takes the wheel; a text box
    // or any other scroll area on the way keeps it, also at its ends.
    AutoScroll* owner = nullptr;
    AutoScroll* nearest = nullptr;
    bool value = false;
    for (QWidget* w = under; w != nullptr; w = w->parentWidget()) {
        if (auto* frame = qobject_cast<AutoScroll*>(w)) {
            if (nearest == nullptr) nearest = frame;
            if (frame->scrolling_) {
                owner = frame;
                break;
            }
        } else if (qobject_cast<QAbstractScrollArea*>(w)) {
            return false;
        } else if (holds_value(w)) {
            value = true;
        }
        if (w->isWindow()) break;
    }
    if (owner != this) return owner == nullptr && value && nearest == this;

    if (const int units = steps_.take(event.angleDelta().y()); units != 0) {
        const int step = std::max(1, viewport()->height() / 10);
        QScrollBar* bar = verticalScrollBar();
        bar->setValue(bar->value() - units * step);
    }
    return true;
}

}  // namespace zelto::ui
