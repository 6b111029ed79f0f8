// The panel centred on its start monitor's work area with its frame and title
// bar, on the X desktop (Xvfb with openbox, Qt on xcb): the window manager
// frames the window only after it is mapped, later than the panel places it.
#include <algorithm>
#include <memory>
#include <ostream>
#include <string>

#include <QApplication>

#include <gtest/gtest.h>

#include "panel_fixture.hpp"
#include "platform/platform.hpp"
#include "support/qt_wait.hpp"
#include "ui/kit/theme.hpp"

namespace zelto::testing {
namespace {

QApplication& panel_on_xcb() {
    if (auto* running = qobject_cast<QApplication*>(QCoreApplication::instance())) return *running;
    static int argc = 1;
    static char name[] = "panel_centred_x11_test";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "xcb");
    static QApplication app(argc, argv);
    ui::apply_dark(app);
    return app;
}

struct Screen {
    const char* what;
    Box area;
    Box work;
    Point openbox_corner;  // the outer corner with openbox's frame of 1, 1, 20, 1
};

void PrintTo(const Screen& screen, std::ostream* out) { *out << screen.what; }

class PanelCentredWithItsFrame : public ::testing::TestWithParam<Screen> {};

std::string corner_text(const Box& b) { return "(" + std::to_string(b.left) + ", " + std::to_string(b.top) + ")"; }

TEST_P(PanelCentredWithItsFrame, TheOuterFrameIsCentredOnTheWorkArea) {
    const Screen& screen = GetParam();
    SCOPED_TRACE(screen.what);
    panel_on_xcb();
    // The panel reads its monitors from a simulated desktop and shows its
    // window on the real one, which is larger than each of these.
    platform::sim::SimPlatform os;
    platform::MonitorInfo monitor = platform::sim::make_monitor("\\\\.\\DISPLAY1", screen.area, true, 1.0, 0);
    monitor.work = screen.work;
    os.add_monitor(monitor);
    FakeSource source;
    auto panel = std::make_unique<ui::Panel>(test_config(), source, os, ui::Panel::Options{true, {}, true});
    panel->show();

    platform::Windows& desktop = platform::native().windows();
    const platform::WindowId id = panel->winId();
    const auto outer = [&] { return desktop.frame_rect(id); };
    // Where the Part puts the corner of a window of this outer size.
    const auto centred = [&](const Box& frame) {
        const Box& w = screen.work;
        return Box{w.left + (w.width() - frame.width()) / 2, w.top + std::max(0, (w.height() - frame.height()) / 2), 0,
                   0};
    };
    const auto framed = [&] { return outer().width() > panel->width() && outer().height() > panel->height(); };
    ASSERT_TRUE(until(framed)) << "the window manager did not frame the panel";
    const auto at_centre = [&] { return corner_text(outer()) == corner_text(centred(outer())); };
    EXPECT_TRUE(until(at_centre)) << "outer frame " << outer().width() << "x" << outer().height() << " at "
                                  << corner_text(outer()) << ", centred at " << corner_text(centred(outer()));
    // And it stays there.
    ASSERT_TRUE(outlast(100));
    const Box frame = outer();
    EXPECT_EQ(corner_text(frame), corner_text(centred(frame)));
    const Box client = desktop.client_rect(id);
    const bool openbox_frame = client.left - frame.left == 1 && client.top - frame.top == 20 &&
                               frame.right - client.right == 1 && frame.bottom - client.bottom == 1;
    if (openbox_frame) {
        EXPECT_EQ(corner_text(frame), corner_text({screen.openbox_corner.x, screen.openbox_corner.y, 0, 0}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, PanelCentredWithItsFrame,
    ::testing::Values(Screen{"1366x768", {0, 0, 1366, 768}, {0, 0, 1366, 768}, {232, 43}},
                      Screen{"800x600", {0, 0, 800, 600}, {0, 0, 800, 600}, {39, 24}},
                      Screen{"1280x1024_over_a_40px_taskbar", {0, 0, 1280, 1024}, {0, 0, 1280, 984}, {39, 41}},
                      Screen{
                          "1366x768_beside_a_60px_bar_on_the_left", {0, 0, 1366, 768}, {60, 0, 1366, 768}, {262, 43}}));

}  // namespace
}  // namespace zelto::testing
