// Screen capture over the simulated desktop's two capture paths.
#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "base/errors.hpp"
#include "core/capture.hpp"
#include "platform/sim/sim_platform.hpp"
#include "support/error_text.hpp"
#include "support/fake_clock.hpp"
#include "support/log_capture.hpp"
#include "support/test_config.hpp"

namespace zelto::core {
namespace {

using platform::CaptureKind;
using platform::sim::SimPlatform;
using testing::error_text;
using testing::FakeClock;
using testing::LogCapture;

class Capture : public ::testing::Test {
protected:
    // The 1.0 s limit and 0.02 s pause are the numbers behind the attempt counts expected further
    // down.
    std::unique_ptr<ScreenCapture> make(const std::string& first = "dxgi", const std::string& fallback = "gdi",
                                        double timeout_s = 1.0, double retry_s = 0.02) {
        return std::make_unique<ScreenCapture>(sim, monitor, first, fallback, timeout_s, retry_s, clock);
    }
    SimPlatform sim;
    FakeClock clock;
    // The monitor starts at x -1920, so regions are in desktop coordinates, not relative to the
    // monitor; its columns run from -1920 to -1.
    Monitor monitor{"\\\\.\\DISPLAY2", {-1920, 0, 1920, 1080}, {-1920, 0, 1920, 1040}, false, 1.0};
    LogCapture log;
};

TEST_F(Capture, GrabsAnOwnedFrameOfExactlyTheRegion) {
    auto cap = make();
    EXPECT_EQ(cap->backend(), "dxgi");
    EXPECT_EQ(cap->platform_backend(), "sim-first");
    const cv::Mat a = cap->grab({-1910, 20, 30, 10});
    ASSERT_EQ(a.type(), CV_8UC3);
    EXPECT_EQ(a.cols, 30);
    EXPECT_EQ(a.rows, 10);
    EXPECT_TRUE(a.isContinuous());
    // The simulated pixel holds the screen x, the screen y and the number of the grab, with x cut
    // to a byte: -1910 becomes 138.
    EXPECT_EQ(a.at<cv::Vec3b>(0, 0), cv::Vec3b(static_cast<uchar>(-1910), 20, 1));
    EXPECT_EQ(a.at<cv::Vec3b>(9, 29), cv::Vec3b(static_cast<uchar>(-1910 + 29), 29, 1));
    // A deep copy made before the second grab; if that grab reused the buffer of a, the two would
    // differ.
    const cv::Mat copy = a.clone();
    const cv::Mat b = cap->grab({-1910, 20, 30, 10});
    EXPECT_EQ(b.at<cv::Vec3b>(0, 0)[2], 2);
    // The next grab never touches an earlier frame.
    EXPECT_EQ(cv::norm(a, copy, cv::NORM_INF), 0.0);
    EXPECT_NE(a.data, b.data);
}

TEST_F(Capture, RegionsMustLieInsideTheMonitor) {
    auto cap = make();
    EXPECT_EQ(cap->grab({-1920, 0, 1920, 1080}).cols, 1920);
    // One region for each edge, each a single pixel over: left, top, right (-11 + 12 = 1, past the
    // edge at 0) and bottom (1071 + 10 = 1081, past 1080).
    const Rect outside[] = {{-1921, 0, 10, 10}, {-1920, -1, 10, 10}, {-11, 0, 12, 10}, {-1920, 1071, 10, 10}};
    for (const auto& r : outside) {
        sim.clear_calls();
        EXPECT_EQ(error_text([&] { cap->grab(r); }),
                  "CaptureError: Bolge " + r.text() + " monitorun 1920x1080 @ (-1920,0) disinda.");
        // The region is checked before the platform is asked for pixels.
        EXPECT_EQ(sim.count("capture.grab.first"), 0u);
    }
}

TEST_F(Capture, AnEmptyRegionIsRefusedWithoutCostingTheFirstBackend) {
    auto cap = make();
    // A minimised game window has an empty client area; a negative size comes from edges given backwards.
    const Rect empty[] = {{-1000, 20, 0, 0}, {-1000, 20, 30, 0}, {-1000, 20, 0, 10}, {-1000, 20, -5, 10}};
    for (const auto& r : empty) {
        sim.clear_calls();
        EXPECT_EQ(error_text([&] { cap->grab(r); }),
                  "CaptureError: Bolge " + r.text() + " bos; goruntu alinacak piksel yok.");
        EXPECT_EQ(sim.count("capture.grab.first"), 0u);
    }
    // An empty region must not count as a backend failure, which would close dxgi for good and
    // switch to gdi.
    EXPECT_EQ(cap->backend(), "dxgi");
    EXPECT_TRUE(log.messages(Level::Warning).empty());
}

TEST_F(Capture, UnknownBackendNamesAreConfigErrorsBeforeAnythingOpens) {
    // Both names are wrong here and the error speaks of capture.backend, so the first name is
    // checked before the fallback. Case matters: DXGI is not dxgi.
    EXPECT_EQ(error_text([&] { make("DXGI", "nope"); }),
              "ConfigError: capture.backend gecersiz: 'DXGI'. dxgi, gdi olmali.");
    EXPECT_EQ(error_text([&] { make("dxgi", "nope"); }),
              "ConfigError: capture.fallback gecersiz: 'nope'. dxgi, gdi olmali.");
    EXPECT_EQ(sim.count("capture.open.first") + sim.count("capture.open.fallback"), 0u);
}

TEST_F(Capture, OpeningLogsTheBackendsNoteThenTheBackend) {
    sim.set_open_note(CaptureKind::first, "dxgi: \\\\.\\DISPLAY2 = Device[0] Output[1]");
    // The capture is dropped at once; both lines come from its construction.
    make();
    EXPECT_EQ(log.messages_of("capture"),
              (std::vector<std::string>{"dxgi: \\\\.\\DISPLAY2 = Device[0] Output[1]", "Ekran yakalama: dxgi"}));
}

TEST_F(Capture, AFirstBackendThatCannotOpenGivesWayToTheFallback) {
    sim.fail("capture.open.first", "dxgi \\\\.\\DISPLAY2 monitorunu bulamadi.");
    auto cap = make();
    EXPECT_EQ(cap->backend(), "gdi");
    EXPECT_EQ(
        log.messages_of("capture"),
        (std::vector<std::string>{"dxgi acilamadi (dxgi \\\\.\\DISPLAY2 monitorunu bulamadi.), yedege geciliyor: gdi",
                                  "Ekran yakalama: gdi"}));
}

TEST_F(Capture, NeitherBackendOpening) {
    sim.fail("capture.open.first", "one");
    sim.fail("capture.open.fallback", "two");
    try {
        make();
        FAIL() << "opened";
    } catch (const CaptureError& e) {
        // The exception tells of the last backend tried; why the first one failed is found only in
        // the warning.
        EXPECT_STREQ(e.what(), "gdi acilamadi: two");
        EXPECT_TRUE(e.cause());
    }
    EXPECT_EQ(log.messages(Level::Warning), (std::vector<std::string>{"dxgi acilamadi (one), yedege geciliyor: gdi"}));
    EXPECT_EQ(sim.open_captures(), 0);
}

// The simulation's fallback path is the gdi one whichever role the name has, so gdi as first
// choice is made to fail through the fallback keys. With the same name in both roles there is
// nothing to switch to, and so no warning.
TEST_F(Capture, OneBackendAloneNeverSwitches) {
    // The count of 1 makes only this first opening fail. The second make then succeeds, which
    // gives the two openings counted at the end.
    sim.fail("capture.open.fallback", "no gdi", 1);
    EXPECT_EQ(error_text([&] { make("gdi", "gdi"); }), "CaptureError: gdi acilamadi: no gdi");
    EXPECT_TRUE(log.messages(Level::Warning).empty());

    auto cap = make("gdi", "gdi");
    sim.fail("capture.grab.fallback", "blt failed");
    EXPECT_EQ(error_text([&] { cap->grab({-1920, 0, 10, 10}); }), "CaptureError: gdi goruntu alamadi: blt failed");
    EXPECT_TRUE(log.messages(Level::Warning).empty());
    EXPECT_EQ(sim.count("capture.open.fallback"), 2u);
}

TEST_F(Capture, NoFrameIsAskedAgainUntilTheTimeLimit) {
    auto cap = make();
    sim.no_frame(CaptureKind::first);
    const double start = clock.now();
    EXPECT_EQ(error_text([&] { cap->grab({-1920, 0, 10, 10}); }), "CaptureError: dxgi 1.0 sn icinde goruntu vermedi.");
    // One attempt at the start and one after each 0.02 s pause make about 51 in 1.0 s; the range
    // leaves room for rounding in the summed time.
    EXPECT_GE(sim.count("capture.grab.first"), 50u);
    EXPECT_LE(sim.count("capture.grab.first"), 52u);
    // The wait may run over the limit by at most one pause of 0.02 s.
    EXPECT_NEAR(clock.now() - start, 1.0, 0.021);
    // No frame is no failure: the fallback is never tried and the capture stays usable.
    EXPECT_EQ(sim.count("capture.open.fallback"), 0u);
    // Replaces the endless lack of frames with three misses, about 0.06 s of waiting and well
    // within the limit, so the same grab call returns a frame.
    sim.no_frame(CaptureKind::first, 3);
    EXPECT_EQ(cap->grab({-1920, 0, 10, 10}).rows, 10);
}

TEST_F(Capture, ATimeLimitOfZeroMakesOneAttempt) {
    auto cap = make("dxgi", "gdi", 0.0);
    sim.no_frame(CaptureKind::first);
    EXPECT_EQ(error_text([&] { cap->grab({-1920, 0, 10, 10}); }), "CaptureError: dxgi 0.0 sn icinde goruntu vermedi.");
    // The attempt comes before the time check, so a limit of zero still asks once.
    EXPECT_EQ(sim.count("capture.grab.first"), 1u);
}

TEST_F(Capture, AFailingFirstBackendSwitchesOnceAndRetriesAtOnce) {
    auto cap = make();
    sim.fail("capture.grab.first", "device lost");
    const double start = clock.now();
    EXPECT_EQ(cap->grab({-1920, 0, 10, 10}).cols, 10);
    // The fake clock has not moved: the retry on the fallback skips the pause used when there is
    // no frame.
    EXPECT_EQ(clock.now(), start);
    EXPECT_EQ(cap->backend(), "gdi");
    EXPECT_EQ(sim.count("capture.close.first"), 1u);
    EXPECT_EQ(log.messages(Level::Warning),
              (std::vector<std::string>{"dxgi hata verdi (device lost), yedege geciliyor: gdi"}));
    // The fallback is the last resort. Its failure goes straight to the caller, and neither
    // backend is opened again.
    sim.fail("capture.grab.fallback", "blt");
    EXPECT_EQ(error_text([&] { cap->grab({-1920, 0, 10, 10}); }), "CaptureError: gdi goruntu alamadi: blt");
    EXPECT_EQ(sim.count("capture.open.fallback"), 1u);
}

TEST_F(Capture, AFailedSwitchLeavesTheCaptureClosed) {
    auto cap = make();
    sim.fail("capture.grab.first", "device lost");
    sim.fail("capture.open.fallback", "no gdi");
    // The caller gets the fallback's opening error, not the "device lost" that started the switch.
    EXPECT_EQ(error_text([&] { cap->grab({-1920, 0, 10, 10}); }), "CaptureError: gdi acilamadi: no gdi");
    EXPECT_EQ(sim.open_captures(), 0);
    // With the failures lifted a reopening would succeed, so the errors below can only come from
    // the capture staying closed. It keeps the reason and repeats it on each grab.
    sim.clear_failures();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(error_text([&] {
                      cap->grab({-1920, 0, 10, 10});
                  }),
                  "CaptureError: Ekran yakalama kapali: gdi acilamadi: no gdi");
    }
    // Nothing was asked of a closed backend, nothing reopened.
    EXPECT_EQ(sim.count("capture.grab.first"), 1u);
    EXPECT_EQ(sim.count("capture.open.fallback"), 1u);
    cap->close();
    cap->close();
    // The switch had already closed the first backend, so the two close calls add nothing.
    EXPECT_EQ(sim.count("capture.close.first"), 1u);
}

TEST_F(Capture, ClosingEndsTheCaptureAndIsHarmlessTwice) {
    auto cap = make();
    cap->close();
    cap->close();
    EXPECT_EQ(sim.open_captures(), 0);
    EXPECT_EQ(sim.count("capture.close.first"), 1u);
    // After a plain close there is no reason to add, unlike after a failed switch.
    EXPECT_EQ(error_text([&] { cap->grab({-1920, 0, 10, 10}); }), "CaptureError: Ekran yakalama kapali.");
    EXPECT_EQ(cap->backend(), "");
}

TEST_F(Capture, FromConfigReadsTheFourSettings) {
    auto cap = ScreenCapture::from_config(
        sim, testing::test_config({{"capture.backend", "gdi"}, {"capture.grab_timeout_s", "0.5"}}), monitor, clock);
    EXPECT_EQ(cap->backend(), "gdi");
    // The missing frames are set on the fallback path because that is where gdi runs, although it
    // is the first choice here.
    sim.no_frame(CaptureKind::fallback);
    EXPECT_EQ(error_text([&] { cap->grab({-1920, 0, 10, 10}); }), "CaptureError: gdi 0.5 sn icinde goruntu vermedi.");
    EXPECT_THROW(
        ScreenCapture::from_config(sim, testing::test_config({{"capture.grab_retry_s", "often"}}), monitor, clock),
        InvalidValueError);
    // A missing key is told apart from a bad value: ConfigError here, InvalidValueError for the
    // text "often" above.
    core::Json broken = testing::default_config_json();
    broken["capture"].erase("fallback");
    EXPECT_THROW(ScreenCapture::from_config(sim, core::Config(broken, "config.json"), monitor, clock), ConfigError);
}

TEST_F(Capture, ComForThreadHoldsThePlatformsThreadSetUp) {
    {
        // The set-up lasts as long as the returned object, so it must be kept in a variable; a
        // discarded result would end it at once.
        auto scope = com_for_thread(sim);
        EXPECT_EQ(sim.thread_scopes(), 1);
    }
    EXPECT_EQ(sim.thread_scopes(), 0);
}

}  // namespace
}  // namespace zelto::core
