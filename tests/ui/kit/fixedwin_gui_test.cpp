// The fixed-size window and the size lock on real (offscreen) windows.
#include "ui/kit/fixedwin.hpp"

#include <QApplication>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include "support/qt_wait.hpp"
#include "ui/kit/winfix.hpp"

namespace zelto::ui {
namespace {

constexpr Size kLogical{410, 600};

void expect_locked(const QWidget& w) {
    EXPECT_EQ(w.minimumSize(), QSize(kLogical.width, kLogical.height));
    EXPECT_EQ(w.maximumSize(), QSize(kLogical.width, kLogical.height));
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(is_locked(w));
}

// Shows w as the panel does, then lets fixed find its native window.
void show_and_bind(QWidget& w, FixedWindow& fixed) {
    w.show();
    ASSERT_TRUE(zelto::testing::exposed(&w));
    fixed.ensure();
}

// Counts the native windows a widget was given.
class HandleChanges : public QObject {
public:
    explicit HandleChanges(QWidget& w) { w.installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::WinIdChange) ++count;
        return false;
    }
};

TEST(FixedWindow, LockedBeforeItHasANativeWindow) {
    QWidget w;
    FixedWindow fixed(w, kLogical, 96);
    expect_locked(w);
    EXPECT_EQ(fixed.hwnd(), 0u);
    EXPECT_EQ(fixed.window_dpi(), 96);
    EXPECT_EQ(fixed.outer_size(), kLogical);
    EXPECT_EQ(fixed.pending_dpi(), std::nullopt);
    EXPECT_EQ(fixed.client_size(), kLogical);
    EXPECT_EQ(fixed.client_size(120), (Size{512, 750}));
    EXPECT_EQ(fixed.client_size(0), (Size{0, 0}));
}

TEST(FixedWindow, BindsToTheNativeWindowAndKeepsTheLockAcrossARecreatedOne) {
    QWidget w;
    FixedWindow fixed(w, kLogical, 96);
    ASSERT_NO_FATAL_FAILURE(show_and_bind(w, fixed));
    const WId first = fixed.hwnd();
    EXPECT_NE(first, 0u);
    EXPECT_EQ(first, hwnd_of(w));
    EXPECT_EQ(fixed.window_dpi(), 96);
    EXPECT_EQ(w.size(), QSize(kLogical.width, kLogical.height));

    // A bound, locked window: ensure writes nothing.
    HandleChanges changes(w);
    fixed.ensure();
    EXPECT_EQ(changes.count, 0);
    EXPECT_EQ(fixed.hwnd(), first);

    // Someone gives the window a maximize button back: the lock comes back
    // and the window stays shown.
    w.setWindowFlags(w.windowFlags() | Qt::WindowMaximizeButtonHint);
    w.show();
    ASSERT_TRUE(zelto::testing::exposed(&w));
    ASSERT_FALSE(is_locked(w));
    fixed.ensure();
    expect_locked(w);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(fixed.hwnd(), hwnd_of(w));

    // A size limit lost: the lock comes back, on the same native window.
    w.setMaximumSize(2000, 2000);
    const WId now = fixed.hwnd();
    fixed.ensure();
    expect_locked(w);
    EXPECT_EQ(fixed.hwnd(), now);

    // A new native window: bound again, still locked.
    w.hide();
    w.windowHandle()->destroy();
    w.show();
    ASSERT_TRUE(zelto::testing::exposed(&w));
    ASSERT_NE(hwnd_of(w), now);
    fixed.ensure();
    expect_locked(w);
    EXPECT_EQ(fixed.hwnd(), hwnd_of(w));
    EXPECT_EQ(w.size(), QSize(kLogical.width, kLogical.height));
}

TEST(FixedWindow, PlaceAndFitInto) {
    QWidget w;
    FixedWindow fixed(w, kLogical, 96);
    ASSERT_NO_FATAL_FAILURE(show_and_bind(w, fixed));
    fixed.place(30, 20);
    QApplication::processEvents();
    EXPECT_EQ(w.frameGeometry().topLeft(), QPoint(30, 20));

    const Size outer = fixed.outer_size();
    EXPECT_GE(outer.width, kLogical.width);
    EXPECT_GE(outer.height, kLogical.height);
    const Rect work{0, 0, 800, 1000};
    fixed.place(600, 10);  // sticks out on the right
    QApplication::processEvents();
    fixed.fit_into(work);
    QApplication::processEvents();
    EXPECT_EQ(w.frameGeometry().topLeft(), QPoint(800 - outer.width, 10));
    EXPECT_EQ(w.size(), QSize(kLogical.width, kLogical.height));
}

TEST(FixedWindow, PendingDpiWaitsForARestingWindow) {
    QWidget w;
    FixedWindow fixed(w, kLogical, 120);  // built for 120, shown at 96
    ASSERT_NO_FATAL_FAILURE(show_and_bind(w, fixed));
    EXPECT_EQ(fixed.pending_dpi(), std::nullopt);  // no earlier position yet
    EXPECT_EQ(fixed.pending_dpi(), 96);
    fixed.place(50, 50);  // moving
    QApplication::processEvents();
    EXPECT_EQ(fixed.pending_dpi(), std::nullopt);
    EXPECT_EQ(fixed.pending_dpi(), 96);
    fixed.set_dpi(96);
    EXPECT_EQ(fixed.pending_dpi(), std::nullopt);
    fixed.set_dpi(120);
    w.showMinimized();
    QApplication::processEvents();
    EXPECT_TRUE(fixed.iconic());
    EXPECT_EQ(fixed.pending_dpi(), std::nullopt);
    EXPECT_EQ(fixed.pending_dpi(), std::nullopt);
}

TEST(WindowFixes, LockSizeKeepsTheSizeAndWritesNothingTheSecondTime) {
    QWidget w;
    w.resize(300, 200);
    ASSERT_FALSE(is_locked(w));
    ASSERT_TRUE(w.windowFlags() & Qt::WindowMaximizeButtonHint);  // Qt's default decorations
    w.show();
    ASSERT_TRUE(zelto::testing::exposed(&w));
    w.move(40, 30);
    QApplication::processEvents();
    const QPoint place = w.pos();
    lock_size(w);
    EXPECT_TRUE(is_locked(w));
    EXPECT_TRUE(w.isVisible());  // shown again after the new flags
    EXPECT_EQ(w.pos(), place);
    EXPECT_EQ(w.minimumSize(), QSize(300, 200));
    EXPECT_EQ(w.maximumSize(), QSize(300, 200));
    EXPECT_TRUE(w.windowFlags() & Qt::WindowMinimizeButtonHint);  // the other buttons stay

    HandleChanges changes(w);
    const Qt::WindowFlags flags = w.windowFlags();
    lock_size(w);
    EXPECT_EQ(changes.count, 0);
    EXPECT_EQ(w.windowFlags(), flags);
}

TEST(WindowFixes, HandleOfAChildIsItsWindows) {
    QWidget w;
    auto* inside = new QWidget(&w);
    EXPECT_EQ(hwnd_of(*inside), 0u);  // asking never makes a native window
    EXPECT_EQ(hwnd_of(w), 0u);
    w.show();
    ASSERT_TRUE(zelto::testing::exposed(&w));
    EXPECT_NE(hwnd_of(w), 0u);
    EXPECT_EQ(hwnd_of(*inside), hwnd_of(w));
}

}  // namespace
}  // namespace zelto::ui
