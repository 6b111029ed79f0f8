#include "bot/runtime/selftest.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "app/entry.hpp"
#include "base/errors.hpp"
#include "core/config.hpp"
#include "core/i18n.hpp"
#include "core/logger.hpp"
#include "core/paths.hpp"
#include "platform/sim/sim_platform.hpp"
#include "support/captured_stream.hpp"
#include "support/error_text.hpp"
#include "support/eventually.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/test_config.hpp"

namespace zelto::bot {
using namespace core;
using app::Entry;
namespace {

using platform::sim::make_monitor;
using platform::sim::SimPlatform;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return lines;
        start = end + 1;
    }
}

// Blocks the sim's capture calls it is hooked on until released, and counts
// the callers stuck at it. Shared with the hooks, which a late worker may
// still run after the test gave up on it.
// Every wait of these tests looks again at least this often: under Wine a
// wake-up of a waiting thread can be lost, and a wait without a bound then
// never ends.
constexpr auto kSlice = std::chrono::milliseconds(20);

void wait_until_ready(std::future<std::string>& result) {
    while (result.wait_for(kSlice) != std::future_status::ready) {
    }
}

struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    int stuck = 0;
    void hold() {
        std::unique_lock lock(m);
        ++stuck;
        cv.notify_all();
        while (!cv.wait_for(lock, kSlice, [&] { return open; })) {
        }
    }
    void release() {
        {
            std::lock_guard lock(m);
            open = true;
        }
        cv.notify_all();
    }
    // Sleeps until n callers are stuck at the gate. The bound only turns a
    // worker that never comes into a failure instead of a hang; on a busy
    // machine under Wine a spin here starved the very worker it waited for.
    bool wait_stuck(int n) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        std::unique_lock lock(m);
        while (!cv.wait_for(lock, kSlice, [&] { return stuck >= n; }))
            if (std::chrono::steady_clock::now() >= until) return false;
        return true;
    }
};

// The wait of the checks without the real 15 seconds: a worker expected to
// hang is given up on as soon as it is stuck at the gate; any other is waited
// for until it ends. `hanging` holds the positions (0 = the first capture check).
WorkerWait gate_wait(std::shared_ptr<Gate> gate, std::vector<int> hanging, std::vector<double>* limits) {
    return [gate, hanging, limits](std::future<std::string>& result, double limit_s) {
        const int call = static_cast<int>(limits->size());
        limits->push_back(limit_s);
        const auto expected =
            static_cast<int>(std::count_if(hanging.begin(), hanging.end(), [&](int h) { return h <= call; }));
        if (std::find(hanging.begin(), hanging.end(), call) == hanging.end()) {
            wait_until_ready(result);
            return true;
        }
        EXPECT_TRUE(gate->wait_stuck(expected)) << "the worker of check " << call << " never reached the gate";
        return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    };
}

// A worker on its way out ends within milliseconds on a quiet machine, but a
// loaded one running the Windows build under Wine can take seconds.
constexpr std::chrono::minutes kWorkerPatience{2};

// Waits (bounded) until exactly n workers run: one that finished in time may
// still be on its way out.
bool workers_settle_to(int n) {
    return testing::eventually([n] { return selftest_workers_running() == n; }, kWorkerPatience);
}

// Waits (bounded) until nothing holds the desktop any more.
bool released(const std::weak_ptr<SimPlatform>& desktop) {
    // The worker drops the desktop first and counts itself out just after.
    return testing::eventually([&] { return desktop.expired() && selftest_workers_running() == 0; }, kWorkerPatience);
}

// Waits for every check's worker until it ends. The real 15 s limit gave up a
// worker whose end a busy Wine did not pass on in time, and left it running
// into the next test; the tests of a hanging worker give it up through a wait
// of their own.
SelftestOptions patient() {
    SelftestOptions options;
    options.wait = [](std::future<std::string>& result, double) {
        wait_until_ready(result);
        return true;
    };
    return options;
}

class SelftestTest : public ::testing::Test {
protected:
    void SetUp() override {
        i18n::set_language("tr");
        sim_->add_monitor(make_monitor("\\\\.\\DISPLAY2", {1920, 0, 3840, 1080}, false, 1.25));
        sim_->add_monitor(make_monitor("\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, true));
    }
    void TearDown() override { i18n::set_language("tr"); }

    SelftestReport run(const SelftestOptions& options = patient()) {
        auto sim = sim_;
        return run_selftest([sim] { return std::shared_ptr<platform::Platform>(sim); }, cfg_, options);
    }
    std::vector<std::string> lines(const SelftestOptions& options = patient()) { return lines_of(run(options).report); }

    std::shared_ptr<SimPlatform> sim_ = std::make_shared<SimPlatform>();
    Config cfg_ = testing::test_config();
};

TEST_F(SelftestTest, EveryCheckPassesOnAWorkingDesktop) {
    testing::LogCapture log;
    const SelftestReport result = run();
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.report,
              "TAMAM  Monitorler: Ekran 1 \u00b7 1920\u00d71080 \u00b7 %100 \u00b7 ana, "
              "Ekran 2 \u00b7 1920\u00d71080 \u00b7 %125\n"
              "TAMAM  Klavye (F12 freni): F12 tus kodu (88,)\n"
              "TAMAM  Sablon okuma: 26x15\n"
              "TAMAM  Ekran yakalama: dxgi: 320x180 kare alindi\n"
              "TAMAM  Ekran yakalama: gdi (yedek): 320x180 kare alindi");
    // Each capture path on its own worker, on the primary monitor, each closed again.
    EXPECT_EQ(sim_->count("capture.open.first"), 1u);
    EXPECT_EQ(sim_->count("capture.open.fallback"), 1u);
    EXPECT_EQ(sim_->count("capture.enter_thread"), 2u);
    const auto calls = sim_->calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "capture.grab.first 0,0,320,180"), calls.end())
        << ::testing::PrintToString(calls);
    EXPECT_EQ(sim_->open_captures(), 0);
    EXPECT_EQ(sim_->thread_scopes(), 0);
    const auto info = log.messages(Level::Info);
    ASSERT_EQ(info.size() >= 5, true) << log.dump();
    EXPECT_EQ(log.messages_of("selftest").size(), 5u);
    EXPECT_EQ(log.messages_of("selftest")[2], "Oz-test TAMAM  Sablon okuma: 26x15");
}

TEST_F(SelftestTest, TheMonitorLabelsFollowTheLanguageButTheLinesDoNot) {
    i18n::set_language("en");
    EXPECT_EQ(lines()[0],
              "TAMAM  Monitorler: Screen 1 \u00b7 1920\u00d71080 \u00b7 100% \u00b7 main, "
              "Screen 2 \u00b7 1920\u00d71080 \u00b7 125%");
}

TEST_F(SelftestTest, EachFailureIsItsOwnLineAndTheOthersStillRun) {
    struct Case {
        std::string name;
        std::function<void(SimPlatform&, Config&)> arrange;
        std::size_t row;
        std::string line;
    };
    testing::TempDir dir;
    dir.write("screens/hud_vip.png", "kirik");
    const std::vector<Case> cases = {
        {"no key listener", [](SimPlatform& s, Config&) { s.fail("keys.scan_codes", "kanca yok"); }, 1,
         "HATA   Klavye (F12 freni): OSError: kanca yok"},
        {"monitors unreadable", [](SimPlatform& s, Config&) { s.fail("monitors.list", "EnumDisplayMonitors"); }, 0,
         "HATA   Monitorler: OSError: EnumDisplayMonitors"},
        {"template missing",
         [&](SimPlatform&, Config& c) {
             c = testing::test_config({{"vision.templates_dir", "yok_klasor"}});
         },
         2,
         "HATA   Sablon okuma: NotFoundError: Resim bulunamadi: " +
             (project_root() / "yok_klasor" / "screens" / "hud_vip.png").string()},
        {"template broken",
         [&](SimPlatform&, Config& c) {
             c = testing::test_config({{"vision.templates_dir", dir.path().string()}});
         },
         2,
         "HATA   Sablon okuma: InvalidValueError: Resim cozulemedi (bozuk ya da desteklenmeyen format): " +
             (dir.path() / "screens" / "hud_vip.png").string()},
        {"first path does not open", [](SimPlatform& s, Config&) { s.fail("capture.open.first", "DXGI yok"); }, 3,
         "HATA   Ekran yakalama: dxgi: CaptureError: dxgi acilamadi: DXGI yok"},
        {"fallback path gives no frame", [](SimPlatform& s, Config&) { s.no_frame(platform::CaptureKind::fallback); },
         4, "HATA   Ekran yakalama: gdi (yedek): CaptureError: gdi 0.0 sn icinde goruntu vermedi."},
        {"no primary monitor",
         [](SimPlatform& s, Config&) {
             s.set_monitors({make_monitor("\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, false)});
         },
         3, "HATA   Ekran yakalama: dxgi: NotFoundError: "},
        {"primary smaller than the box",
         [](SimPlatform& s, Config&) {
             s.set_monitors({make_monitor("\\\\.\\DISPLAY1", {0, 0, 300, 150}, true)});
         },
         4,
         "HATA   Ekran yakalama: gdi (yedek): CaptureError: Bolge 320x180 @ (0,0) monitorun 300x150 @ (0,0) disinda."},
    };
    for (const auto& c : cases) {
        sim_ = std::make_shared<SimPlatform>();
        sim_->add_monitor(make_monitor("\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, true));
        cfg_ = testing::test_config({{"capture.grab_retry_s", 0.0}, {"capture.grab_timeout_s", 0.0}});
        c.arrange(*sim_, cfg_);
        const SelftestReport result = run();
        const auto got = lines_of(result.report);
        EXPECT_FALSE(result.ok) << c.name;
        ASSERT_EQ(got.size(), 5u) << c.name;
        EXPECT_EQ(got[c.row], c.line) << c.name;
        // The same path twice: a failing path is never replaced by the other one.
        EXPECT_LE(sim_->count("capture.open.first"), 1u) << c.name;
        EXPECT_LE(sim_->count("capture.open.fallback"), 1u) << c.name;
        EXPECT_EQ(sim_->open_captures(), 0) << c.name;
    }
}

TEST_F(SelftestTest, NoMonitorsPassesTheListButFailsBothCapturesWithAnEmptyMessage) {
    sim_->set_monitors({});
    const auto got = lines();
    EXPECT_EQ(got[0], "TAMAM  Monitorler: ");
    EXPECT_EQ(got[3], "HATA   Ekran yakalama: dxgi: NotFoundError: ");
    EXPECT_EQ(got[4], "HATA   Ekran yakalama: gdi (yedek): NotFoundError: ");
}

TEST_F(SelftestTest, WithoutADesktopOnlyTheTemplateCheckPasses) {
    testing::LogCapture log;
    const SelftestReport result = run_selftest(
        []() -> std::shared_ptr<platform::Platform> { throw platform::OsError("X ekranina baglanilamadi (DISPLAY=)"); },
        cfg_, patient());
    EXPECT_FALSE(result.ok);
    const auto got = lines_of(result.report);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0], "HATA   Monitorler: OSError: X ekranina baglanilamadi (DISPLAY=)");
    EXPECT_EQ(got[2], "TAMAM  Sablon okuma: 26x15");
    EXPECT_EQ(got[4], "HATA   Ekran yakalama: gdi (yedek): OSError: X ekranina baglanilamadi (DISPLAY=)");
    // Logged after the run, each line once, the level following only its first word.
    const auto records = log.records();
    std::vector<std::pair<Level, std::string>> logged;
    for (const auto& r : records)
        if (r.short_name == "selftest") logged.emplace_back(r.level, r.message);
    ASSERT_EQ(logged.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(logged[i].second, "Oz-test " + got[i]);
        EXPECT_EQ(logged[i].first, got[i].starts_with("TAMAM") ? Level::Info : Level::Error) << got[i];
    }
}

TEST_F(SelftestTest, AHangingCaptureTimesOutAndTheOtherChecksStillReport) {
    auto gate = std::make_shared<Gate>();
    sim_->on("capture.grab.first", [gate] { gate->hold(); });
    std::vector<double> limits;
    SelftestOptions options;
    options.wait = gate_wait(gate, {0}, &limits);

    const SelftestReport result = run(options);
    EXPECT_FALSE(result.ok);
    const auto got = lines_of(result.report);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[2], "TAMAM  Sablon okuma: 26x15");
    EXPECT_EQ(got[3], "HATA   Ekran yakalama: dxgi: TimeoutError: 15 sn icinde bitmedi");
    EXPECT_EQ(got[4], "TAMAM  Ekran yakalama: gdi (yedek): 320x180 kare alindi");
    EXPECT_EQ(limits, (std::vector<double>{15.0, 15.0}));
    EXPECT_TRUE(workers_settle_to(1));

    // The late worker holds the desktop it uses: the test lets go of it first,
    // then the worker ends on its own, closes its capture and frees the desktop.
    std::weak_ptr<SimPlatform> desktop = sim_;
    sim_.reset();
    EXPECT_FALSE(desktop.expired());
    gate->release();
    EXPECT_TRUE(released(desktop));
}

TEST_F(SelftestTest, TheProgramReportsAHangingPathAndEndsWithOne) {
    auto gate = std::make_shared<Gate>();
    sim_->on("capture.grab.fallback", [gate] { gate->hold(); });
    std::vector<double> limits;
    SelftestOptions options;
    options.wait = gate_wait(gate, {1}, &limits);
    testing::TempDir dir;
    Json data = testing::default_config_json();
    data["logging"]["file"] = (dir / "logs" / "bot.log").string();
    testing::CapturedStream out;
    Entry entry;
    entry.process = &sim_->process();
    entry.is_exe = true;
    entry.out = out.get();
    entry.err = nullptr;
    entry.load_config = [&] { return Config(data, "config.json"); };
    entry.run_selftest = [&](const Config& cfg) {
        auto sim = sim_;
        return run_selftest([sim] { return std::shared_ptr<platform::Platform>(sim); }, cfg, options);
    };

    EXPECT_EQ(app::run({"--selftest"}, entry), 1);
    const auto got = lines_of(out.text());
    ASSERT_EQ(got.size(), 6u) << out.text();  // the report and its line break
    EXPECT_EQ(got[4], "HATA   Ekran yakalama: gdi (yedek): TimeoutError: 15 sn icinde bitmedi");
    ASSERT_EQ(sim_->message_boxes().size(), 1u);
    EXPECT_EQ(sim_->message_boxes()[0].caption, "Zelto Pro oz-test: HATA VAR");
    const std::string log = testing::TempDir::read(dir / "logs" / "bot.log");
    EXPECT_NE(log.find(" | ERROR   | selftest   | Oz-test HATA   Ekran yakalama: gdi (yedek): TimeoutError: 15 sn "
                       "icinde bitmedi\n"),
              std::string::npos)
        << log;

    std::weak_ptr<SimPlatform> desktop = sim_;
    sim_.reset();
    gate->release();
    EXPECT_TRUE(released(desktop));
    for (const auto& handler : root_logger().handlers()) {
        root_logger().remove_handler(handler);
        handler->close();
    }
    root_logger().set_level(Level::Warning);
}

TEST_F(SelftestTest, BothPathsHangingGiveTwoTimeoutLines) {
    auto gate = std::make_shared<Gate>();
    sim_->on("capture.grab.first", [gate] { gate->hold(); });
    sim_->on("capture.open.fallback", [gate] { gate->hold(); });
    std::vector<double> limits;
    SelftestOptions options;
    options.wait = gate_wait(gate, {0, 1}, &limits);

    const auto got = lines(options);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[3], "HATA   Ekran yakalama: dxgi: TimeoutError: 15 sn icinde bitmedi");
    EXPECT_EQ(got[4], "HATA   Ekran yakalama: gdi (yedek): TimeoutError: 15 sn icinde bitmedi");
    EXPECT_TRUE(workers_settle_to(2));
    std::weak_ptr<SimPlatform> desktop = sim_;
    sim_.reset();
    gate->release();
    EXPECT_TRUE(released(desktop));
}

TEST(EndAfterSelftest, EndsAtOnceWhileALateWorkerStillRuns) {
    EXPECT_EQ(end_after_selftest(3), 3);  // nothing left running: an ordinary return
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto gate = std::make_shared<Gate>();
            try {
                in_worker_thread(
                    std::make_shared<SimPlatform>(),
                    [gate](platform::Platform&) {
                        gate->hold();
                        return std::string();
                    },
                    0.0);
            } catch (const TimeoutError&) {
            }
            end_after_selftest(1);
            std::abort();  // not reached
        },
        ::testing::ExitedWithCode(1), "");
}

TEST(InWorkerThread, ResultErrorAndTimeoutComeBackAsTheCallerExpects) {
    auto sim = std::make_shared<SimPlatform>();
    EXPECT_EQ(in_worker_thread(sim, [](platform::Platform& os) { return std::string(os.name()); }), "sim");
    // The worker's own error, kind and message unchanged.
    EXPECT_EQ(testing::error_text([&] {
                  in_worker_thread(sim, [](platform::Platform&) -> std::string { throw CaptureError("dxgi bozuk"); });
              }),
              "CaptureError: dxgi bozuk");
    // The thread set-up ran for each worker and ended with it.
    EXPECT_EQ(sim->count("capture.enter_thread"), 2u);
    EXPECT_EQ(sim->thread_scopes(), 0);
    // A failing thread set-up fails the check like any error of the worker.
    sim->fail("capture.enter_thread", "CoInitializeEx", 1);
    EXPECT_EQ(testing::error_text([&] { in_worker_thread(sim, [](platform::Platform&) { return std::string("x"); }); }),
              "OSError: CoInitializeEx");

    // The real wait with no time left: a worker that has not finished is a
    // timeout. It is given up on once it runs, as the real limit gives a
    // worker time to start.
    auto gate = std::make_shared<Gate>();
    const WorkerWait once_running = [gate](std::future<std::string>& result, double limit_s) {
        EXPECT_TRUE(gate->wait_stuck(1));
        return wait_real(result, limit_s);
    };
    EXPECT_EQ(testing::error_text([&] {
                  in_worker_thread(
                      sim,
                      [gate](platform::Platform&) {
                          gate->hold();
                          return std::string("geç");
                      },
                      0.0, once_running);
              }),
              "TimeoutError: 15 sn icinde bitmedi");
    std::weak_ptr<SimPlatform> desktop = sim;
    sim.reset();
    gate->release();
    EXPECT_TRUE(released(desktop));
}

TEST(InWorkerThread, ACallerWithTheResultFindsTheWorkerDone) {
    // The count and the desktop reference end before the hand-over, so a
    // caller that has the result never sees its worker still counted. So
    // many workers also found the Windows build losing, under Wine, a thread
    // let go before it first ran.
    auto sim = std::make_shared<SimPlatform>();
    int still_counted = 0;
    for (int i = 0; i < 500; ++i) {
        in_worker_thread(sim, [](platform::Platform&) { return std::string("x"); });
        if (selftest_workers_running() != 0) ++still_counted;
        if (sim.use_count() != 1) ++still_counted;
    }
    EXPECT_EQ(still_counted, 0);
}

}  // namespace
}  // namespace zelto::bot
