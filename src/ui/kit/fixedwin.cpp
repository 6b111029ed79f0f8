/*
 * Keeps a window at its logical size, places it and reports when its DPI changed. Native messages
 * pass through one filter into the DPI watch, which pending_dpi combines with the window's current
 * facts. Geometry events pass through a second filter into follow_frame, which repeats a place_by
 * placement when the frame's margins change. Both filters hold references to the window or its
 * owner, so they live inside FixedWindow, and ensure must run again once the native window exists.
 */
#include "ui/kit/fixedwin.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include "platform/move_loop.hpp"
#include "ui/kit/guard.hpp"
#include "ui/kit/winfix.hpp"

namespace zelto::ui {

namespace {

// Multiplies as double before dividing, so nothing is truncated early: 75 at 144 gives 112.5,
// which rounds to 112.
int scaled(int length, int dpi) { return static_cast<int>(std::nearbyint(static_cast<double>(length) * dpi / 96.0)); }

}  // namespace

Size client_size(Size logical, int dpi) { return {scaled(logical.width, dpi), scaled(logical.height, dpi)}; }

int dpi_of_ratio(double ratio) { return static_cast<int>(std::nearbyint(96.0 * ratio)); }

// The left and top limits are applied last, so they win for an oversized window: at x 50, 1200
// wide, in a work area from 0 to 1000, min gives -200 and max brings it back to 0.
Point fit_position(Point frame, Size outer, const Rect& work) {
    return {std::max(work.left, std::min(frame.x, work.right() - outer.width)),
            std::max(work.top, std::min(frame.y, work.bottom() - outer.height))};
}

// With no margins at placing time, a window put at (100, 100) still counts if its client area is
// at (100, 100), even though the new frame now starts further up and left.
bool still_where_placed(Point placed, const FrameMargins& then, Point outer_now, Point client_now) {
    return outer_now == placed || client_now == Point{placed.x + then.left, placed.y + then.top};
}

// Runs the owner's place_by check on the window's geometry events: Qt learns
// the frame from the window manager as it reparents or moves the window.
class FrameFilter : public QObject {
public:
    explicit FrameFilter(FixedWindow& owner) : owner_(owner) { owner_.win().installEventFilter(this); }

protected:
    // Returning false lets the window handle the event as usual.
    bool eventFilter(QObject*, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show || type == QEvent::WinIdChange)
            run_guarded("frame", [this] { owner_.follow_frame(); });
        return false;
    }

private:
    FixedWindow& owner_;
};

// Sees the messages of the whole application; the watch passes its window handle along so that
// edges can be told apart by window.
class MoveLoopFilter : public QAbstractNativeEventFilter {
public:
    MoveLoopFilter(const QWidget& win, DpiWatch& watch) : win_(win), watch_(watch) {}

    bool nativeEventFilter(const QByteArray& event_type, void* message, qintptr*) override {
        // The handle as it is now: a loop may start before the owner's next poll.
        watch_.set_window(hwnd_of(win_));
        watch_.see(std::string_view(event_type.constData(), static_cast<std::size_t>(event_type.size())), message);
        return false;
    }

private:
    const QWidget& win_;
    DpiWatch& watch_;
};

FixedWindow::FixedWindow(QWidget& win, Size logical, int dpi) : win_(win), logical_(logical), dpi_(dpi) {
    // Native filters are installed on the application object, so without one none is set up.
    if (platform::move_loop_reported() && QCoreApplication::instance() != nullptr) {
        loop_filter_ = std::make_unique<MoveLoopFilter>(win_, watch_);
        QCoreApplication::instance()->installNativeEventFilter(loop_filter_.get());
    }
    ensure();
}

// The filters take themselves out of the application and the window as they
// are destroyed.
FixedWindow::~FixedWindow() = default;

void FixedWindow::ensure() {
    const QSize fixed(logical_.width, logical_.height);
    if (hwnd_ == 0 || hwnd_of(win_) != hwnd_ || !is_locked(win_)) {
        if (win_.minimumSize() != fixed || win_.maximumSize() != fixed) win_.setFixedSize(fixed);
        lock_size(win_);
    }
    // Read again after locking, so that the watch gets the current handle; an unchanged handle
    // leaves its move loop state alone.
    hwnd_ = hwnd_of(win_);
    watch_.set_window(hwnd_);
}

Size FixedWindow::client_size(std::optional<int> dpi) const { return ui::client_size(logical_, dpi.value_or(dpi_)); }

int FixedWindow::window_dpi() const {
    const QWindow* handle = win_.windowHandle();
    if (handle == nullptr || hwnd_of(win_) == 0) return 96;
    return dpi_of_ratio(handle->devicePixelRatio());
}

FrameMargins FixedWindow::frame() const {
    QMargins m;
    if (const QWindow* handle = win_.windowHandle(); handle != nullptr && hwnd_of(win_) != 0)
        m = handle->frameMargins();
    return {m.left(), m.top(), m.right(), m.bottom()};
}

Size FixedWindow::outer_size() const {
    const FrameMargins m = frame();
    return {logical_.width + m.left + m.right, logical_.height + m.top + m.bottom};
}

bool FixedWindow::iconic() const { return win_.isMinimized(); }

WindowFacts FixedWindow::facts() const {
    const QPoint frame = win_.frameGeometry().topLeft();
    // Only a window on the X server can be dragged by the pointer read here.
    const bool button_held =
        !platform::move_loop_reported() && QGuiApplication::platformName() == "xcb" && platform::pointer_button_held();
    // The native flag comes from the last ensure, not from a fresh look at the window, so until
    // ensure has seen a handle no DPI is pending.
    return {hwnd_ != 0, iconic(), {frame.x(), frame.y()}, window_dpi(), button_held};
}

// Each call also stores the frame and button state as the previous poll, so an extra call shifts
// what the next one compares with. A settled difference is returned on every call until set_dpi.
std::optional<int> FixedWindow::pending_dpi() { return watch_.pending(facts(), dpi_); }

void FixedWindow::put(Point corner) {
    win_.move(corner.x, corner.y);
    if (win_.size() != QSize(logical_.width, logical_.height)) win_.resize(logical_.width, logical_.height);
}

void FixedWindow::place(int x, int y) {
    // Dropped before the move, whose events could otherwise make follow_frame put the window back.
    placed_.reset();
    put({x, y});
}

void FixedWindow::place_by(std::function<Point(Size outer)> corner) {
    if (!frame_filter_) frame_filter_ = std::make_unique<FrameFilter>(*this);
    const Point at = corner(outer_size());
    // The corner is computed before the function is moved into the record, and the record is
    // complete before put, because the move may call follow_frame at once.
    placed_ = Placed{std::move(corner), at, frame()};
    put(at);
}

void FixedWindow::follow_frame() {
    if (!placed_) return;
    const FrameMargins now = frame();
    // A move that leaves the margins alone ends nothing here; it is noticed at the next change of
    // margins, when the position check fails.
    if (now == placed_->frame) return;
    const QPoint outer = win_.frameGeometry().topLeft();
    const QPoint client = win_.geometry().topLeft();
    if (!still_where_placed(placed_->at, placed_->frame, {outer.x(), outer.y()}, {client.x(), client.y()})) {
        placed_.reset();
        return;
    }
    // Recorded first: the move below may report itself at once.
    placed_->frame = now;
    // Margins growing from 0 to 8, 30, 8, 8 turn a 400 x 300 window into 416 x 338, and the corner
    // is worked out anew from that.
    placed_->at = placed_->corner(outer_size());
    put(placed_->at);
}

void FixedWindow::fit_into(const Rect& work) {
    const QPoint frame = win_.frameGeometry().topLeft();
    const Point to = fit_position({frame.x(), frame.y()}, outer_size(), work);
    place(to.x, to.y);
}

Rect FixedWindow::work_area() const {
    const QScreen* screen = win_.screen();
    if (screen == nullptr) return {};
    const QRect r = screen->availableGeometry();
    return {r.x(), r.y(), r.width(), r.height()};
}

}  // namespace zelto::ui
