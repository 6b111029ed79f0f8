#include "ui/kit/fixedwin.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include "platform/move_loop.hpp"
#include "ui/kit/winfix.hpp"

namespace zelto::ui {

namespace {

int scaled(int length, int dpi) { return static_cast<int>(std::nearbyint(static_cast<double>(length) * dpi / 96.0)); }

}  // namespace

Size client_size(Size logical, int dpi) { return {scaled(logical.width, dpi), scaled(logical.height, dpi)}; }

int dpi_of_ratio(double ratio) { return static_cast<int>(std::nearbyint(96.0 * ratio)); }

Point fit_position(Point frame, Size outer, const Rect& work) {
    return {std::max(work.left, std::min(frame.x, work.right() - outer.width)),
            std::max(work.top, std::min(frame.y, work.bottom() - outer.height))};
}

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
    if (platform::move_loop_reported() && QCoreApplication::instance() != nullptr) {
        loop_filter_ = std::make_unique<MoveLoopFilter>(win_, watch_);
        QCoreApplication::instance()->installNativeEventFilter(loop_filter_.get());
    }
    ensure();
}

// The filter takes itself out of the application as it is destroyed.
FixedWindow::~FixedWindow() = default;

void FixedWindow::ensure() {
    const QSize fixed(logical_.width, logical_.height);
    if (hwnd_ == 0 || hwnd_of(win_) != hwnd_ || !is_locked(win_)) {
        if (win_.minimumSize() != fixed || win_.maximumSize() != fixed) win_.setFixedSize(fixed);
        lock_size(win_);
    }
    hwnd_ = hwnd_of(win_);
    watch_.set_window(hwnd_);
}

Size FixedWindow::client_size(std::optional<int> dpi) const { return ui::client_size(logical_, dpi.value_or(dpi_)); }

int FixedWindow::window_dpi() const {
    const QWindow* handle = win_.windowHandle();
    if (handle == nullptr || hwnd_of(win_) == 0) return 96;
    return dpi_of_ratio(handle->devicePixelRatio());
}

Size FixedWindow::outer_size() const {
    QMargins frame;
    if (const QWindow* handle = win_.windowHandle(); handle != nullptr && hwnd_of(win_) != 0)
        frame = handle->frameMargins();
    return {logical_.width + frame.left() + frame.right(), logical_.height + frame.top() + frame.bottom()};
}

bool FixedWindow::iconic() const { return win_.isMinimized(); }

WindowFacts FixedWindow::facts() const {
    const QPoint frame = win_.frameGeometry().topLeft();
    // Only a window on the X server can be dragged by the pointer read here.
    const bool button_held =
        !platform::move_loop_reported() && QGuiApplication::platformName() == "xcb" && platform::pointer_button_held();
    return {hwnd_ != 0, iconic(), {frame.x(), frame.y()}, window_dpi(), button_held};
}

std::optional<int> FixedWindow::pending_dpi() { return watch_.pending(facts(), dpi_); }

void FixedWindow::place(int x, int y) {
    win_.move(x, y);
    if (win_.size() != QSize(logical_.width, logical_.height)) win_.resize(logical_.width, logical_.height);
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
