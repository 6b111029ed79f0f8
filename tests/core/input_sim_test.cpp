// Input primitives and the game input on the simulated desktop.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "base/errors.hpp"
#include "core/display.hpp"
#include "core/game_window.hpp"
#include "core/input.hpp"
#include "core/killswitch.hpp"
#include "platform/sim/sim_platform.hpp"
#include "support/error_text.hpp"
#include "support/fake_clock.hpp"
#include "support/log_capture.hpp"
#include "support/test_config.hpp"

namespace zelto::core {
namespace {

using platform::InputEvent;
using platform::sim::CallName;
using platform::sim::make_monitor;
using platform::sim::SimPlatform;
using platform::sim::SimWindow;
using testing::error_text;
using testing::FakeClock;
using testing::LogCapture;
using testing::test_config;

// The names in plain string order, which is why f10 comes before f2. The unknown-key error lists
// them the same way, so the tests below append this text to the expected message.
const char* kAllKeys =
    "0, 1, 2, 3, 4, 5, 6, 7, 8, 9, a, alt, b, backspace, c, ctrl, d, delete, down, e, enter, esc, f, f1, f10, f11, "
    "f12, f2, f3, f4, f5, f6, f7, f8, f9, g, h, i, j, k, l, left, m, n, o, p, pgdn, pgup, q, r, right, s, shift, "
    "space, t, tab, u, up, v, w, x, y, z";

// ---------------------------------------------------------------- primitives

TEST(KeyTable, HoldsTheSixtyThreeNames) {
    const auto& t = key_table();
    EXPECT_EQ(t.size(), 63u);
    const std::pair<const char*, int> samples[] = {{"f", 70}, {"f1", 112},  {"f12", 123}, {"0", 48},      {"9", 57},
                                                   {"z", 90}, {"pgup", 33}, {"esc", 27},  {"delete", 46}, {"alt", 18}};
    for (const auto& [name, code] : samples) EXPECT_EQ(t.at(name), code) << name;
    // The table holds lower-case names alone; GameInput lowers a name before looking it up.
    EXPECT_FALSE(t.contains("A"));
    std::string names;
    for (const auto& [name, code] : t) names += (names.empty() ? "" : ", ") + name;
    EXPECT_EQ(names, kAllKeys);
}

TEST(KeyRecords, CarryScanCodeVirtualKeyAndTheExtendedFlag) {
    SimPlatform sim;
    struct Case {
        int vk;
        bool up;
        bool extended;
        int scan;
    };
    // Up arrow and delete share their scan codes 0x48 and 0x53 with keys on the numeric pad, and
    // the extended flag tells them apart. Letters, left alt and the main enter key go without it.
    const Case cases[] = {{38, false, true, 0x48},  {38, true, true, 0x48},  {65, true, false, 0x1E},
                          {18, false, false, 0x38}, {46, false, true, 0x53}, {13, false, false, 0x1C}};
    for (const auto& c : cases) {
        const InputEvent e = key_event(sim.input(), c.vk, c.up);
        EXPECT_EQ(e.type, InputEvent::Type::key);
        EXPECT_EQ(e.vk, c.vk);
        EXPECT_EQ(e.up, c.up);
        EXPECT_EQ(e.extended, c.extended) << c.vk;
        EXPECT_EQ(e.scan, c.scan);
    }
    const InputEvent m = mouse_event(false);
    EXPECT_EQ(m.type, InputEvent::Type::mouse);
    EXPECT_FALSE(m.up);
}

// The game input sends the extended flag where the key table marks it; of its
// keys that is page up and down, the arrows and delete, and nothing else.
TEST(KeyRecords, OnlyThePageKeysArrowsAndDeleteGoOutExtended) {
    SimPlatform sim;
    std::set<int> extended;
    for (const auto& [name, vk] : key_table())
        if (key_event(sim.input(), vk, false).extended) extended.insert(vk);
    EXPECT_EQ(extended, (std::set<int>{33, 34, 37, 38, 39, 40, 46}));
}

TEST(KeyRecords, AKeyWithoutAScanCodeIsAnError) {
    SimPlatform sim;
    // Zero stands for "no scan code in this layout". The record is refused when it is built, so
    // nothing half filled can reach a send.
    sim.set_scan_code(65, 0);
    EXPECT_EQ(error_text([&] { key_event(sim.input(), 65, false); }),
              "InputError: Tus kodu 65 icin klavye duzeninde tarama kodu yok; tus gonderilmedi.");
}

TEST(Send, AShortSendIsAnInputError) {
    SimPlatform sim;
    const InputEvent two[] = {mouse_event(false), mouse_event(true)};
    EXPECT_NO_THROW(send(sim.input(), two));
    // Makes the next send accept one event of the two and report error 5; both numbers must show
    // up in the message.
    sim.short_send(1, 5);
    EXPECT_EQ(error_text([&] { send(sim.input(), two); }),
              "InputError: SendInput 2 olaydan 1 tanesini gonderdi (hata 5). Bot yonetici mi?");
}

TEST(Cursor, UnreadableIsTheOrigin) {
    SimPlatform sim;
    sim.move_cursor({-5, 7});
    EXPECT_EQ(cursor(sim.input()), std::make_pair(-5, 7));
    // A failed read gives (0,0) instead of an exception.
    sim.fail("cursor", "gone");
    EXPECT_EQ(cursor(sim.input()), std::make_pair(0, 0));
}

TEST(Ease, IsASymmetricQuadraticInOut) {
    // The first half follows 2t², so 0.25 gives 0.125; the second half mirrors it, so 0.75 gives 1
    // - 0.125 = 0.875.
    const std::pair<double, double> points[] = {{0, 0}, {0.25, 0.125}, {0.5, 0.5}, {0.75, 0.875}, {1, 1}};
    for (const auto& [t, v] : points) EXPECT_DOUBLE_EQ(ease(t), v);
    for (double t = 0; t <= 1; t += 0.05) EXPECT_NEAR(ease(1 - t), 1 - ease(t), 1e-12);
}

TEST(PreciseSleep, ReturnsTheTimeThatPassed) {
    for (double s : {0.0031, 0.003, 0.07341}) {
        FakeClock clock;
        EXPECT_NEAR(precise_sleep(clock, s), s, 1e-9);
    }
    FakeClock clock;
    // Zero and negative waits return at once, without touching the clock.
    EXPECT_EQ(precise_sleep(clock, 0), 0.0);
    EXPECT_EQ(precise_sleep(clock, -1), 0.0);
    EXPECT_EQ(clock.sleeps(), 0);
}

TEST(PreciseSleep, BlocksOnlyForWaitsOverThreeMillisecondsAndStopsTwoShort) {
    // A fake clock moves only when slept on, so the spin shows as one more sleep
    // after the blocking one.
    FakeClock at_threshold;
    // Exactly 3 ms is not over the threshold, so there is no blocking sleep before the spin.
    precise_sleep(at_threshold, 0.003);
    EXPECT_EQ(at_threshold.sleeps(), 1);  // spun whole
    FakeClock above;
    const double start = above.now();
    precise_sleep(above, 0.0031);
    EXPECT_EQ(above.sleeps(), 2);  // 1.1 ms blocked, the last 2 ms spun
    EXPECT_NEAR(above.now() - start, 0.0031, 1e-12);
}

TEST(UserStop, TellsTheUsersInterruptionsFromFaults) {
    EXPECT_TRUE(user_stop(MouseMoved("m")));
    // For a lost front the flag given at construction decides, not the type: the same FocusLost is
    // the user's stop or a fault.
    EXPECT_TRUE(user_stop(FocusLost("f", true)));
    EXPECT_FALSE(user_stop(FocusLost("f", false)));
    EXPECT_FALSE(user_stop(InputError("i")));
    EXPECT_FALSE(user_stop(CaptureError("c")));
    EXPECT_FALSE(user_stop(std::runtime_error("r")));
}

TEST(OwnWindow, IsInFrontOnlyForThisProcess) {
    SimPlatform sim;
    FakeClock clock;
    // With no window in front at all the answer is no.
    EXPECT_FALSE(own_window_in_front(sim, clock));
    SimWindow panel;
    panel.pid = sim.process().process_id();
    const auto own = sim.add_window(panel);
    const auto other = sim.add_window(SimWindow{});
    sim.set_active(own);
    EXPECT_TRUE(own_window_in_front(sim, clock));
    sim.set_active(other);
    EXPECT_FALSE(own_window_in_front(sim, clock));
    sim.set_active(own);
    // A front that cannot be read counts as not ours; the error does not reach the caller.
    sim.fail("foreground", "no desktop");
    EXPECT_FALSE(own_window_in_front(sim, clock));
}

// While the front passes to another window the desktop may report none for a
// moment: the window that comes within the bound is the one judged.
TEST(OwnWindow, AnEmptyFrontIsReadAgainWithinItsBound) {
    struct Case {
        const char* name;
        double empty_s;  // how long no window is in front
        bool own;        // whose window comes then
        bool in_front;
    };
    const Case cases[] = {
        {"the panel after 9 ms", 0.009, true, true},
        {"the panel at the bound", EMPTY_FRONT_WAIT_S - 0.001, true, true},
        {"the panel too late", EMPTY_FRONT_WAIT_S + 0.01, true, false},
        {"another program after 9 ms", 0.009, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimPlatform sim;
        FakeClock clock;
        SimWindow panel;
        panel.pid = sim.process().process_id();
        const auto own = sim.add_window(panel);
        const auto other = sim.add_window(SimWindow{});
        // The window arrives by the fake clock, which moves on only while the code under test
        // waits between its reads. The bound is thus tested exactly, whatever the speed of the
        // machine.
        const double comes_at = clock.now() + c.empty_s;
        sim.on("foreground", [&] {
            if (clock.now() >= comes_at) sim.set_active(c.own ? own : other);
        });
        const double start = clock.now();
        EXPECT_EQ(own_window_in_front(sim, clock), c.in_front);
        // Never longer than the bound and one read.
        EXPECT_LE(clock.now() - start, EMPTY_FRONT_WAIT_S + EMPTY_FRONT_POLL_S + 1e-9);
    }
}

// ---------------------------------------------------------------- game input

class Game : public ::testing::Test {
protected:
    // The shared desktop: the game's client area is 1600x900 at (160,81) on a 1920x1080 monitor,
    // so an image point (x,y) lies at (x+160,y+81) on the screen. The game starts in front and the
    // awareness is set, because GameInput refuses to be built without it. A test that wants
    // trouble changes this state or hooks a simulator call.
    Game() : ks(sim, "f12", false, 0, 0.0, clock) {
        sim.add_monitor(make_monitor("\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, true));
        game = sim.add_game_window({160, 81, 1760, 981});
        sim.set_active(game);
        sim.facts().awareness = "per-monitor-v2";
        sim.move_cursor({700, 700});
    }
    // Built from the given settings with a fixed seed. The default settings have no key lists, so
    // all known keys may be pressed, unlike with configured().
    std::unique_ptr<GameInput> make(InputSettings s = {}) {
        return std::make_unique<GameInput>(sim, game, ks, s, clock, 7);
    }
    // Built through from_config from the test configuration, with its allowed and guarded lists in
    // force. Overrides replace single dotted settings.
    std::unique_ptr<GameInput> configured(std::initializer_list<std::pair<std::string, Json>> overrides = {}) {
        return GameInput::from_config(sim, test_config(overrides), game, ks, clock);
    }
    // The virtual keys pressed, in order, since the last clear_calls(). Releases are left out, and
    // an Alt tap that fetches the foreground shows up here as 18.
    std::vector<int> key_downs() const {
        std::vector<int> out;
        for (const auto& s : sim.sent())
            if (s.event.type == InputEvent::Type::key && !s.event.up) out.push_back(s.event.vk);
        return out;
    }
    // Counts presses and releases, so one complete click is 2.
    std::size_t mouse_events() const {
        std::size_t n = 0;
        for (const auto& s : sim.sent()) n += s.event.type == InputEvent::Type::mouse;
        return n;
    }
    // The simulator and the clock stand before the kill switch because members are built in the
    // order they are declared, and the switch is built from both.
    SimPlatform sim;
    FakeClock clock;
    KillSwitch ks;
    platform::WindowId game = 0;
    LogCapture log;
};

TEST_F(Game, ConstructionNeedsPerMonitorV2First) {
    sim.facts().awareness = "system";
    InputSettings s;
    // This range is wrong too. That the DPI error comes out shows the awareness is checked before
    // the settings.
    s.delay_s = {0.9, 0.7};
    EXPECT_EQ(error_text([&] { make(s); }),
              "InputError: DPI v2 acik degil; koordinatlar kayar. enable_dpi_awareness() en basta cagrilmali.");
}

TEST_F(Game, ConstructionChecksRangesAndKeyNames) {
    struct Case {
        const char* name;
        std::function<void(InputSettings&)> change;
        const char* error;
    };
    const Case cases[] = {
        {"delay",
         [](InputSettings& s) {
             s.delay_s = {0.9, 0.7};
         },
         "ConfigError: input.delay_min_s / _max_s hatali: 0.9 > 0.7?"},
        {"negative move",
         [](InputSettings& s) {
             // The lower bound is below the upper one here; being negative is enough for the same
             // error.
             s.move_s = {-1.0, 0.5};
         },
         "ConfigError: input.move_min_s / _max_s hatali: -1.0 > 0.5?"},
        {"hold",
         [](InputSettings& s) {
             s.hold_s = {1.0, 0.0};
         },
         "ConfigError: input.hold_min_s / _max_s hatali: 1.0 > 0.0?"},
        {"allowed",
         [](InputSettings& s) {
             // Names are checked without regard to case but reported as written, and the valid
             // "space" is not in the list of unknown ones.
             s.allowed_keys = std::vector<std::string>{"Home", "space", "f13"};
         },
         "ConfigError: input.allowed_keys icinde bilinmeyen tus: ['Home', 'f13']"},
        {"guarded", [](InputSettings& s) { s.guarded_keys = std::vector<std::string>{"escape"}; },
         "ConfigError: input.guarded_keys icinde bilinmeyen tus: ['escape']"},
        {"equal bounds",
         [](InputSettings& s) {
             // Equal bounds are valid and fix the value; many tests below use that to get an exact
             // time.
             s.delay_s = {0.0, 0.0};
         },
         "no error"},
    };
    for (const auto& c : cases) {
        InputSettings s;
        c.change(s);
        EXPECT_EQ(error_text([&] { make(s); }), c.error) << c.name;
    }
}

TEST_F(Game, KeysAreComparedInLowerCaseAndLoggedAsWritten) {
    InputSettings s;
    s.allowed_keys = std::vector<std::string>{"Space"};
    auto in = make(s);
    // The list says "Space" and the call "SPACE"; both are lowered before comparing, while the log
    // keeps the caller's spelling.
    in->press("SPACE", "zoom");
    EXPECT_EQ(key_downs(), (std::vector<int>{32}));
    const auto line = log.find("TUS 'SPACE' (");
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->message.ends_with(" ms) | neden: zoom")) << line->message;
}

TEST_F(Game, KeyResolutionErrorsComeBeforeAnyPause) {
    auto in = configured();
    struct Case {
        std::function<void()> act;
        std::string error;
    };
    // The cases also fix the order of the checks: for "home", which is neither known nor allowed,
    // the unknown name is reported, and with a reversed hold range the range is reported before
    // the name.
    const Case cases[] = {
        {[&] { in->press("esc", "r"); },
         "InputError: 'esc' izinli tus listesinde yok (input.allowed_keys); basilmadi."},
        {[&] { in->press("home", "r"); }, std::string("InputError: Bilinmeyen tus: 'home'. Gecerli: ") + kAllKeys},
        {[&] {
             in->press("home", "r", Range{0.2, 0.1});
         },
         "InputError: Basili tutma araligi hatali: 0.2 > 0.1?"},
        {[&] { in->press_guarded("space", "r", [] { return true; }); },
         "InputError: 'space' korumali tus listesinde yok (input.guarded_keys); basilmadi."},
        {[&] { in->hold("f1", 1.0, "r"); },
         "InputError: 'f1' izinli tus listesinde yok (input.allowed_keys); basilmadi."},
    };
    const double start = clock.now();
    for (const auto& c : cases) EXPECT_EQ(error_text(c.act), c.error);
    // The clock has not moved, so a wrong key fails before the random delay is spent.
    EXPECT_EQ(clock.now(), start);
    EXPECT_TRUE(sim.sent().empty());
}

TEST_F(Game, AnEmptyAllowedListAllowsNothingButNoListAllowsAll) {
    // An empty list and a missing list are opposites: the first forbids each key, the second, used
    // by make(), allows them all.
    auto none = configured({{"input.allowed_keys", Json::array()}});
    EXPECT_EQ(error_text([&] { none->press("space", "r"); }),
              "InputError: 'space' izinli tus listesinde yok (input.allowed_keys); basilmadi.");
    auto all = make();
    all->press("f7", "r");
    all->press("esc", "r");
    EXPECT_EQ(key_downs(), (std::vector<int>{118, 27}));
}

TEST_F(Game, AGuardedKeyIsSentWithoutBeingAllowed) {
    auto in = configured();
    // "esc" is not on the allowed list, as the test of resolution errors shows; the guarded list
    // and the caller's condition take its place.
    EXPECT_TRUE(in->press_guarded("esc", "popup", [] { return true; }));
    EXPECT_EQ(key_downs(), (std::vector<int>{27}));
    EXPECT_TRUE(log.contains("TUS 'esc' (korumali) | neden: popup"));
    sim.clear_calls();
    // The condition is answered false, so the call reports false and sends nothing. That is a
    // normal outcome and not an error.
    EXPECT_FALSE(in->press_guarded("ESC", "popup", [] { return false; }));
    EXPECT_TRUE(sim.sent().empty());
    EXPECT_TRUE(log.contains("TUS 'ESC' basilmadi: artik gerek yok | neden: popup"));
}

TEST_F(Game, APressIsLoggedWithItsMeasuredHold) {
    auto in = configured();
    // Equal ends fix the hold at 73.41 ms, which is logged as 73.4.
    in->press("pgup", "zoom", Range{0.07341, 0.07341});
    EXPECT_EQ(log.messages_of("input"), (std::vector<std::string>{"TUS 'pgup' (73.4 ms) | neden: zoom"}));
    const auto sent = sim.sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(sent[0].event.extended);
    EXPECT_EQ(sent[0].event.scan, 0x49);
    EXPECT_TRUE(sent[1].event.up);
    EXPECT_TRUE(sim.held_keys().empty());
}

TEST_F(Game, ClickRoundsHalvesToEvenAndMapsToTheScreen) {
    auto in = configured();
    // Halves go to the even neighbour: 812.5 becomes 812, while 813.5 becomes 814. The last
    // argument turns the jitter off, so the result is exact.
    EXPECT_EQ(in->click(812.5, 400.0, "gem", false), std::make_pair(812, 400));
    EXPECT_EQ(in->click(813.5, 400.0, "gem", false), std::make_pair(814, 400));
    // The screen point is the image point plus the client origin: 812 + 160 = 972 and 400 + 81 =
    // 481.
    EXPECT_EQ(log.messages_of("input").front(), "TIK (812,400) -> ekran (972,481) | neden: gem");
    const auto sent = sim.sent();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].cursor, (Point{972, 481}));
    EXPECT_EQ(sent[0].target, game);
    EXPECT_FALSE(sent[0].event.up);
    EXPECT_TRUE(sent[1].event.up);
    EXPECT_TRUE(sim.held_buttons().empty());
    // The path eases from where the cursor stood to the target.
    const auto path = sim.cursor_path();
    EXPECT_EQ(path.back(), (Point{974, 481}));
    EXPECT_GE(path.size(), 16u);
}

TEST_F(Game, ClickPointsAreHeldInsideTheReferenceFrame) {
    auto in = configured();
    // Points outside are pulled to the nearest edge pixel, here column 0 and row 899 of 1600x900.
    EXPECT_EQ(in->click(-20, 5000, "edge", false), std::make_pair(0, 899));
    // The frame includes borders of 8 pixels left, right and below and 31 above, so 1296x759
    // leaves a client area of 1280x720 at the same origin (160,81).
    sim.update_window(game, [](SimWindow& w) { w.frame = {152, 50, 152 + 1296, 50 + 759}; });
    in->view_scale = 1.25;
    // With a view scale of 1.25 the reference frame is still 1600x900, so x is held at 1599. On
    // the screen that is 1599 / 1.25 = 1279.2, thus pixel 1279, and y is 10 / 1.25 = 8.
    EXPECT_EQ(in->click(5000, 10, "edge", false), std::make_pair(1599, 10));
    EXPECT_EQ(sim.cursor_path().back(), (Point{160 + 1279, 81 + 8}));
}

TEST_F(Game, JitterStaysWithinItsSpread) {
    auto in = configured();
    for (int i = 0; i < 30; ++i) {
        const auto [ix, iy] = in->click(800, 450, "j");
        EXPECT_LE(std::abs(ix - 800), 3);
        EXPECT_LE(std::abs(iy - 450), 3);
    }
}

TEST_F(Game, AConfiguredSeedRepeatsTheJitterAndTheWaits) {
    // A night on the simulated game repeats line for line only so.
    const auto run = [&](std::optional<std::uint64_t> seed) {
        // A new input for each run, so its random stream starts from the seed again.
        auto in = GameInput::from_config(sim, test_config(), game, ks, clock, seed);
        const double t0 = clock.now();
        std::vector<std::pair<int, int>> clicks;
        for (int i = 0; i < 10; ++i) clicks.push_back(in->click(800, 450, "j"));
        // The elapsed time is compared along with the points, so the delays, moves and holds have
        // to repeat as well.
        return std::pair(clicks, clock.now() - t0);
    };
    const auto first = run(11);
    EXPECT_EQ(run(11), first);
    EXPECT_NE(run(12), first);
}

TEST_F(Game, ACoveredTargetIsNotClickedAndTheCursorStays) {
    SimWindow cover;
    // Spans the screen point (972,481) that the click below aims at.
    cover.frame = {900, 400, 1100, 600};
    sim.add_window(cover);
    // The game keeps the front, so nothing but the window lying over the point can stop the click.
    sim.set_active(game);
    auto in = configured();
    EXPECT_EQ(error_text([&] { in->click(812, 400, "gem", false); }),
              "InputError: (972,481) noktasinda oyun gorunmuyor (ustunde baska pencere?); tiklanmadi.");
    // The point is checked before the path begins: the user's pointer is not moved for a click
    // that cannot happen.
    EXPECT_TRUE(sim.cursor_path().empty());
    EXPECT_TRUE(sim.sent().empty());
}

TEST_F(Game, AWindowOpeningOverThePointDuringThePathStopsTheClick) {
    auto in = configured();
    sim.on("set_cursor", [&] {
        // The popup comes after the third step, when the check made before the path has already
        // passed. The same error therefore proves a second check at the end of the path.
        if (sim.cursor_path().size() == 3) {
            SimWindow popup;
            popup.frame = {900, 400, 1100, 600};
            sim.add_window(popup);
        }
    });
    EXPECT_EQ(error_text([&] { in->click(812, 400, "gem", false); }),
              "InputError: (972,481) noktasinda oyun gorunmuyor (ustunde baska pencere?); tiklanmadi.");
    EXPECT_EQ(mouse_events(), 0u);
}

TEST_F(Game, AMovedCursorIsTheUsers) {
    auto in = configured();
    // Pushes the pointer one pixel aside after each step. One pixel is enough: 973 instead of 972
    // ends the click as the user's.
    sim.on("set_cursor", [&] { sim.move_cursor({sim.cursor_position().x + 1, sim.cursor_position().y}); });
    try {
        in->click(812, 400, "gem", false);
        FAIL();
    } catch (const MouseMoved& e) {
        EXPECT_STREQ(e.what(), "Fare hedefte degil ((973, 481) != (972, 481)); biri fareyi oynatti mi? Tiklanmadi.");
        EXPECT_TRUE(user_stop(e));
    }
    EXPECT_EQ(mouse_events(), 0u);
}

TEST_F(Game, LosingTheFrontDuringThePathIsFocusLost) {
    SimWindow panel;
    panel.pid = sim.process().process_id();
    panel.frame = {0, 0, 10, 10};
    const auto own = sim.add_window(panel);
    const auto other = sim.add_window(SimWindow{});
    for (const auto front : {own, other}) {
        sim.set_active(game);
        // The hook of the last round refers to that round's `front`, so it has to go before this
        // round begins.
        sim.clear_hooks();
        auto in = configured();
        sim.on("set_cursor", [&] { sim.set_active(front); });
        try {
            in->click(812, 400, "gem", false);
            FAIL();
        } catch (const FocusLost& e) {
            EXPECT_STREQ(e.what(), "Hareket sirasinda oyun arkaya dustu; tiklanmadi.");
            // The front lost to a window of this process counts as the user's doing; lost to any
            // other window it does not.
            EXPECT_EQ(e.by_user(), front == own);
        }
    }
    EXPECT_EQ(mouse_events(), 0u);
}

// When the game has closed, whatever came to the front (the program's own
// panel, as a window manager does it) is no sign of the user's hand.
TEST_F(Game, AGameThatClosedMidActionIsTheGameLostNotTheUser) {
    SimWindow panel;
    panel.pid = sim.process().process_id();
    panel.frame = {0, 0, 10, 10};
    const auto own = sim.add_window(panel);
    auto in = configured();
    struct Case {
        const char* name;
        CallName when;  // the game closes after the first call of this name
        std::function<void()> action;
    };
    const Case cases[] = {
        {"hold", "send", [&] { in->hold("up", 1.0, "nav"); }},
        {"click", "set_cursor", [&] { in->click(812, 400, "gem", false); }},
        {"typing", "send",
         [&] {
             in->type_digits("123", "x", {0.01, 0.02});
         }},
        {"front", "foreground", [&] { in->press("space", "view"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.clear_hooks();
        // The last case closed its window, so each round adds a new one and builds an input for
        // it. The actions capture both by reference and so use the new ones.
        game = sim.add_game_window({160, 81, 1760, 981});
        sim.set_active(game);
        in = configured();
        bool closed = false;
        sim.on(c.when, [&] {
            // The hooked call is made again after the game has closed; the flag keeps the window
            // from being removed twice.
            if (closed) return;
            closed = true;
            sim.remove_window(game);
            sim.set_active(own);
        });
        // The panel is in front, which alone would read as a stop by the user. The missing game
        // window has to win over that, or a closed game would be taken for a pause.
        EXPECT_EQ(error_text(c.action), "WindowError: " + window_gone_text(game));
        EXPECT_TRUE(sim.held_keys().empty());
        EXPECT_TRUE(sim.held_buttons().empty());
    }
}

TEST_F(Game, AWindowResizedDuringTheClickIsNotClicked) {
    auto in = configured();
    sim.on("set_cursor", [&] {
        if (sim.cursor_path().size() == 3)
            sim.update_window(game, [](SimWindow& w) {
                // The client area shrinks to 1200x700 and the target (972,481) still lies inside
                // it. The click is refused because the area changed, not because the point fell
                // out.
                w.frame.right -= 400;
                w.frame.bottom -= 200;
            });
    });
    EXPECT_EQ(error_text([&] { in->click(812, 400, "gem", false); }),
              "InputError: Oyun penceresi tiklama sirasinda degisti (ic alan 1600x900 @ (160,81) -> 1200x700 @ "
              "(160,81)); tiklanmadi.");
    EXPECT_EQ(mouse_events(), 0u);
}

TEST_F(Game, ThroughThePlacedWindowAResizedWindowIsPutBackBeforeTheClick) {
    auto in = configured();
    const Monitor monitor{"\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true, 1.0};
    const Layout normal = layouts(test_config()).first;
    // With a PlacedWindow to keep, a changed size is repaired instead of refused: this object
    // knows the client area the game was placed with.
    in->keep_window(std::make_shared<PlacedWindow>(
        sim, clock, GameWindow{game, monitor, get_client_rect(sim, game), normal}, Placement{0, 0, 0.0, 3}));
    sim.update_window(game, [](SimWindow& w) {
        w.frame.right -= 400;
        w.frame.bottom -= 200;
    });
    EXPECT_EQ(in->click(812, 400, "gem", false), std::make_pair(812, 400));
    // A Rect holds left, top, width and height, while the window frames above hold left, top,
    // right and bottom.
    EXPECT_EQ(get_client_rect(sim, game), (Rect{160, 81, 1600, 900}));
    EXPECT_EQ(sim.cursor_position(), (zelto::Point{972, 481}));
    EXPECT_EQ(mouse_events(), 2u);
}

TEST_F(Game, AnEmptyClientAreaFailsBeforeAnyPause) {
    auto in = configured();
    // The borders take all 16 pixels, so the client area is 0 wide. Its last column would be -1,
    // which is the x named in the error.
    sim.update_window(game, [](SimWindow& w) { w.frame.right = w.frame.left + 16; });
    const double start = clock.now();
    EXPECT_EQ(error_text([&] { in->click(10, 10, "r", false); }),
              "CoordError: Goruntu noktasi (-1,10) ic alanin (0x900) disinda.");
    EXPECT_EQ(clock.now(), start);
}

TEST_F(Game, AStopDuringThePathSendsNoButton) {
    auto in = configured();
    sim.on("set_cursor", [&] { ks.request_stop("F12 basildi"); });
    EXPECT_EQ(error_text([&] { in->click(812, 400, "gem", false); }), "KillSwitchTriggered: F12 basildi");
    // One step was made before the stop was seen, so the kill switch is looked at between the
    // steps of the path and not just at its end.
    EXPECT_EQ(sim.cursor_path().size(), 1u);
    EXPECT_EQ(mouse_events(), 0u);
}

TEST_F(Game, TypingSendsClearingKeysThenDigits) {
    auto in = configured();
    const double start = clock.now();
    // Clears with 5 deletes and then 5 backspaces, which empties the field on both sides of the
    // caret, before the digits go out. Gaps are fixed at 0.1 s and the pause before typing at
    // zero, so the time can be bounded below.
    in->type_digits("607", "teleport", {0.1, 0.1}, Range{0.0, 0.0}, 5);
    std::vector<int> expected(5, 46);
    expected.insert(expected.end(), 5, 8);
    // The virtual key of a digit is its character code, so the characters can stand for the keys.
    expected.insert(expected.end(), {'6', '0', '7'});
    EXPECT_EQ(key_downs(), expected);
    EXPECT_TRUE(sim.held_keys().empty());
    // 12 gaps of 0.1 s and 13 holds between 0.04 and 0.12 s.
    const double took = clock.now() - start;
    EXPECT_GE(took, 1.2 + 13 * 0.04 - 1e-9);
    EXPECT_LE(took, 1.2 + 13 * 0.12 + 1e-9);
    EXPECT_EQ(log.messages_of("input").back(), "YAZ '607' (once 5 sil) | neden: teleport");
    in->type_digits("607", "teleport", {0.1, 0.1});
    EXPECT_EQ(log.messages_of("input").back(), "YAZ '607' | neden: teleport");
    // Without a clearing count just the three digits are added: 13 + 3 = 16.
    EXPECT_EQ(key_downs().size(), 16u);
}

TEST_F(Game, OnlyDigitsAreTyped) {
    auto in = configured();
    EXPECT_EQ(error_text([&] { in->type_digits("", "r", {0, 0}); }), "InputError: Sadece rakam yazilabilir: ''");
    EXPECT_EQ(error_text([&] { in->type_digits("12a", "r", {0, 0}); }), "InputError: Sadece rakam yazilabilir: '12a'");
    // A digit of another script passes the digit test and has no key.
    EXPECT_EQ(error_text([&] {
                  in->type_digits("1\u0663", "r", {0, 0});
              }),
              std::string("InputError: Bilinmeyen tus: '\u0663'. Gecerli: ") + kAllKeys);
    // "delete" has to be allowed even though this call asks for no clearing.
    auto no_delete = configured({{"input.allowed_keys", {"1", "2", "backspace"}}});
    EXPECT_EQ(error_text([&] {
                  no_delete->type_digits("12", "r", {0, 0});
              }),
              "InputError: 'delete' izinli tus listesinde yok (input.allowed_keys); basilmadi.");
    // The whole text is resolved before the first key goes out: even the valid "1" in front of the
    // foreign digit was not sent.
    EXPECT_TRUE(sim.sent().empty());
}

TEST_F(Game, LosingTheFrontWhileTypingStopsAndReleases) {
    auto in = configured();
    sim.on("send", [&] {
        // The fourth event is the release of "2". The front is gone before the third digit, so "3"
        // is never pressed and what was typed stays unfinished.
        if (sim.sent().size() == 4) sim.set_active(0);
    });
    EXPECT_EQ(error_text([&] {
                  in->type_digits("1234", "r", {0.01, 0.01});
              }),
              "FocusLost: Yazarken oyun arkaya dustu; yazma yarida kesildi.");
    EXPECT_EQ(key_downs(), (std::vector<int>{'1', '2'}));
    EXPECT_TRUE(sim.held_keys().empty());
}

TEST_F(Game, HoldTicksUntilTheTimeAndPollsOnTheWay) {
    auto in = configured();
    std::vector<double> polls;
    double down_at = 0;
    sim.on("send", [&] {
        // The first event is the key going down. Polls are timed from there because the random
        // delay before it varies.
        if (sim.sent().size() == 1) down_at = clock.now();
    });
    in->hold("up", 0.35, "nav", [&] { polls.push_back(clock.now() - down_at); });
    // About every 0.1 s of the 0.35 s, never at key down.
    EXPECT_GE(polls.size(), 2u);
    EXPECT_LE(polls.size(), 3u);
    for (double p : polls) EXPECT_GT(p, 0.09);
    EXPECT_TRUE(sim.held_keys().empty());
    // The log gives the time measured and not the 0.35 s asked for; the hold ends at the first
    // tick past its time.
    EXPECT_EQ(log.messages_of("input").back(), "BASILI TUT 'up' 0.36 sn | neden: nav");

    // A hold of zero is still a press and a release.
    in->hold("up", 0, "nav");
    EXPECT_EQ(log.messages_of("input").back(), "BASILI TUT 'up' 0.00 sn | neden: nav");
    EXPECT_EQ(key_downs().size(), 2u);
}

TEST_F(Game, HoldReleasesTheKeyOnEveryWayOut) {
    auto in = configured();
    struct Case {
        const char* name;
        std::function<void()> during;  // run at the first tick
        std::function<void()> on_poll;
        std::string error;
    };
    const Case cases[] = {
        {"focus", [&] { sim.set_active(0); }, {}, "FocusLost: Tus basiliyken oyun arkaya dustu; birakildi."},
        {"on_poll", [] {}, [] { throw NavigationError("poll failed"); }, "NavigationError: poll failed"},
        // Last: a trip is for good.
        {"stop",
         [&] { ks.request_stop("fare sol ust kosede (0,0)"); },
         {},
         "KillSwitchTriggered: fare sol ust kosede (0,0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.clear_hooks();
        // The hook below knows the key-down by its being the first event, so the events of the
        // last case have to go.
        sim.clear_calls();
        log.clear();
        sim.on("send", [&] {
            if (sim.sent().size() == 1) c.during();
        });
        EXPECT_EQ(error_text([&] { in->hold("right", 1.0, "nav", c.on_poll, 0.05); }), c.error);
        EXPECT_TRUE(sim.held_keys().empty());
        // One press and one release: the way out releases the key once, and an aborted hold writes
        // no line of success.
        EXPECT_EQ(sim.sent().size(), 2u);
        EXPECT_FALSE(log.contains("BASILI TUT"));
        // Otherwise the next hold would have to fetch the foreground with an Alt tap first, and
        // the first event would no longer be its own key.
        if (std::string(c.name) == "focus") sim.set_active(game);
    }
}

// The user's panel took the focus while the key was down (or the stop came
// from it): the injected release goes to the panel, so the game's window is
// given the release itself, on every way out of the hold.
TEST_F(Game, AHeldKeyGoesUpInTheGameWindowWhicheverWindowHasTheFocus) {
    SimWindow panel_window;
    panel_window.pid = sim.facts().pid;
    const auto panel = sim.add_window(panel_window);
    sim.set_active(game);
    auto& input = static_cast<platform::sim::SimInput&>(sim.input());
    // The release expected on both paths, injected and handed to the window: the right arrow with
    // its scan code and extended flag.
    const InputEvent right_up = key_event(input, 39, true);
    struct Case {
        const char* name;
        // Run at the first poll of the hold, once the panel has the focus.
        std::function<void(KillSwitch&)> way_out;
        std::string error;
    };
    // In the normal end the clock jumps 5 s past the 1 s hold, so the hold is over before the lost
    // front is noticed and there is no error.
    const Case cases[] = {
        {"normal end", [&](KillSwitch&) { clock.advance(5.0); }, "no error"},
        {"focus lost", [](KillSwitch&) {}, "FocusLost: Tus basiliyken oyun arkaya dustu; birakildi."},
        {"on_poll error", [](KillSwitch&) { throw NavigationError("poll failed"); }, "NavigationError: poll failed"},
        {"stop key", [&](KillSwitch&) { sim.press_key("f12"); }, "KillSwitchTriggered: F12 basildi"},
        {"corner",
         [&](KillSwitch& stop) {
             sim.move_cursor({0, 3});
             stop.corner_step();
         },
         "KillSwitchTriggered: fare sol ust kosede (0,3)"},
        {"pause", [](KillSwitch& stop) { std::thread([&] { stop.request_stop("panelden duraklatildi"); }).join(); },
         "KillSwitchTriggered: panelden duraklatildi"},
        {"close", [](KillSwitch& stop) { std::thread([&] { stop.request_stop("panelden kapatildi"); }).join(); },
         "KillSwitchTriggered: panelden kapatildi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A switch for each case, because a trip cannot be undone and would end the cases after
        // it.
        KillSwitch stop(sim, "f12", false, 5, 0.0, clock);
        stop.start();
        GameInput in(sim, game, stop, InputSettings{}, clock, 7);
        sim.set_active(game);
        sim.move_cursor({700, 700});
        sim.clear_calls();
        input.clear_delivered();
        bool first = true;
        EXPECT_EQ(error_text([&] {
                      in.hold("right", 1.0, "nav", [&] {
                          if (!first) return;
                          first = false;
                          // The panel takes the front before the way out runs, so in each case the
                          // injected release goes to the wrong window.
                          sim.set_active(panel);
                          c.way_out(stop);
                      });
                  }),
                  c.error);
        stop.stop();
        EXPECT_TRUE(sim.held_keys().empty()) << "the system's own key state came up";
        // The injected release is sent as well. It clears the system's key state, while the one
        // handed over clears the game's; either alone would leave a key down somewhere.
        EXPECT_EQ(sim.sent().back().event, right_up);
        const auto delivered = input.delivered();
        // Exactly one event is handed to the game, so it does not see the key go up twice.
        ASSERT_EQ(delivered.size(), 1u);
        EXPECT_EQ(delivered[0].window, game);
        EXPECT_EQ(delivered[0].event, right_up);
        EXPECT_EQ(delivered[0].foreground, panel);
    }

    // With the game in front the injected release reaches it: nothing more is sent.
    sim.set_active(game);
    input.clear_delivered();
    configured()->hold("right", 0.2, "nav");
    EXPECT_TRUE(input.delivered().empty());
}

// A click's button and a pressed key whose release comes after another window
// took the focus go up in the game too (the click then ends there).
TEST_F(Game, AButtonOrKeyDownWhenTheFocusLeavesGoesUpInTheGameWindow) {
    const auto other = sim.add_window(SimWindow{});
    sim.set_active(game);
    auto in = configured();
    auto& input = static_cast<platform::sim::SimInput&>(sim.input());
    sim.on("send", [&] {
        const auto sent = sim.sent();
        // Takes the front away right after a press, so the matching release finds another window
        // there.
        if (!sent.empty() && !sent.back().event.up) sim.set_active(other);
    });
    EXPECT_EQ(error_text([&] { in->click(800, 400, "r", false); }),
              "FocusLost: Tiklarken oyun arkaya dustu; fare tusu birakildi.");
    ASSERT_EQ(input.delivered().size(), 1u);
    EXPECT_EQ(input.delivered()[0].window, game);
    EXPECT_EQ(input.delivered()[0].event, mouse_event(true));
    EXPECT_TRUE(sim.held_buttons().empty());

    sim.set_active(game);
    input.clear_delivered();
    // Unlike the click, a short key press ends without an error when the front is lost; just its
    // release is delivered to the game.
    in->press("space", "r");
    ASSERT_EQ(input.delivered().size(), 1u);
    EXPECT_EQ(input.delivered()[0].event, key_event(input, 32, true));
    EXPECT_TRUE(sim.held_keys().empty());
}

// The user's hand takes the pointer, or the front goes elsewhere, while the
// click's button is down: the button comes up within one watch step, the
// click ends as a stop (the user's when the hand or the panel did it), and
// nothing is pressed again.
class ButtonHoldSharedWithTheUser : public Game {
protected:
    // Adds a window of this process and one of another program, both clear of the click target
    // (972,481), so they can take the front without covering it. The hold is fixed at 0.1 s, and
    // the hook notes when the button goes down and up.
    ButtonHoldSharedWithTheUser() {
        SimWindow own;
        own.pid = sim.process().process_id();
        own.frame = {0, 0, 150, 60};
        panel = sim.add_window(own);
        SimWindow notes;
        notes.frame = {1700, 0, 1900, 60};
        other = sim.add_window(notes);
        sim.set_active(game);
        settings.hold_s = {0.1, 0.1};
        sim.on("send", [this] {
            const auto sent = sim.sent();
            if (sent.empty() || sent.back().event.type != InputEvent::Type::mouse) return;
            (sent.back().event.up ? released_at : pressed_at) = clock.now();
        });
    }
    // Does `act` at the first look at the pointer or the front from `after`
    // seconds past the press on: the desktop changes between two reads.
    void after_press(double after, std::function<void()> act) {
        // Shared because the hook is copied into two calls, the pointer read and the front read.
        // Whichever comes first runs `act`, and the flag stops the other.
        auto done = std::make_shared<bool>(false);
        const auto at = [this, after, done, act] {
            if (*done || !pressed_at || clock.now() < *pressed_at + after) return;
            *done = true;
            act();
        };
        sim.on("cursor", at);
        sim.on("foreground", at);
    }
    // Counts button-downs alone, so a second press would show even if each was released.
    std::size_t presses() const {
        std::size_t n = 0;
        for (const auto& s : sim.sent()) n += s.event.type == InputEvent::Type::mouse && !s.event.up;
        return n;
    }

    InputSettings settings;
    platform::WindowId panel = 0;
    platform::WindowId other = 0;
    // Empty until the button has gone down, which is how after_press() knows that no press has
    // happened yet.
    std::optional<double> pressed_at;
    std::optional<double> released_at;
};

TEST_F(ButtonHoldSharedWithTheUser, TheButtonComesUpWithinOneStepAndNothingIsPressedAgain) {
    // Not on a step's edge, so the step shows.
    constexpr double kMoment = 0.033;
    struct Case {
        const char* name;
        std::function<void()> act;
        std::string error;
        bool by_user;
    };
    const Case cases[] = {
        {"the pointer moved",
         [this] {
             sim.move_cursor({60, 30});
         },
         "MouseMoved: Tiklarken fare hedeften kaydi ((60, 30) != (972, 481)); fare tusu birakildi.", true},
        {"the panel took the front", [this] { sim.set_active(panel); },
         "FocusLost: Tiklarken oyun arkaya dustu; fare tusu birakildi.", true},
        // The window manager clears its active window for a few ms on the way.
        {"no window, then the panel",
         [this] {
             // The front is empty first and the panel follows 9 ms later. The verdict must wait
             // for the window that comes, or the user's own panel would pass for a fault.
             sim.set_active(0);
             after_press(kMoment + 0.009, [this] { sim.set_active(panel); });
         },
         "FocusLost: Tiklarken oyun arkaya dustu; fare tusu birakildi.", true},
        {"another program took the front", [this] { sim.set_active(other); },
         "FocusLost: Tiklarken oyun arkaya dustu; fare tusu birakildi.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.set_active(game);
        sim.move_cursor({700, 700});
        sim.clear_calls();
        log.clear();
        // A time left from the last case would let the hook act before this case has pressed at
        // all.
        pressed_at.reset();
        released_at.reset();
        auto in = make(settings);
        after_press(kMoment, c.act);
        bool by_user = false;
        EXPECT_EQ(error_text([&] {
                      // Reads the verdict from the exception and throws it on, so that its text is
                      // still checked outside.
                      try {
                          in->click(812, 400, "gem", false);
                      } catch (const InputError& e) {
                          by_user = user_stop(e);
                          throw;
                      }
                  }),
                  c.error);
        EXPECT_EQ(by_user, c.by_user);
        ASSERT_TRUE(pressed_at && released_at);
        // The front and pointer are looked at once per watch step, so the release may lag the
        // disturbance by one step at most.
        EXPECT_LE(*released_at - (*pressed_at + kMoment), GameInput::BUTTON_WATCH_STEP_S + 1e-9);
        EXPECT_EQ(presses(), 1u);
        // One press and one release. The interrupted click also leaves no line in the log, since
        // that line stands for a finished click.
        EXPECT_EQ(mouse_events(), 2u);
        EXPECT_TRUE(sim.held_buttons().empty());
        EXPECT_FALSE(log.contains("TIK ("));
    }
}

// The hand takes the pointer after the bot found it on the aim but while it
// still looks at the window under it: no button goes down off the aim.
TEST_F(ButtonHoldSharedWithTheUser, APointerTakenJustBeforeThePressIsNotPressed) {
    sim.move_cursor({700, 700});
    bool moved = false;
    sim.on("window_at", [this, &moved] {
        // Waits until the pointer stands on the target, so the check made before the path passes
        // and the hand comes in during the last look.
        if (moved || sim.cursor_position() != Point{972, 481}) return;
        moved = true;
        sim.move_cursor({900, 300});
    });
    auto in = make(settings);
    EXPECT_EQ(error_text([&] { in->click(812, 400, "gem", false); }),
              "MouseMoved: Fare hedefte degil ((900, 300) != (972, 481)); biri fareyi oynatti mi? Tiklanmadi.");
    // Makes sure the hook ran; without it the test could pass for another reason.
    EXPECT_TRUE(moved);
    EXPECT_EQ(mouse_events(), 0u);
}

// Undisturbed, the watched hold is the hold drawn, and the click is as before.
TEST_F(ButtonHoldSharedWithTheUser, AnUndisturbedHoldLastsItsTime) {
    auto in = make(settings);
    EXPECT_EQ(in->click(812, 400, "gem", false), std::make_pair(812, 400));
    ASSERT_TRUE(pressed_at && released_at);
    // The watch steps have to add up to the hold drawn, with no step too many at the end.
    EXPECT_NEAR(*released_at - *pressed_at, 0.1, 1e-9);
    EXPECT_EQ(mouse_events(), 2u);
    EXPECT_TRUE(log.contains("TIK (812,400) -> ekran (972,481) | neden: gem"));
}

TEST_F(Game, AKeyWhoseReleaseFailsIsReleasedAnyway) {
    auto in = configured();
    bool once = false;
    sim.on("send", [&] {
        // Once the key is down the next send, its release, accepts nothing. The flag lets the
        // attempt after it through, and that one frees the key.
        if (sim.sent().size() == 1 && !once) sim.short_send(0, 87), once = true;
    });
    EXPECT_EQ(error_text([&] { in->press("space", "r"); }),
              "InputError: SendInput 1 olaydan 0 tanesini gonderdi (hata 87). Bot yonetici mi?");
    EXPECT_TRUE(sim.held_keys().empty());

    sim.clear_hooks();
    once = false;
    sim.on("send", [&] {
        // Counts mouse events because the key events of the first half are still in the list.
        if (mouse_events() == 1 && !once) sim.short_send(0, 87), once = true;
    });
    EXPECT_EQ(error_text([&] { in->click(800, 400, "r", false); }),
              "InputError: SendInput 1 olaydan 0 tanesini gonderdi (hata 87). Bot yonetici mi?");
    EXPECT_TRUE(sim.held_buttons().empty());
}

TEST_F(Game, ForegroundIsTakenWithAnAltTapWhenNeeded) {
    auto in = configured();
    // With the game in front already, the call leaves no trace: no tap and no log line.
    in->ensure_foreground();
    EXPECT_TRUE(sim.sent().empty());
    EXPECT_TRUE(log.messages().empty());

    sim.set_active(0);
    in->ensure_foreground();
    EXPECT_EQ(sim.windows().foreground(), game);
    EXPECT_EQ(log.messages_of("input"), (std::vector<std::string>{"Oyun onde degil, one getiriliyor"}));
    ASSERT_EQ(sim.sent().size(), 2u);
    EXPECT_EQ(sim.count("send"), 1u);  // press and release in one call
    EXPECT_EQ(sim.sent()[0].event.vk, 18);
    EXPECT_TRUE(sim.sent()[1].event.up);

    sim.set_active(0);
    sim.refuse_foreground(true);
    const double start = clock.now();
    EXPECT_EQ(error_text([&] { in->press("space", "r"); }),
              "InputError: Oyun one getirilemedi; tus/tiklama baska pencereye gidebilirdi, islem yapilmadi.");
    // The wait for the front gives up after 1.5 s; the tolerance covers the last poll going past
    // it.
    EXPECT_NEAR(clock.now() - start, 1.5, 0.051);
    // Both are Alt, one from each time the front was fetched. The space was never pressed, as it
    // could have gone to another window.
    EXPECT_EQ(key_downs(), (std::vector<int>{18, 18}));
}

TEST_F(Game, TheForegroundWaitEndsOnAStop) {
    auto in = configured();
    sim.set_active(0);
    sim.refuse_foreground(true);
    // The stop arrives while the front is being waited for and ends the wait, instead of its
    // running out with an error about the foreground.
    sim.on("foreground", [&] { ks.request_stop("panelden duraklatildi"); });
    EXPECT_EQ(error_text([&] { in->ensure_foreground(); }), "KillSwitchTriggered: panelden duraklatildi");
}

TEST_F(Game, FromConfigTakesTheInputSection) {
    // A number written as text, "0.5", is accepted. Equal bounds make the delay exact, and with a
    // hold of zero below it is all the time that passes.
    auto in = configured({{"input.click_jitter_px", 0}, {"input.delay_min_s", 0.5}, {"input.delay_max_s", "0.5"}});
    EXPECT_DOUBLE_EQ(in->view_scale, 1.0);
    const double start = clock.now();
    in->press("space", "r", Range{0.0, 0.0});
    EXPECT_NEAR(clock.now() - start, 0.5, 1e-9);
    EXPECT_THROW(configured({{"input.delay_min_s", 0.9}, {"input.delay_max_s", 0.7}}), ConfigError);
    // A plain string where a list belongs is an error of the value's type, not of its range, and
    // is not read as a list of one.
    EXPECT_THROW(configured({{"input.allowed_keys", "space"}}), InvalidValueError);
}

}  // namespace
}  // namespace zelto::core
