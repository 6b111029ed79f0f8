// Window records, the display choice and placing the game window, on the
// simulated desktop.
#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "core/game_window.hpp"
#include "core/i18n.hpp"
#include "platform/sim/sim_platform.hpp"
#include "support/error_text.hpp"
#include "support/fake_clock.hpp"
#include "support/log_capture.hpp"
#include "support/test_config.hpp"

namespace zelto::core {
namespace {

using platform::sim::make_monitor;
using platform::sim::SimPlatform;
using platform::sim::SimWindow;
using testing::error_text;
using testing::FakeClock;
using testing::LogCapture;
using testing::test_config;

// Takes the work area separately from the full rectangle, so a test can set the space left for the
// window exactly. A Rect is x, y, width, height.
Monitor mon(std::string device, Rect rect, Rect work, bool primary = false, double scale = 1.0) {
    return Monitor{std::move(device), rect, work, primary, scale};
}

// A monitor of that size at x with a 40-pixel taskbar.
Monitor screen(int n, int x, int w, int h, bool primary = false, double scale = 1.0) {
    // For example, screen(2, 1920, 1920, 1080) is DISPLAY2 at x 1920 with a work area of
    // 1920x1040.
    return mon("\\\\.\\DISPLAY" + std::to_string(n), {x, 0, w, h}, {x, 0, w, h - 40}, primary, scale);
}

// ---------------------------------------------------------------- records

TEST(Rect, ContainsCountsSharedEdgesAsInside) {
    // Its right edge is 10 + 100 = 110 and its bottom edge 20 + 50 = 70. Each refused rectangle
    // below passes exactly one edge by one pixel.
    const Rect r{10, 20, 100, 50};
    EXPECT_TRUE(r.contains(r));
    EXPECT_FALSE(r.contains({9, 20, 100, 50}));
    EXPECT_FALSE(r.contains({10, 19, 100, 50}));
    EXPECT_FALSE(r.contains({10, 20, 101, 50}));
    EXPECT_FALSE(r.contains({10, 20, 100, 51}));
    EXPECT_TRUE(r.contains({110, 30, 0, 0}));  // empty, on the right edge
    EXPECT_EQ(r.right(), 110);
    EXPECT_EQ(r.bottom(), 70);
}

TEST(Rect, FromEdgesAndTextForm) {
    // The width is right minus left, 5 - 10 = -5. Swapped edges are neither reordered nor clamped
    // to zero.
    EXPECT_EQ(Rect::from_ltrb(10, 20, 5, 30), (Rect{10, 20, -5, 10}));
    EXPECT_EQ((Rect{-1920, 0, 1920, 1080}).text(), "1920x1080 @ (-1920,0)");
    EXPECT_EQ((Rect{160, 90, 1600, 900}).text(), "1600x900 @ (160,90)");
}

TEST(Monitor, NumberIsTheDigitsOfTheDevice) {
    EXPECT_EQ(mon("\\\\.\\DISPLAY12", {}, {}).number(), "12");
    // Digits are gathered from the whole name, not just from its end, so "1x2" reads as 12. A name
    // without digits gives "?".
    EXPECT_EQ(mon("\\\\.\\DISPLAY1x2", {}, {}).number(), "12");
    EXPECT_EQ(mon("PRIMARY", {}, {}).number(), "?");
}

TEST(Monitor, LabelFollowsTheUiLanguage) {
    const Monitor m = mon("\\\\.\\DISPLAY1", {0, 0, 2560, 1440}, {0, 0, 2560, 1400}, true, 1.5);
    // The language is global and outlives the test. It is set before each group of labels and put
    // back to Turkish at the end, because later tests compare Turkish texts.
    i18n::set_language("tr");
    EXPECT_EQ(m.label(), "Ekran 1 \u00b7 2560\u00d71440 \u00b7 %150 \u00b7 ana");
    i18n::set_language("en");
    EXPECT_EQ(m.label(), "Screen 1 \u00b7 2560\u00d71440 \u00b7 150% \u00b7 main");
    // 137.5 becomes 138 here while 112.5 becomes 112 below: a half is rounded to the even
    // neighbour. Rounding halves up would give 113 for the second.
    EXPECT_EQ(mon("\\\\.\\DISPLAY2", {0, 0, 1920, 1080}, {}, false, 1.375).label(),
              "Screen 2 \u00b7 1920\u00d71080 \u00b7 138%");
    EXPECT_EQ(mon("\\\\.\\DISPLAY2", {0, 0, 1920, 1080}, {}, false, 1.125).label(),
              "Screen 2 \u00b7 1920\u00d71080 \u00b7 112%");
    i18n::set_language("tr");
}

// At 100 % the frame needs 16 pixels across and 40 down, so a 1600x900 client area needs a work
// area of 1616x940. At 125 % these grow to 20 and 50. With the title off screen the height needs
// no extra room.
TEST(Monitor, FitsLeavesRoomForTheFrameScaledByDpi) {
    struct Case {
        int work_w, work_h;
        double scale;
        bool title_offscreen;
        bool fits;
    };
    const Case cases[] = {
        {1616, 940, 1.0, false, true},                                  // exactly at the boundary
        {1615, 940, 1.0, false, false},                                 // one pixel short across
        {1616, 939, 1.0, false, false},                                 // one pixel short down
        {1620, 950, 1.25, false, true},                                 // 20 and 50 at 125 %
        {1619, 950, 1.25, false, false}, {1616, 900, 1.0, true, true},  // no vertical room asked
        {1615, 900, 1.0, true, false},
    };
    for (const auto& c : cases) {
        // The full rectangle is far larger than any work area in the table, so only the work area
        // can decide the result.
        const Monitor m = mon("D1", {0, 0, 3000, 3000}, {0, 0, c.work_w, c.work_h}, false, c.scale);
        EXPECT_EQ(m.fits(1600, 900, c.title_offscreen), c.fits) << c.work_w << "x" << c.work_h << " " << c.scale;
    }
    // The width is enough, but 720 + 40 = 760 is more than the 728 rows of the work area.
    EXPECT_FALSE(mon("D", {0, 0, 1366, 768}, {0, 0, 1366, 728}).fits(1280, 720));
}

TEST(Layout, ScaleAndLabel) {
    const Layout small{"small", {1280, 720}, {1600, 900}, false, "720", true};
    // The scale is 1600 / 1280 = 1.25, from the client size to the reference size.
    EXPECT_DOUBLE_EQ(small.scale(), 1.25);
    EXPECT_EQ(small.label(), "1280x720");
    // The heights would give 900 / 100 = 9, so a result of 1.25 shows that only the widths are
    // used.
    const Layout odd{"x", {1280, 100}, {1600, 900}, false, "720", true};
    EXPECT_DOUBLE_EQ(odd.scale(), 1.25);
}

// The overrides replace single keys of the test configuration. The client size is given as a real
// and as text, and both must arrive as ints.
TEST(Layouts, ComeFromTheConfiguration) {
    const auto [normal, small] =
        layouts(test_config({{"window.small.ready", false}, {"window.small.client", {1280.0, "720"}}}));
    EXPECT_EQ(normal, (Layout{"normal", {1600, 900}, {1600, 900}, false, "900", true}));
    EXPECT_EQ(small, (Layout{"small", {1280, 720}, {1600, 900}, false, "720", false}));
}

// ---------------------------------------------------------------- display choice

struct ChoiceCase {
    // One row of the table: the monitors, where the game is now, the two window settings, and the
    // expected outcome. The name appears in the trace when a row fails.
    const char* name;
    std::vector<Monitor> monitors;
    std::optional<int> current;  // index into monitors
    std::string monitor_setting;
    std::string resolution;
    std::string device;  // expected, or "" for an error
    std::string layout;
};

// A monitor that fits the normal layout beats one that fits only the small layout. Among those
// that fit normal, the game's current monitor beats the primary, 100 % scale beats the primary,
// and the primary beats list order. A device named in the settings is matched without regard to
// case and surrounding blanks.
TEST(ChooseDisplay, FollowsTheOrderOfPreference) {
    const Monitor big = screen(1, 0, 1920, 1080, true);
    // The work area of 1600x860 is too small for normal, which needs 1616x940, but holds small,
    // which needs 1296x760.
    const Monitor tight = mon("\\\\.\\DISPLAY1", {0, 0, 1600, 900}, {0, 0, 1600, 860}, true);
    const Monitor second = screen(2, 1920, 1920, 1080);
    const ChoiceCase cases[] = {
        {"game stays on a monitor that fits", {big, second}, 1, "auto", "auto", "\\\\.\\DISPLAY2", "normal"},
        {"normal elsewhere beats small here", {tight, second}, 0, "auto", "auto", "\\\\.\\DISPLAY2", "normal"},
        {"small when nothing fits normal", {tight}, 0, "auto", "auto", "\\\\.\\DISPLAY1", "small"},
        {"100 % beats the primary at 125 %",
         {screen(1, 0, 1920, 1080, true, 1.25), screen(2, 1920, 1920, 1080)},
         std::nullopt,
         "auto",
         "auto",
         "\\\\.\\DISPLAY2",
         "normal"},
        {"primary among equals",
         {screen(1, 0, 1920, 1080), screen(2, 1920, 1920, 1080, true)},
         std::nullopt,
         "auto",
         "auto",
         "\\\\.\\DISPLAY2",
         "normal"},
        {"list order among equals",
         {screen(1, 0, 1920, 1080), screen(2, 1920, 1920, 1080)},
         std::nullopt,
         "auto",
         "auto",
         "\\\\.\\DISPLAY1",
         "normal"},
        {"scale 1.0104 counts as off 100 %",
         {screen(1, 0, 1920, 1080, true, 97.0 / 96), screen(2, 1920, 1920, 1080)},
         std::nullopt,
         "auto",
         "auto",
         "\\\\.\\DISPLAY2",
         "normal"},
        {"chosen device, other case and blanks",
         {big, second},
         0,
         "  \\\\.\\display2 ",
         "auto",
         "\\\\.\\DISPLAY2",
         "normal"},
        {"forced small on a monitor that fits normal",
         {big},
         0,
         "\\\\.\\DISPLAY1",
         " Small",
         "\\\\.\\DISPLAY1",
         "small"},
        {"forced small, automatic", {big}, 0, "auto", "small", "\\\\.\\DISPLAY1", "small"},
        {"nothing fits",
         {mon("\\\\.\\DISPLAY1", {0, 0, 1366, 768}, {0, 0, 1366, 728}, true)},
         0,
         "auto",
         "auto",
         "",
         ""},
        {"no monitors at all", {}, std::nullopt, "auto", "auto", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto cfg = test_config({{"window.monitor", c.monitor_setting}, {"window.resolution", c.resolution}});
        std::optional<Monitor> current;
        // No index means that the game's monitor is unknown, which choose_display must also
        // accept.
        if (c.current) current = c.monitors[*c.current];
        if (c.device.empty()) {
            // error_text puts the exception type before the message, so the type is checked along
            // with the wording.
            EXPECT_EQ(error_text([&] { choose_display(cfg, c.monitors, current); }),
                      "WindowError: Hicbir monitore sigmiyor. Oyun penceresi en az 1280x720 (kucuk ekran modu) bir "
                      "ekran istiyor (Windows olcegi yuksekse gorev cubugu da yer kaplar).");
            // There is no chosen monitor to compare after an error.
            continue;
        }
        const auto [m, lay] = choose_display(cfg, c.monitors, current);
        EXPECT_EQ(m.device, c.device);
        EXPECT_EQ(lay.name, c.layout);
    }
}

// A monitor named in the settings is binding as long as it is connected. It may lower the layout
// to small, but if even that does not fit, the result is an error and not a move to another
// monitor.
TEST(ChooseDisplay, ChosenMonitorTooSmallIsAnError) {
    const Monitor tight = mon("\\\\.\\DISPLAY2", {0, 0, 1600, 900}, {0, 0, 1600, 860});
    // 1280x680 is short of the 1296x760 that small needs, in both directions.
    const Monitor tiny = mon("\\\\.\\DISPLAY3", {0, 0, 1280, 720}, {0, 0, 1280, 680});
    const auto chosen_small = test_config({{"window.monitor", "\\\\.\\DISPLAY2"}});
    const Monitor big = screen(1, 0, 1920, 1080, true);
    // The game's current monitor would fit the normal layout; the choice wins.
    EXPECT_EQ(choose_display(chosen_small, {big, tight}, big).second.name, "small");
    const auto cfg = test_config({{"window.monitor", "\\\\.\\DISPLAY3"}});
    // DISPLAY1 in this list would fit the normal layout, yet it is not used. The message names the
    // chosen monitor, so the expected text is built from its label.
    EXPECT_EQ(error_text([&] {
                  choose_display(cfg, {screen(1, 0, 1920, 1080, true), tiny}, std::nullopt);
              }),
              "WindowError: Secili monitor (" + tiny.label() +
                  ") cok kucuk. Oyun penceresi en az 1280x720 (kucuk ekran modu) bir ekran istiyor (Windows olcegi "
                  "yuksekse gorev cubugu da yer kaplar).");
}

TEST(ChooseDisplay, MissingChosenMonitorWarnsAndChoosesAutomatically) {
    // The capture must exist before the call whose messages it is to hold.
    LogCapture log;
    const auto cfg = test_config({{"window.monitor", "\\\\.\\DISPLAY7"}});
    const auto [m, lay] = choose_display(cfg, {screen(1, 0, 1920, 1080, true)}, std::nullopt);
    EXPECT_EQ(m.device, "\\\\.\\DISPLAY1");
    // The whole list is compared, so a second warning would fail the test as well. Unlike a chosen
    // monitor that is too small, a missing one does not stop the choice.
    EXPECT_EQ(log.messages(Level::Warning),
              (std::vector<std::string>{
                  "Secili monitor '\\\\.\\DISPLAY7' bulunamadi (takili degil mi?); otomatik secime geciliyor"}));
}

// GoogleTest builds a new fixture for each test, so monitors, windows, call counts and clock time
// do not carry over from one test to the next.
class SimDisplays : public ::testing::Test {
protected:
    SimPlatform sim;
    FakeClock clock;
};

TEST_F(SimDisplays, MonitorsAreSortedByDisplayNumber) {
    // Added out of order on purpose. Sorted as text, DISPLAY10 would come before DISPLAY2; the
    // numbers decide instead, and a device without a number goes last.
    sim.add_monitor(make_monitor("\\\\.\\DISPLAY10", {3840, 0, 5760, 1080}, false));
    sim.add_monitor(make_monitor("GHOST", {-1920, 0, 0, 1080}, false));
    sim.add_monitor(make_monitor("\\\\.\\DISPLAY2", {1920, 0, 3840, 1080}, false, 1.5));
    sim.add_monitor(make_monitor("\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, true));
    const auto ms = list_monitors(sim);
    ASSERT_EQ(ms.size(), 4u);
    EXPECT_EQ(ms[0].device, "\\\\.\\DISPLAY1");
    EXPECT_EQ(ms[1].device, "\\\\.\\DISPLAY2");
    EXPECT_EQ(ms[2].device, "\\\\.\\DISPLAY10");
    EXPECT_EQ(ms[3].device, "GHOST");
    // make_monitor takes left, top, right and bottom edges, while the listed Rect holds a width:
    // 3840 - 1920 = 1920.
    EXPECT_EQ(ms[1].rect, (Rect{1920, 0, 1920, 1080}));
    // The simulated taskbar takes 40 rows, also on this monitor at 150 %.
    EXPECT_EQ(ms[1].work, (Rect{1920, 0, 1920, 1040}));
    EXPECT_DOUBLE_EQ(ms[1].scale, 1.5);
    EXPECT_TRUE(ms[0].primary);
}

TEST_F(SimDisplays, WindowMonitorIsNoneForAMonitorMissingFromTheList) {
    sim.add_monitor(make_monitor("\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, true));
    sim.add_monitor(make_monitor("\\\\.\\DISPLAY2", {1920, 0, 3840, 1080}, false));
    // The window spans x 2000 to 3600 and so lies wholly on the second monitor, which spans 1920
    // to 3840.
    const auto game = sim.add_game_window({2000, 100, 3600, 1000});
    const auto all = list_monitors(sim);
    EXPECT_EQ(window_monitor(sim, game, all)->device, "\\\\.\\DISPLAY2");
    // The answer is looked up in the list passed in. With DISPLAY2 left out there is no match, and
    // the function gives none rather than some other monitor.
    EXPECT_EQ(window_monitor(sim, game, {all[0]}), std::nullopt);
}

TEST_F(SimDisplays, SelectDisplayLogsHowItChose) {
    struct Case {
        const char* name;
        std::string monitor_setting;
        bool second_fits;
        std::vector<std::string> info;
    };
    // The expected lines contain monitor labels, which depend on the global language.
    i18n::set_language("tr");
    const std::string l1 = "Ekran 1 \u00b7 1600\u00d7900 \u00b7 %100 \u00b7 ana";
    const std::string l2 = "Ekran 2 \u00b7 1920\u00d71080 \u00b7 %125";
    // In the first row only the small layout fits the 1600x860 work area, which adds a second line
    // about the small mode. In the others the second monitor fits normal even at 125 %, where
    // 1620x950 is needed.
    const Case cases[] = {
        {"stays",
         "auto",
         false,
         {"Monitor (otomatik: oyunun bulundugu ekran): " + l1, "Kucuk ekran modu: oyun 1280x720, goz 1600x900"}},
        {"moves", "auto", true, {"Monitor (otomatik: oyunun ekrani kucuk): " + l2}},
        {"chosen but missing", "\\\\.\\DISPLAY9", true, {"Monitor (secili): " + l2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own desktop; on the fixture's one the monitors and windows of earlier
        // rows would pile up.
        SimPlatform desk;
        desk.add_monitor(make_monitor("\\\\.\\DISPLAY1", {0, 0, 1600, 900}, true));
        if (c.second_fits) desk.add_monitor(make_monitor("\\\\.\\DISPLAY2", {1600, 0, 3520, 1080}, false, 1.25));
        const auto game = desk.add_game_window({100, 100, 1380, 820});
        LogCapture log;
        select_display(desk, test_config({{"window.monitor", c.monitor_setting}}), game);
        EXPECT_EQ(log.messages(Level::Info), c.info);
        const auto warnings = log.messages(Level::Warning);
        // The warning about the scale comes last. The row with the missing monitor also has an
        // earlier warning that it was not found, so only the last one is compared. At 100 % there
        // is none.
        if (c.second_fits)
            EXPECT_EQ(warnings.back(), l2 + ": Windows olcegi %100 degil. Bot %100 olcekte hazirlandi; tanima sorun "
                                            "cikarirsa bu monitorun olcegini %100 yap ya da baska monitor sec.");
        else
            EXPECT_TRUE(warnings.empty());
    }
}

// ---------------------------------------------------------------- finding the window

TEST_F(SimDisplays, FindsTheOneVisibleGameWindow) {
    // The title is matched as a part of the window's title and without regard to case. Each of the
    // other windows fails exactly one condition: class, visibility or title.
    sim.add_game_window({0, 0, 100, 100}, "RISE OF KINGDOMS - launcher");
    sim.add_game_window({0, 0, 100, 100}, "Rise of Kingdoms", "OtherClass");
    SimWindow hidden;
    hidden.title = "Rise of Kingdoms";
    hidden.class_name = "UnityWndClass";
    hidden.visible = false;
    sim.add_window(hidden);
    sim.add_game_window({0, 0, 100, 100}, "Notepad");
    const auto found = find_game_window(sim, "Rise of Kingdoms", "UnityWndClass");
    EXPECT_EQ(sim.window(found).title, "RISE OF KINGDOMS - launcher");
    // The title of an invisible window is never read.
    EXPECT_EQ(sim.count("title"), 3u);
}

TEST_F(SimDisplays, NoneOrSeveralGameWindowsAreErrors) {
    EXPECT_EQ(error_text([&] { find_game_window(sim, "Rise of Kingdoms", "UnityWndClass"); }),
              "WindowError: Oyun penceresi bulunamadi (baslik 'Rise of Kingdoms', sinif 'UnityWndClass'). Oyun acik "
              "mi?");
    const auto a = sim.add_game_window({0, 0, 100, 100}, "Rise of Kingdoms");
    const auto b = sim.add_game_window({0, 0, 100, 100}, "Notepad");
    // The message lists the ids of all matches, with the later added window first.
    EXPECT_EQ(
        error_text([&] { find_game_window(sim, "", "UnityWndClass"); }),
        "WindowError: 2 oyun penceresi bulundu, tek olmali: [" + std::to_string(b) + ", " + std::to_string(a) + "]");
}

TEST_F(SimDisplays, CoveredPointsNameTheProbesUnderOtherWindows) {
    const auto game = sim.add_game_window({0, 0, 1600, 900});
    SimWindow cover;
    // Added after the game, this window lies above it and hides its top right corner. The only
    // probe under it is (1597, 2), two pixels in from the corner pixel (1599, 0).
    cover.frame = {1500, 0, 1700, 100};
    sim.add_window(cover);
    EXPECT_EQ(covered_points(sim, game, {0, 0, 1600, 900}), (std::vector<std::pair<int, int>>{{1597, 2}}));
}

// ---------------------------------------------------------------- placing

class Placing : public SimDisplays {
protected:
    // Starts with one monitor and a game whose client area is 800x600 at (300, 200), so that
    // placing has to change both size and position.
    Placing() {
        sim.add_monitor(make_monitor("\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, true));
        game = sim.add_game_window({300, 200, 1100, 800});
    }
    Monitor primary() { return list_monitors(sim).front(); }
    // Places a 1600x900 client area with a settle time of 0.5 seconds. The defaults allow three
    // attempts and no offset from the centre.
    Rect place(int attempts = 3, int offset_x = 0, int offset_y = 0) {
        return place_window(sim, clock, game, primary(), 1600, 900, offset_x, offset_y, 0.5, attempts);
    }
    platform::WindowId game;
};

TEST_F(Placing, CentresTheWindowInTheWorkArea) {
    LogCapture log;
    const double start = clock.now();
    // The frame adds 8 pixels left, right and below and 31 above, 1616x939 in all. Centred in
    // 1920x1040 it starts at x (1920 - 1616) / 2 = 152 and y 50, from 50.5. The client area then
    // starts at 152 + 8 = 160 and 50 + 31 = 81.
    EXPECT_EQ(place(), (Rect{160, 81, 1600, 900}));
    EXPECT_EQ(sim.window(game).frame, (Box{152, 50, 1768, 989}));
    EXPECT_EQ(sim.count("set_frame_rect"), 1u);
    EXPECT_DOUBLE_EQ(clock.now() - start, 1.0);  // settle after the move and for the confirmation
    EXPECT_EQ(log.messages(Level::Info),
              (std::vector<std::string>{"Yerlestirme denemesi 1/3: ic alan 1600x900 @ (160,81)"}));
}

TEST_F(Placing, RightSizeAndPlaceIsStillMovedOnce) {
    place();
    // Drops the calls of the first placement, so that the count below belongs to the second alone.
    sim.clear_calls();
    EXPECT_EQ(place(), (Rect{160, 81, 1600, 900}));
    EXPECT_EQ(sim.count("set_frame_rect"), 1u);
}

TEST_F(Placing, MinimisedOrMaximisedWindowsAreRestoredFirst) {
    for (auto state : {platform::ShowState::minimized, platform::ShowState::maximized}) {
        // The state is set directly on the simulated window. In the second round the window
        // already has the right size and place and differs only in being maximised.
        sim.update_window(game, [&](SimWindow& w) { w.state = state; });
        LogCapture log;
        const double start = clock.now();
        place();
        // The message must come first: the window is restored before the first placing attempt is
        // logged.
        EXPECT_EQ(log.messages().front(), "Pencere simge durumunda/buyutulmus, normal boyuta getiriliyor");
        EXPECT_EQ(sim.window(game).state, platform::ShowState::normal);
        // Restoring adds one settle time of 0.5 seconds to the 1.0 of an ordinary placement.
        EXPECT_DOUBLE_EQ(clock.now() - start, 1.5);
    }
}

TEST_F(Placing, AGameThatChangesItsSizeLaterCostsAnAttempt) {
    // Counts the reads of the client area across all attempts. The change happens at exactly the
    // third read, so the second attempt is left alone and succeeds.
    int reads = 0;
    sim.on("client_rect", [&] {
        // The third read is the confirmation of the first attempt.
        if (++reads == 3) sim.update_window(game, [](SimWindow& w) { w.frame.right -= 10; });
    });
    LogCapture log;
    EXPECT_EQ(place(), (Rect{160, 81, 1600, 900}));
    EXPECT_EQ(sim.count("set_frame_rect"), 2u);
    // Taking 10 pixels off the right edge of the frame narrows the client area from 1600 to 1590
    // and leaves its position as it was.
    EXPECT_TRUE(log.contains("Oyun pencereyi sonradan degistirdi: 1600x900 @ (160,81) -> 1590x900 @ (160,81)"));
    EXPECT_TRUE(log.contains("Yerlestirme denemesi 2/3"));
}

TEST_F(Placing, AGameThatRefusesTheSizeFailsAfterItsAttempts) {
    sim.update_window(game, [](SimWindow& w) {
        // Whatever box is asked for, the window keeps its corner but takes an outer size of
        // 1296x759. Less the frame of 16 and 39 this is a client area of 1280x720.
        w.accept = [](const Box& b) { return Box{b.left, b.top, b.left + 1296, b.top + 759}; };
    });
    EXPECT_EQ(error_text([&] { place(); }),
              "WindowError: Oyun istenen boyutu kabul etmedi: istenen 1600x900, olan 1280x720 (3 deneme).");
    // Each attempt moves the window once, and the error comes only after the last one.
    EXPECT_EQ(sim.count("set_frame_rect"), 3u);
}

// With no attempts the error still reports the real size, here the untouched 800x600.
TEST_F(Placing, NoAttemptsMovesNothing) {
    EXPECT_EQ(error_text([&] { place(0); }),
              "WindowError: Oyun istenen boyutu kabul etmedi: istenen 1600x900, olan 800x600 (0 deneme).");
    EXPECT_EQ(sim.count("set_frame_rect"), 0u);
}

TEST_F(Placing, OffsetsMoveTheWindowButTheTitleStaysInTheWorkArea) {
    place(3, 40, -500);
    // The centred left edge is 152, and the offset of 40 makes it 192.
    EXPECT_EQ(sim.window(game).frame.left, 192);
    // 50 - 500 = -450 would put the title bar above the screen, so the top is held at the work
    // area's top, 0.
    EXPECT_EQ(sim.window(game).frame.top, 0);
}

TEST_F(Placing, WindowsLargerThanTheWorkAreaStartLeftOfItAndBelowItsTop) {
    // The outer window of 1616x939 is larger than this work area in both directions. Across, it
    // may start left of the area, which puts the client area at x 0. Down, (900 - 939) / 2 is
    // negative too, but the top is held at 0.
    const Monitor small_work = mon("\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, {0, 0, 1601, 900}, true);
    EXPECT_EQ(error_text([&] { place_window(sim, clock, game, small_work, 1600, 900, 0, 0, 0.5, 3); }), "no error");
    // outer 1616 wide in 1601: (1601 - 1616) / 2 = -7.5 -> -8.
    EXPECT_EQ(sim.window(game).frame, (Box{-8, 0, 1608, 939}));
}

TEST_F(Placing, AClientAreaPastTheMonitorFailsAtOnce) {
    // The work area is the whole monitor, so the top is 70, from 70.5, plus the offset of 400.
    // With the 31 rows above the client area this makes y 501, and its bottom edge of 1401 is past
    // 1080.
    const Monitor m = mon("\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, true);
    EXPECT_EQ(error_text([&] { place_window(sim, clock, game, m, 1600, 900, 0, 400, 0.0, 3); }),
              "WindowError: Ic alan 1600x900 @ (160,501) hedef monitorun 1920x1080 @ (0,0) disina tasiyor.");
    // One move out of three allowed attempts: the error is raised without a retry.
    EXPECT_EQ(sim.count("set_frame_rect"), 1u);
}

TEST_F(Placing, ARefusedMoveNamesTheSystemsText) {
    // Makes the simulated call fail with this text, which must reappear inside the WindowError.
    sim.fail("set_frame_rect", "Erisim engellendi.");
    const std::string text = error_text([&] { place(); });
    EXPECT_EQ(text, "WindowError: Pencere tasinamadi (Erisim engellendi.). Bot yonetici olarak mi calisiyor?");
}

TEST_F(Placing, AVanishedWindowIsTheSystemsError) {
    sim.remove_window(game);
    // Unlike a refused move, this error is not turned into a WindowError; callers see the
    // platform's own type.
    EXPECT_THROW(place(), platform::OsError);
}

// ---------------------------------------------------------------- the whole preparation

TEST_F(SimDisplays, PrepareFindsPlacesAndReports) {
    sim.add_monitor(make_monitor("\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, true));
    const auto game = sim.add_game_window({300, 200, 1100, 800});
    // The monitor label in the expected lines is Turkish.
    i18n::set_language("tr");
    LogCapture log;
    const GameWindow gw = prepare_game_window(sim, test_config(), clock);
    EXPECT_EQ(gw.hwnd, game);
    EXPECT_EQ(gw.client, (Rect{160, 81, 1600, 900}));
    EXPECT_EQ(gw.layout.name, "normal");
    EXPECT_EQ(gw.monitor.device, "\\\\.\\DISPLAY1");
    const auto lines = log.messages_of("window");
    // The lines are indexed below, so the test must stop here if there are fewer.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0],
              "Oyun penceresi bulundu: hwnd=" + std::to_string(game) + ", simdiki ic alan 800x600 @ (300,200)");
    EXPECT_EQ(
        lines[2],
        "Hedef monitor: Ekran 1 \u00b7 1920\u00d71080 \u00b7 %100 \u00b7 ana (\\\\.\\DISPLAY1) 1920x1080 @ (0,0)");
    EXPECT_EQ(lines[4], "Oyun hazir: ic alan 1600x900 @ (160,81) (normal)");
}

TEST_F(SimDisplays, ASmallLayoutThatIsNotReadyStopsBeforeTheWindowIsTouched) {
    // The work area of 1600x860 leaves only the small layout, which the settings mark as not
    // ready.
    sim.add_monitor(make_monitor("\\\\.\\DISPLAY1", {0, 0, 1600, 900}, true));
    sim.add_game_window({300, 200, 1100, 800});
    EXPECT_EQ(error_text([&] {
                  prepare_game_window(sim, test_config({{"window.small.ready", false}}), clock);
              }),
              "WindowError: Bu ekranda oyun 1280x720 calismali (kucuk ekran modu) ama bu mod henuz hazir degil: konum "
              "okuma 1280x720'de guvenilir degil. 1920x1080 ya da daha buyuk bir monitor kullan.");
    // The layout is checked before placing, so the window has not been moved when the error is
    // raised.
    EXPECT_EQ(sim.count("set_frame_rect"), 0u);

    // Asking for "small" outright turns the error into a log message, and the preparation goes on.
    // The setting is accepted with blanks and a capital letter.
    LogCapture log;
    const auto gw =
        prepare_game_window(sim, test_config({{"window.small.ready", false}, {"window.resolution", " Small "}}), clock);
    EXPECT_EQ(gw.client.width, 1280);
    EXPECT_TRUE(
        log.contains("Kucuk ekran modu hazir degil ama config window.resolution = small (TEST): devam ediliyor"));
    // The outer window is 1296x759 in a work area of 1600x860. This gives x (1600 - 1296) / 2 + 8
    // = 160 and y 50 + 31 = 81, the same position as the normal layout has on a 1920x1080 monitor.
    EXPECT_TRUE(log.contains("Oyun hazir: ic alan 1280x720 @ (160,81) (kucuk ekran modu)"));
}

}  // namespace
}  // namespace zelto::core
