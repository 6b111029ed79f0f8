// The panel's DPI watch on the X desktop (Xvfb with openbox, Qt on xcb): the
// window manager drags the frame by its title bar under its own pointer grab,
// and the user holds the drag still with the button down.
#include <chrono>
#include <optional>

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/move_loop.hpp"
#include "platform/platform.hpp"
#include "support/eventually.hpp"
#include "ui/kit/fixedwin.hpp"

namespace zelto::ui {
namespace {

using platform::InputEvent;
using platform::MouseButton;

QApplication& xcb_app() {
    static int argc = 1;
    static char name[] = "dpi_watch_x11_test";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "xcb");
    static QApplication app(argc, argv);
    return app;
}

// Runs Qt's events until done holds or the shared bound passed.
template <class Done>
bool events_until(Done done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > zelto::testing::kPatience.count()) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The left button, pressed while it lives.
class HeldButton {
public:
    explicit HeldButton(platform::Input& input) : input_(input) { send(false); }
    ~HeldButton() { release(); }
    HeldButton(const HeldButton&) = delete;
    HeldButton& operator=(const HeldButton&) = delete;
    void release() {
        if (held_) send(true);
        held_ = false;
    }

private:
    void send(bool up) {
        const InputEvent e = InputEvent::mouse(MouseButton::left, up);
        input_.send({&e, 1});
    }
    platform::Input& input_;
    bool held_ = true;
};

TEST(DpiWatchDuringMove, ADragHeldStillOnTheXDesktop) {
    ASSERT_FALSE(platform::move_loop_reported());
    xcb_app();
    platform::Input& input = platform::native().input();
    QWidget w;
    FixedWindow fixed(w, {300, 200}, 144);  // built for 144, shown at 96
    fixed.place(300, 300);
    w.show();
    // Framed by the window manager: the title bar is where the frame starts.
    ASSERT_TRUE(events_until([&] { return w.isVisible() && w.geometry().top() > w.frameGeometry().top(); }));
    fixed.ensure();
    ASSERT_TRUE(events_until([&] { return fixed.pending_dpi().has_value(); }));  // at rest: reported

    // The frame as the X server has it: openbox tells the client its new
    // place only at the drop.
    platform::Windows& windows = platform::native().windows();
    const platform::WindowId id = w.winId();
    // openbox announces the frame's extents while it manages the window, before
    // it maps the frame; on a busy machine a press in between lands on the
    // root and starts no drag. The title bar is pressed once it is on screen,
    // where the frame is as it is seen there.
    Box frame;
    Point title;
    ASSERT_TRUE(events_until([&] {
        frame = windows.frame_rect(id);
        title = {(frame.left + frame.right) / 2, frame.top + (w.geometry().top() - w.frameGeometry().top()) / 2};
        return windows.window_at(title) == id;
    })) << "the title bar at "
        << title.x << "," << title.y << " never showed; the window there is " << windows.window_at(title);
    ASSERT_TRUE(input.set_cursor(title));
    HeldButton button(input);
    for (int step = 1; step <= 10; ++step) ASSERT_TRUE(input.set_cursor({title.x + 20 * step, title.y + 10 * step}));
    // openbox folds the moves queued behind its press into the last one and
    // starts its move from that; a busy openbox then sees no move after it and
    // leaves the frame where it was. A hand on the mouse never holds that still
    // at once: the pointer goes a pixel to and fro until the frame follows, at
    // a hand's pace, so the moves do not crowd the busy openbox further.
    const Point last{title.x + 200, title.y + 100};
    bool nudged = false;
    bool cursor_refused = false;
    QElapsedTimer pace;
    pace.start();
    ASSERT_TRUE(events_until([&] {
        if (pace.hasExpired(10)) {
            pace.restart();
            nudged = !nudged;
            if (!input.set_cursor({last.x, last.y + (nudged ? 1 : 0)})) return cursor_refused = true;
        }
        return windows.frame_rect(id).left > frame.left + 100;
    })) << "the window manager did not drag the frame from "
        << frame.left << "," << frame.top << " by " << title.x << "," << title.y << "; the button is "
        << (platform::pointer_button_held() ? "held" : "up");
    ASSERT_FALSE(cursor_refused) << "the pointer could not be moved";
    // Come to rest under the cursor's last place.
    ASSERT_TRUE(input.set_cursor(last));
    ASSERT_TRUE(events_until([&] { return windows.frame_rect(id).left == frame.left + 200; }));
    for (int poll = 0; poll < 3; ++poll) {  // held still mid-drag
        SCOPED_TRACE(poll);
        EXPECT_EQ(fixed.pending_dpi(), std::nullopt);
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    button.release();
    ASSERT_TRUE(events_until([&] { return !platform::pointer_button_held(); }));
    EXPECT_EQ(fixed.pending_dpi(), 96);  // the first poll after the drag
}

}  // namespace
}  // namespace zelto::ui
