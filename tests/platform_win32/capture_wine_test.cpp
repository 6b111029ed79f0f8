// Screen capture of the Windows backend under Wine: the GDI grab reads the
// test window's pixels exactly; desktop duplication, which Wine lacks, fails
// when it is opened, so the capture takes the GDI path.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/win32/capture.hpp"
#include "platform/win32/monitors.hpp"
#include "platform/win32/windows.hpp"
#include "test_window.hpp"

namespace zelto::platform::win32 {
namespace {

using testing::Paint;
using testing::TestWindow;

struct Bgr {
    int b, g, r;
    friend bool operator==(const Bgr&, const Bgr&) = default;
};

Bgr bgr(COLORREF c) { return Bgr{GetBValue(c), GetGValue(c), GetRValue(c)}; }

Bgr pixel(const Frame& f, int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * f.width + x) * 3;
    return Bgr{f.bgr[i], f.bgr[i + 1], f.bgr[i + 2]};
}

std::ostream& operator<<(std::ostream& os, const Bgr& p) { return os << "(" << p.b << "," << p.g << "," << p.r << ")"; }

class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        game = std::make_unique<TestWindow>();
        testing::place_in_front(windows, *game);
        client = windows.client_rect(game->id());
        ASSERT_EQ(client.width(), 1600);
        ASSERT_EQ(client.height(), 900);
        const auto list = monitors.list();
        const auto p = std::find_if(list.begin(), list.end(), [](const MonitorInfo& m) { return m.primary; });
        ASSERT_NE(p, list.end());
        primary = *p;
    }

    std::unique_ptr<ThreadScope> com = Win32Capture().enter_thread();
    Win32Windows windows;
    Win32Monitors monitors;
    Win32Capture capture;
    std::unique_ptr<TestWindow> game;
    Box client;
    MonitorInfo primary;
};

TEST_F(CaptureTest, TheGdiPathGrabsTheClientAreaPixelForPixel) {
    auto session = capture.open(CaptureKind::fallback, primary);
    EXPECT_EQ(session->name(), "gdi");
    EXPECT_EQ(capture.backend_name(CaptureKind::fallback), "gdi");
    const RECT& m = Paint::marker_rect;
    const Bgr marker = bgr(Paint::marker), background = bgr(Paint::background);
    // The picture's pixels that tell it apart: the corners of the client
    // area, the marker's corners and the background just outside them.
    const std::vector<std::tuple<int, int, Bgr>> picture{
        {0, 0, background},
        {1599, 899, background},
        {m.left, m.top, marker},
        {m.right - 1, m.bottom - 1, marker},
        {m.left - 1, m.top, background},
        {m.left, m.top - 1, background},
        {m.right, m.bottom - 1, background},
        {m.right - 1, m.bottom, background},
    };
    const auto whole = [&](const Frame& f) {
        return f.width == 1600 && f.height == 900 && f.bgr.size() == 1600u * 900u * 3u &&
               std::all_of(picture.begin(), picture.end(),
                           [&](const auto& p) { return pixel(f, std::get<0>(p), std::get<1>(p)) == std::get<2>(p); });
    };
    // The desktop shows a window's new pixels a moment after it painted them,
    // the background before the marker: a frame counts once all of it is there.
    std::optional<Frame> frame;
    testing::eventually([&] {
        frame = session->grab(client);
        return frame && whole(*frame);
    });
    ASSERT_TRUE(frame.has_value()) << "the GDI path always has a frame";
    ASSERT_EQ(frame->width, 1600);
    ASSERT_EQ(frame->height, 900);
    ASSERT_EQ(frame->bgr.size(), 1600u * 900u * 3u);
    for (const auto& [x, y, colour] : picture)
        EXPECT_EQ(pixel(*frame, x, y), colour) << "at (" << x << ", " << y << ")";
    session->close();
}

TEST_F(CaptureTest, EachFrameOwnsItsPixels) {
    auto session = capture.open(CaptureKind::fallback, primary);
    const RECT& m = Paint::marker_rect;
    const Box on_marker{client.left + m.left, client.top + m.top, client.left + m.left + 20, client.top + m.top + 10};
    const auto first = session->grab(on_marker);
    ASSERT_TRUE(first.has_value());
    const std::vector<std::uint8_t> kept = first->bgr;
    const auto second = session->grab({client.left, client.top, client.left + 20, client.top + 10});
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(first->bgr, kept);
    EXPECT_NE(first->bgr, second->bgr);
    EXPECT_EQ(pixel(*first, 0, 0), bgr(Paint::marker));
    EXPECT_EQ(pixel(*second, 0, 0), bgr(Paint::background));
}

TEST_F(CaptureTest, AClosedSessionRefusesToGrabAndClosesTwiceHarmlessly) {
    auto session = capture.open(CaptureKind::fallback, primary);
    session->close();
    session->close();
    EXPECT_THROW(session->grab(client), OsError);
}

TEST_F(CaptureTest, DuplicationFindsTheMonitorsOutputButWineRefusesToDuplicateIt) {
    EXPECT_EQ(capture.backend_name(CaptureKind::first), "dxgi");
    try {
        capture.open(CaptureKind::first, primary);
        FAIL() << "Wine has no desktop duplication";
    } catch (const OsError& e) {
        // The output was found by its device name; duplicating it failed.
        EXPECT_EQ(std::string(e.what()).rfind("DuplicateOutput: ", 0), 0u) << e.what();
        EXPECT_EQ(e.code(), static_cast<long>(E_NOTIMPL)) << e.what();
    }
    // A failed open leaves nothing behind: the fallback opens and grabs.
    auto fallback = capture.open(CaptureKind::fallback, primary);
    EXPECT_TRUE(fallback->grab(client).has_value());
}

TEST_F(CaptureTest, DuplicationOfAMonitorNoOutputShowsFailsNamingIt) {
    MonitorInfo missing = primary;
    missing.device = "\\\\.\\DISPLAY9";
    try {
        capture.open(CaptureKind::first, missing);
        FAIL() << "no output is called " << missing.device;
    } catch (const OsError& e) {
        EXPECT_STREQ(e.what(), "dxgi \\\\.\\DISPLAY9 monitorunu bulamadi.");
    }
}

TEST(ComApartmentTest, EntersASingleThreadedApartmentAndNestsOnTheSameThread) {
    std::thread([] {
        ComApartment outer;
        EXPECT_EQ(outer.result(), S_OK);
        {
            ComApartment inner;
            EXPECT_EQ(inner.result(), S_FALSE) << "already in this apartment";
        }
        // The inner scope undid only its own count: the thread is still in the STA.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    }).join();
}

TEST(ComApartmentTest, ALeftOverMultithreadedApartmentIsNotUndone) {
    std::thread([] {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        {
            ComApartment scope;
            EXPECT_EQ(scope.result(), RPC_E_CHANGED_MODE);
        }
        // Still initialised (one count): a second MTA join says S_FALSE.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
        CoUninitialize();
        CoUninitialize();
    }).join();
}

}  // namespace
}  // namespace zelto::platform::win32
