// The emergency stop: key, mouse corner and callers' requests.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "base/errors.hpp"
#include "core/killswitch.hpp"
#include "platform/sim/sim_platform.hpp"
#include "support/eventually.hpp"
#include "support/fake_clock.hpp"
#include "support/log_capture.hpp"
#include "support/test_config.hpp"

namespace zelto::core {
namespace {

using platform::sim::SimPlatform;
using testing::eventually;
using testing::FakeClock;
using testing::LogCapture;
using testing::test_config;

// A negative time selects check(), so stop_text(ks, -5) never reaches sleep(). NaN is not less
// than zero and does go to sleep(). The result is the reason of the trip, or "running" if nothing
// was thrown.
std::string stop_text(KillSwitch& ks, double seconds = -1) {
    try {
        if (seconds < 0)
            ks.check();
        else
            ks.sleep(seconds);
    } catch (const KillSwitchTriggered& e) {
        return e.what();
    }
    return "running";
}

class Stop : public ::testing::Test {
protected:
    // The cursor starts far from the top left corner, so a corner watcher does not trip before a
    // test moves the mouse there.
    Stop() { sim.move_cursor({800, 600}); }
    SimPlatform sim;
    FakeClock clock;
    LogCapture log;
};

TEST_F(Stop, TheStopKeyTripsTheSwitchOnce) {
    KillSwitch ks(sim, "f12", false, 0, 0.0, clock);
    ks.start();
    EXPECT_EQ(log.messages(Level::Info), (std::vector<std::string>{"Acil durdurma hazir: F12"}));
    EXPECT_EQ(stop_text(ks), "running");
    sim.press_key("f12");
    sim.press_key("f12");  // auto-repeat
    // The switch has already tripped, so this request must change neither the reason nor the log:
    // the first cause wins.
    ks.request_stop("panelden kapatildi");
    EXPECT_TRUE(ks.triggered());
    EXPECT_EQ(ks.reason(), "F12 basildi");
    EXPECT_EQ(stop_text(ks), "F12 basildi");
    // Even a sleep of no length must throw once the switch has tripped.
    EXPECT_EQ(stop_text(ks, 0), "F12 basildi");
    EXPECT_EQ(stop_text(ks, -5), "F12 basildi");
    EXPECT_EQ(log.messages(Level::Warning), (std::vector<std::string>{"ACIL DURDURMA: F12 basildi"}));
    ks.stop();
    EXPECT_EQ(sim.key_handlers(), 0u);
    // stop() takes the key handler away but does not clear the trip; a stopped switch still
    // refuses to go on.
    EXPECT_EQ(stop_text(ks), "F12 basildi");
}

TEST_F(Stop, ARequestBeforeStartStillStopsAndStartStopStillWork) {
    KillSwitch ks(sim, "f12", false, 0, 0.0, clock);
    // A request needs no key handler and no watcher, so it works before start(). The trip it
    // leaves must not keep start() and stop() from adding and removing the handler.
    ks.request_stop("panelden kapatildi");
    EXPECT_EQ(stop_text(ks), "panelden kapatildi");
    ks.start();
    EXPECT_EQ(sim.key_handlers(), 1u);
    ks.stop();
    EXPECT_EQ(sim.key_handlers(), 0u);
}

TEST_F(Stop, SleepPassesTheTimeUntilATrip) {
    KillSwitch ks(sim, "f12", false, 0, 0.0, clock);
    const double start = clock.now();
    // Zero and negative times return at once and leave the clock where it was.
    ks.sleep(0);
    ks.sleep(-1);
    EXPECT_EQ(clock.now(), start);
    ks.sleep(2.5);
    EXPECT_DOUBLE_EQ(clock.now() - start, 2.5);
}

TEST_F(Stop, ATripEndsARealSleepAtOnce) {
    KillSwitch ks(sim, "f12");  // the real clock
    // As long as the shared bound: only the trip can end it before its time,
    // however slowly the machine wakes the sleeper.
    const auto sleep = testing::kPatience;
    std::string seen;
    std::atomic<bool> sleeping{false};
    const auto began = std::chrono::steady_clock::now();
    std::thread worker([&] {
        sleeping = true;
        seen = stop_text(ks, std::chrono::duration<double>(sleep).count());
    });
    // The flag is set just before the sleep, so the request may land shortly before the wait
    // begins. The result is the same, since a kept trip ends the sleep too.
    ASSERT_TRUE(eventually([&] { return sleeping.load(); }));
    ks.request_stop("panelden duraklatildi");
    worker.join();
    EXPECT_LT(std::chrono::steady_clock::now() - began, sleep);
    EXPECT_EQ(seen, "panelden duraklatildi");
}

TEST_F(Stop, TheCornerIsTheSquareUpToCornerPxInclusive) {
    struct Case {
        int px;
        Point at;
        bool trips;
    };
    // Both coordinates must lie between 0 and px: with 5, (5,5) trips but (6,0) does not. A
    // negative coordinate is outside the square, and with 0 only the point (0,0) is left.
    const Case cases[] = {
        {5, {5, 5}, true},   {5, {0, 0}, true}, {5, {6, 0}, false}, {5, {0, 6}, false},
        {5, {-1, 0}, false}, {0, {0, 0}, true}, {0, {1, 0}, false}, {5, {0, 3}, true},
    };
    for (const auto& c : cases) {
        // A trip stays, so each row needs a switch of its own. corner_step() is called directly,
        // without start(), so no thread reads the cursor meanwhile.
        KillSwitch ks(sim, "f12", true, c.px, 0.1, clock);
        sim.move_cursor(c.at);
        EXPECT_EQ(ks.corner_step(), c.trips) << c.at.x << "," << c.at.y << " px " << c.px;
        if (c.trips) {
            EXPECT_EQ(ks.reason(),
                      "fare sol ust kosede (" + std::to_string(c.at.x) + "," + std::to_string(c.at.y) + ")");
        }
    }
}

TEST_F(Stop, AnUnreadableCursorIsDropped) {
    KillSwitch ks(sim, "f12", true, 5, 0.1, clock);
    sim.move_cursor({0, 0});
    // One read fails while the cursor already sits in the corner. That step must neither throw nor
    // trip, and the next one, with the cursor unmoved, must trip.
    sim.fail("cursor", "no cursor", 1);
    EXPECT_FALSE(ks.corner_step());
    EXPECT_FALSE(ks.triggered());
    EXPECT_TRUE(ks.corner_step());
}

TEST_F(Stop, TheCornerWatcherRunsOnItsOwnThreadUntilStopped) {
    KillSwitch ks(sim, "f12", true, 5, 0.001, clock);
    ks.start();
    // The second start() must add nothing: one key handler, and each ready message logged once.
    ks.start();
    EXPECT_EQ(sim.key_handlers(), 1u);
    EXPECT_EQ(log.messages(Level::Info),
              (std::vector<std::string>{"Acil durdurma hazir: F12",
                                        "Kose freni hazir: fareyi ana monitorun sol ust kosesine cek"}));
    // Two reads show that the watcher loops instead of looking just once.
    ASSERT_TRUE(eventually([&] { return sim.count("cursor") >= 2; }));
    sim.move_cursor({2, 1});
    ASSERT_TRUE(eventually([&] { return ks.triggered(); }));
    EXPECT_EQ(ks.reason(), "fare sol ust kosede (2,1)");
    ks.stop();

    // Stopped, the watcher reads no more; started again, it comes back.
    KillSwitch again(sim, "f12", true, 5, 0.001, clock);
    sim.move_cursor({500, 500});
    again.start();
    again.stop();
    // Counted after stop() has returned, so a higher number later can only come from the second
    // start.
    const auto reads = sim.count("cursor");
    again.start();
    ASSERT_TRUE(eventually([&] { return sim.count("cursor") > reads; }));
    again.stop();
    EXPECT_FALSE(again.triggered());
}

TEST_F(Stop, WithoutTheBrakeNoWatcherRuns) {
    KillSwitch ks(sim, "f12", false, 0, 0.0, clock);
    ks.start();
    EXPECT_EQ(log.messages(Level::Info).size(), 1u);
    ks.stop();
    EXPECT_EQ(sim.count("cursor"), 0u);
}

TEST_F(Stop, SettingsAreCheckedAtConstruction) {
    try {
        KillSwitch ks(sim, "F13", true, 5, 0.0, clock);
        FAIL();
    } catch (const ConfigError& e) {
        EXPECT_STREQ(e.what(), "safety.kill_key gecersiz tus: 'F13'");
        // The error of the key lookup is kept as the cause, and the message shows the key as it
        // was given.
        EXPECT_TRUE(e.cause());
    }
    try {
        KillSwitch ks(sim, "f12", true, 5, 0.0, clock);
        FAIL();
    } catch (const ConfigError& e) {
        EXPECT_STREQ(e.what(), "safety.corner_poll_s sifirdan buyuk olmali.");
    }
    // With the brake off the poll interval is not used, so zero is accepted.
    EXPECT_NO_THROW(KillSwitch(sim, "f12", false, 5, 0.0, clock));
    // A poll interval that is no number is not greater than zero either.
    EXPECT_THROW(KillSwitch(sim, "f12", true, 5, std::nan(""), clock), ConfigError);
    // Constructing a switch, even a valid one, registers no key handler; that is left to start().
    EXPECT_EQ(sim.count("keys.add"), 0u);
}

TEST_F(Stop, AKeyHandlerTheListenerWillNotRemoveStillEndsTheWatcherAndNeverOutlivesTheSwitch) {
    {
        KillSwitch ks(sim, "f12", true, 5, 0.01);  // real time: the corner thread runs
        ks.start();
        ASSERT_TRUE(eventually([&] { return sim.count("cursor") >= 1; }));  // the watcher reads
        sim.fail("keys.remove", "listener busy", 1);
        // The refused removal reaches the caller, yet the watcher must have ended by then. The
        // handle is kept, so a second stop() can try again.
        EXPECT_THROW(ks.stop(), platform::OsError);
        const auto reads = sim.count("cursor");
        // Real time: the watcher waits on the real clock, three of its pauses here.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(sim.count("cursor"), reads);  // the watcher has ended
        EXPECT_EQ(sim.key_handlers(), 1u);
        ks.stop();  // the kept handle is removed now
        EXPECT_EQ(sim.key_handlers(), 0u);
    }
    {
        auto ks = std::make_unique<KillSwitch>(sim, "f12", true, 5, 0.01);
        ks->start();
        sim.fail("keys.remove", "listener gone");
        // A destructor that let the removal error out, or destroyed a thread not yet joined, would
        // end the whole process.
        ks.reset();            // neither a left-over thread nor the refused removal ends the process
        sim.press_key("f12");  // the stranded handler reaches nothing
        EXPECT_EQ(sim.key_handlers(), 1u);
        // A press that still reached the destroyed switch would have logged the emergency stop as
        // a warning.
        EXPECT_TRUE(log.messages(Level::Warning).empty());
    }
}

TEST_F(Stop, AnEndlessOrNamelessWaitIsSafe) {
    KillSwitch ks(sim, "f12");
    // A sleep of NaN seconds must return instead of waiting forever or tripping.
    EXPECT_EQ(stop_text(ks, std::nan("")), "running");
    std::thread stopper([&] {
        // Real time, to land the stop inside the endless wait; one that came first is kept and judged alike.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ks.request_stop("panelden kapatildi");
    });
    // 1e12 seconds are 1e21 nanoseconds, beyond the roughly 9.2e18 a signed 64-bit count can hold,
    // so the wait must not be turned into such a count unbounded.
    EXPECT_EQ(stop_text(ks, 1e12), "panelden kapatildi");
    stopper.join();
}

TEST_F(Stop, FromConfigReadsTheCornerSettingsOnlyWithTheBrakeOn) {
    // The fraction is cut off, not rounded: 7.9 becomes 7 pixels.
    auto ks = KillSwitch::from_config(sim, test_config({{"safety.corner_brake_px", 7.9}}), clock);
    EXPECT_EQ(ks->key(), "f12");
    EXPECT_TRUE(ks->corner_brake());
    EXPECT_EQ(ks->corner_px(), 7);
    EXPECT_DOUBLE_EQ(ks->corner_poll_s(), 0.1);

    Json data = testing::default_config_json();
    // An empty string counts as off. The other two corner keys are erased, so this also shows that
    // they are not required then.
    data["safety"]["corner_brake"] = "";
    data["safety"].erase("corner_brake_px");
    data["safety"].erase("corner_poll_s");
    auto off = KillSwitch::from_config(sim, Config(data, "config.json"), clock);
    EXPECT_FALSE(off->corner_brake());
    EXPECT_EQ(off->corner_px(), 0);

    // A value of the wrong type gives InvalidValueError, not the ConfigError that the constructor
    // throws for a number out of range.
    EXPECT_THROW(KillSwitch::from_config(sim, test_config({{"safety.corner_poll_s", "fast"}}), clock),
                 InvalidValueError);
}

}  // namespace
}  // namespace zelto::core
