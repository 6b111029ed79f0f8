// Both capture paths (MIT-SHM first, XGetImage as fallback) grab the test
// window's client area pixel for pixel.
#include <gtest/gtest.h>

#include "platform/x11/capture.hpp"
#include "platform/x11/monitors.hpp"
#include "platform/x11/windows.hpp"
#include "test_pattern.hpp"
#include "x11_harness.hpp"

namespace zelto::platform {

// The test names' words for the two paths; GoogleTest finds the printer next
// to the enum and lists it with each test.
inline const char* path_name(CaptureKind kind) { return kind == CaptureKind::first ? "xshm" : "xgetimage"; }
inline void PrintTo(CaptureKind kind, std::ostream* out) { *out << path_name(kind); }

namespace x11 {
namespace {

using zelto::testing::TestWindow;

long mismatches(const Frame& f, int dx, int dy, std::string* first = nullptr) {
    return zelto::testing::pattern_mismatches(f.bgr.data(), f.width, f.height, static_cast<size_t>(f.width) * 3, dx, dy,
                                              first);
}

class X11CaptureTest : public ::testing::TestWithParam<CaptureKind> {
protected:
    void SetUp() override {
        if (!zelto::testing::have_display()) GTEST_SKIP();
        windows = std::make_unique<X11Windows>(shared_connection());
        monitor = X11Monitors(shared_connection()).list().at(0);
    }

    // The game window in front with a 1600 x 900 client area.
    Box place(TestWindow& game, int x, int y) {
        Box client = windows->client_rect(game.id());
        Box frame = windows->frame_rect(game.id());
        windows->set_frame_rect(game.id(), x, y, 1600 + frame.width() - client.width(),
                                900 + frame.height() - client.height());
        EXPECT_TRUE(windows->set_foreground(game.id()));
        // The window repaints at its new size before it says so.
        if (client.width() != 1600 || client.height() != 900) game.wait_for("size 1600 900");
        return windows->client_rect(game.id());
    }

    std::unique_ptr<X11Windows> windows;
    MonitorInfo monitor;
    X11Capture capture;
};

TEST_P(X11CaptureTest, GrabsTheClientAreaPixelForPixel) {
    TestWindow game;
    Box client = place(game, 150, 80);
    ASSERT_EQ(client.width(), 1600);
    ASSERT_EQ(client.height(), 900);
    auto session = capture.open(GetParam(), monitor);
    EXPECT_EQ(session->name(), capture.backend_name(GetParam()));
    auto frame = session->grab(client);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, 1600);
    EXPECT_EQ(frame->height, 900);
    ASSERT_EQ(frame->bgr.size(), 1600u * 900u * 3u);
    std::string first;
    EXPECT_EQ(mismatches(*frame, 0, 0, &first), 0) << first;

    // A box inside the client area, at an odd place and size.
    Box inner{client.left + 333, client.top + 257, client.left + 333 + 517, client.top + 257 + 301};
    auto part = session->grab(inner);
    ASSERT_TRUE(part);
    EXPECT_EQ(mismatches(*part, 333, 257, &first), 0) << first;
    session->close();
}

TEST_P(X11CaptureTest, AFrameKeepsItsPixelsWhenTheScreenChanges) {
    TestWindow game;
    Box client = place(game, 100, 60);
    auto session = capture.open(GetParam(), monitor);
    auto before = session->grab(client);
    ASSERT_TRUE(before);
    // The window moves 40 pixels right: the same screen box now shows other
    // pixels, and the earlier frame must not change with the next grab.
    Box moved = place(game, 140, 60);
    ASSERT_EQ(moved.left, client.left + 40);
    auto after = session->grab(client);
    ASSERT_TRUE(after);
    EXPECT_EQ(mismatches(*before, 0, 0), 0);
    EXPECT_GT(mismatches(*after, 0, 0), 0);
    // Only the 40 columns left of the moved window differ from it.
    EXPECT_LE(mismatches(*after, -40, 0), 40 * 900) << "the second frame shows the moved window";
}

TEST_P(X11CaptureTest, RefusesABoxOutsideTheMonitorAndGrabsAfterClose) {
    auto session = capture.open(GetParam(), monitor);
    EXPECT_THROW(session->grab(Box{1900, 0, 1930, 10}), OsError);
    EXPECT_THROW(session->grab(Box{-1, 0, 10, 10}), OsError);
    EXPECT_THROW(session->grab(Box{10, 10, 10, 20}), OsError);  // empty
    EXPECT_TRUE(session->grab(Box{1910, 1070, 1920, 1080}));    // the last corner is inside
    session->close();
    EXPECT_THROW(session->grab(Box{0, 0, 10, 10}), OsError);
    session->close();  // harmless
    EXPECT_THROW(session->grab(Box{0, 0, 10, 10}), OsError);
}

INSTANTIATE_TEST_SUITE_P(Backends, X11CaptureTest, ::testing::Values(CaptureKind::first, CaptureKind::fallback),
                         [](const auto& p) { return std::string(path_name(p.param)); });

}  // namespace
}  // namespace x11
}  // namespace zelto::platform
