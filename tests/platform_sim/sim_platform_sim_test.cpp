// The simulated desktop is the world of every bot test, so its behaviour is
// pinned here: what it reports, what it records and how it fails on request.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

#include "platform/sim/sim_platform.hpp"

namespace zelto::platform {
namespace {

using sim::SimPlatform;
using sim::SimWindow;

// A fresh desktop for each test: a primary monitor at the origin and a second one to its left, so
// x runs from -1920 to 1920. GoogleTest builds the fixture anew for every test, so windows,
// recorded calls and scripted failures do not carry over. Tests arrange the world through sim
// itself and then look at it through the same interfaces the real backends offer, such as
// windows() or input().
class SimDesktop : public ::testing::Test {
protected:
    SimDesktop() {
        sim.add_monitor(sim::make_monitor("\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, true));
        sim.add_monitor(sim::make_monitor("\\\\.\\DISPLAY2", {-1920, 0, 0, 1080}, false, 1.25));
    }
    SimPlatform sim;
};

TEST_F(SimDesktop, WindowsAreListedFrontToBackWithTheirFacts) {
    const WindowId back = sim.add_game_window({100, 100, 1700, 1000});
    SimWindow hidden;
    hidden.title = "hidden";
    hidden.visible = false;
    const WindowId front = sim.add_window(hidden);
    Windows& w = sim.windows();
    // The window added last is in front, and a hidden window is listed too, so callers have to ask
    // is_visible themselves.
    EXPECT_EQ(w.top_level(), (std::vector<WindowId>{front, back}));
    EXPECT_FALSE(w.is_visible(front));
    EXPECT_TRUE(w.is_visible(back));
    EXPECT_EQ(w.title(back), "Rise of Kingdoms");
    EXPECT_EQ(w.class_name(back), "UnityWndClass");
    EXPECT_EQ(w.client_rect(back), (Box{100, 100, 1700, 1000}));
    // The frame adds 8 pixels left, right and below and 31 above: 100 - 8 = 92, 100 - 31 = 69,
    // 1700 + 8 = 1708, 1000 + 8 = 1008.
    EXPECT_EQ(w.frame_rect(back), (Box{92, 69, 1708, 1008}));
    // An unknown window has an empty title, but asking for its rectangle throws.
    EXPECT_EQ(w.title(999), "");
    EXPECT_THROW(w.client_rect(999), OsError);
}

TEST_F(SimDesktop, MovingTakesWhatTheWindowAcceptsAndKeepsTheFrame) {
    const WindowId id = sim.add_game_window({0, 0, 800, 600});
    sim.update_window(id, [](SimWindow& w) {
        // This window insists on being 1000 wide and takes the position and height as asked.
        w.accept = [](const Box& b) { return Box{b.left, b.top, b.left + 1000, b.bottom}; };
    });
    // The arguments are x, y, width and height, unlike a Box. The request spans 10 to 1626 across
    // and 20 to 959 down; accept then pulls the right edge back to 1010.
    sim.windows().set_frame_rect(id, 10, 20, 1616, 939);
    // The record holds the size asked for, not the one the window settled on.
    EXPECT_EQ(sim.calls().back(), "set_frame_rect " + std::to_string(id) + " 10 20 1616 939");
    EXPECT_EQ(sim.windows().frame_rect(id), (Box{10, 20, 1010, 959}));
    // The client follows the accepted frame with the same borders: 10 + 8, 20 + 31, 1010 - 8, 959
    // - 8.
    EXPECT_EQ(sim.windows().client_rect(id), (Box{18, 51, 1002, 951}));
    EXPECT_EQ(sim.count("set_frame_rect"), 1u);
}

TEST_F(SimDesktop, MinimisedWindowsHaveAnEmptyClientAndComeBackOnRestore) {
    const WindowId id = sim.add_game_window({0, 0, 800, 600});
    sim.update_window(id, [](SimWindow& w) { w.state = ShowState::minimized; });
    EXPECT_TRUE(sim.windows().is_minimized(id));
    // Minimising hides the client area without losing it: the 800 pixels are back after restore.
    EXPECT_EQ(sim.windows().client_rect(id).width(), 0);
    sim.windows().restore(id);
    EXPECT_EQ(sim.windows().show_state(id), ShowState::normal);
    EXPECT_EQ(sim.windows().client_rect(id).width(), 800);
}

TEST_F(SimDesktop, WindowUnderAPointSeesCoveringWindowsAndChildren) {
    const WindowId game = sim.add_game_window({0, 0, 1600, 900});
    SimWindow child;
    child.parent = game;
    child.frame = {10, 10, 50, 50};
    const WindowId inner = sim.add_window(child);
    SimWindow cover;
    cover.frame = {1000, 500, 1200, 700};
    const WindowId other = sim.add_window(cover);
    Windows& w = sim.windows();
    // The point hits the child first, and root_of climbs from there to the game, so a click on a
    // child still counts as the game's.
    EXPECT_EQ(w.root_of(w.window_at({20, 20})), game);
    EXPECT_EQ(w.window_at({20, 20}), inner);
    EXPECT_EQ(w.window_at({1100, 600}), other);
    EXPECT_EQ(w.window_at({500, 400}), game);
    // The point is left of both monitors and of every window; no window is reported as 0.
    EXPECT_EQ(w.window_at({-5000, 0}), 0u);
    sim.raise_window(game);
    // The same point belonged to the cover before; raising the game changes the order, not the
    // rectangles.
    EXPECT_EQ(w.window_at({1100, 600}), game);
}

TEST_F(SimDesktop, ForegroundCanBeRefused) {
    const WindowId game = sim.add_game_window({0, 0, 1600, 900});
    EXPECT_TRUE(sim.windows().set_foreground(game));
    EXPECT_EQ(sim.windows().foreground(), game);
    // The game is still in front from the call above. Without clearing that, the last check could
    // not tell a refusal from a success.
    sim.set_active(0);
    sim.refuse_foreground(true);
    EXPECT_FALSE(sim.windows().set_foreground(game));
    EXPECT_EQ(sim.windows().foreground(), 0u);
}

TEST_F(SimDesktop, MonitorOfAWindowIsTheOneHoldingMostOfIt) {
    const WindowId left = sim.add_game_window({-1800, 100, -300, 900});
    // About 200 columns lie on the left monitor and 1500 on the primary one, so the primary wins
    // although the window starts on the left.
    const WindowId astride = sim.add_game_window({-200, 100, 1500, 900});
    const WindowId away = sim.add_game_window({5000, 100, 5100, 200});
    EXPECT_EQ(sim.monitors().monitor_of(left), "\\\\.\\DISPLAY2");
    EXPECT_EQ(sim.monitors().monitor_of(astride), "\\\\.\\DISPLAY1");
    // A window that touches no monitor still gets one.
    EXPECT_EQ(sim.monitors().monitor_of(away), "\\\\.\\DISPLAY1");
    EXPECT_EQ(sim.monitors().list().size(), 2u);
}

TEST_F(SimDesktop, CaptureFramesAreOwnedAndPaintedByPosition) {
    auto session = sim.capture().open(CaptureKind::first, sim.monitors().list()[0]);
    const auto a = session->grab({10, 20, 14, 22});
    const auto b = session->grab({10, 20, 14, 22});
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->width, 4);
    EXPECT_EQ(a->height, 2);
    // The simulated picture encodes its origin: blue is the pixel's x, green its y and red the
    // number of the grab. Checking a after b was taken also shows that the second grab did not
    // overwrite the first frame.
    EXPECT_EQ(a->bgr[0], 10);
    EXPECT_EQ(a->bgr[1], 20);
    EXPECT_EQ(a->bgr[2], 1);  // first grab
    EXPECT_EQ(b->bgr[2], 2);
    // A row is 4 pixels, so pixel 5 is row 1, column 1; its green byte is y = 20 + 1.
    EXPECT_EQ(a->bgr[3 * 5 + 1], 21);  // second row, second column
    EXPECT_EQ(sim.open_captures(), 1);
    session->close();
    // Closing again must not lower the count of open captures a second time.
    session->close();
    EXPECT_EQ(sim.open_captures(), 0);
    EXPECT_THROW(session->grab({0, 0, 1, 1}), OsError);
}

TEST_F(SimDesktop, CaptureCanBeScriptedToFailOrGiveNothing) {
    // The failure is tied to the name of one call, so opening the fallback below still works.
    sim.fail("capture.open.first", "no duplication");
    EXPECT_THROW(sim.capture().open(CaptureKind::first, sim.monitors().list()[0]), OsError);
    auto fb = sim.capture().open(CaptureKind::fallback, sim.monitors().list()[0]);
    // No frame is an empty result, not an error; after two of them frames come again.
    sim.no_frame(CaptureKind::fallback, 2);
    EXPECT_FALSE(fb->grab({0, 0, 2, 2}));
    EXPECT_FALSE(fb->grab({0, 0, 2, 2}));
    EXPECT_TRUE(fb->grab({0, 0, 2, 2}));
    // The last argument limits the failure to one call, and the grab after it succeeds.
    sim.fail("capture.grab.fallback", "lost", 1);
    EXPECT_THROW(fb->grab({0, 0, 2, 2}), OsError);
    EXPECT_TRUE(fb->grab({0, 0, 2, 2}));
    // Two empty grabs, one good, one that threw and one good: a call counts even when it fails.
    EXPECT_EQ(sim.count("capture.grab.fallback"), 5u);
}

TEST_F(SimDesktop, SentInputIsRecordedWithWhatWasHeld) {
    // The last argument tells a release from a press: false here, true in the matching events
    // below.
    const InputEvent down[] = {InputEvent::key(0x26, 0x48, true, false), InputEvent::mouse(MouseButton::left, false)};
    EXPECT_EQ(sim.input().send(down).sent, 2u);
    // Held keys are listed by the event's first number, not by its second.
    EXPECT_EQ(sim.held_keys(), (std::vector<std::uint16_t>{0x26}));
    EXPECT_EQ(sim.held_buttons().size(), 1u);
    const InputEvent up[] = {InputEvent::key(0x26, 0x48, true, true), InputEvent::mouse(MouseButton::left, true)};
    sim.input().send(up);
    EXPECT_TRUE(sim.held_keys().empty());
    EXPECT_TRUE(sim.held_buttons().empty());
    ASSERT_EQ(sim.sent().size(), 4u);
    EXPECT_EQ(sim.sent()[0].event, down[0]);

    // The next send takes one event of the two and reports error 5, as when the system accepts
    // part of a batch.
    sim.short_send(1, 5);
    const SendResult r = sim.input().send(up);
    EXPECT_EQ(r.sent, 1u);
    EXPECT_EQ(r.error, 5);
}

TEST_F(SimDesktop, CursorHooksLetATestMoveTheMouseMidAction) {
    // The hook runs after the cursor has been set. If it ran before, the position read back would
    // be 300, 400 and not 1, 1.
    sim.on("set_cursor", [this] { sim.move_cursor({1, 1}); });
    EXPECT_TRUE(sim.input().set_cursor({300, 400}));
    EXPECT_EQ(sim.input().cursor(), (Point{1, 1}));
    // The path holds where set_cursor was asked to go; the hook's own move is not part of it.
    EXPECT_EQ(sim.cursor_path(), (std::vector<Point>{{300, 400}}));
    sim.fail("cursor", "no cursor", 1);
    // A failing cursor read gives no value instead of throwing, unlike the scripted capture
    // failures.
    EXPECT_EQ(sim.input().cursor(), std::nullopt);
}

TEST_F(SimDesktop, KeyListenerCallsHandlersOfThatKeyUntilRemoved) {
    int f12 = 0, esc = 0;
    const auto h = sim.keys().add("f12", [&] { ++f12; });
    sim.keys().add("esc", [&] { ++esc; });
    // Key names match whatever their case, so both presses reach the handler added as "f12".
    sim.press_key("F12");
    sim.press_key("f12");
    EXPECT_EQ(f12, 2);
    EXPECT_EQ(esc, 0);
    sim.keys().remove(h);
    sim.press_key("f12");
    EXPECT_EQ(f12, 2);
    EXPECT_EQ(sim.keys().scan_codes("f12"), (std::vector<int>{0x58}));
    // An unknown key name is refused both when its codes are looked up and when a handler is
    // added.
    EXPECT_THROW(sim.keys().scan_codes("f13"), InvalidValueError);
    EXPECT_THROW(sim.keys().add("hyper", [] {}), InvalidValueError);
}

// Every capability records each call under its own name, so a test that counts
// or fails a call by name reaches that call and no other.
TEST_F(SimDesktop, EachCallIsRecordedUnderItsOwnName) {
    const WindowId id = sim.add_game_window({0, 0, 800, 600});
    const MonitorInfo monitor = sim.monitors().list()[0];
    // The sessions and the handle outlive the single cases because later ones use what earlier
    // ones made. The table's order therefore matters: open before grab, grab before close, add
    // before remove.
    std::unique_ptr<CaptureSession> first, fallback;
    // Press and release go out in one send, which must be recorded as one call.
    const InputEvent tap[] = {InputEvent::mouse(MouseButton::left, false), InputEvent::mouse(MouseButton::left, true)};
    KeyListener::Handle handle = 0;
    const std::pair<sim::Call, std::function<void()>> cases[] = {
        {sim::Call::top_level, [&] { sim.windows().top_level(); }},
        {sim::Call::exists, [&] { sim.windows().exists(id); }},
        {sim::Call::is_visible, [&] { sim.windows().is_visible(id); }},
        {sim::Call::title, [&] { sim.windows().title(id); }},
        {sim::Call::class_name, [&] { sim.windows().class_name(id); }},
        {sim::Call::client_rect, [&] { sim.windows().client_rect(id); }},
        {sim::Call::frame_rect, [&] { sim.windows().frame_rect(id); }},
        {sim::Call::set_frame_rect, [&] { sim.windows().set_frame_rect(id, 0, 0, 900, 700); }},
        {sim::Call::is_minimized, [&] { sim.windows().is_minimized(id); }},
        {sim::Call::show_state, [&] { sim.windows().show_state(id); }},
        {sim::Call::restore, [&] { sim.windows().restore(id); }},
        {sim::Call::window_at,
         [&] {
             sim.windows().window_at({5, 5});
         }},
        {sim::Call::root_of, [&] { sim.windows().root_of(id); }},
        {sim::Call::foreground, [&] { sim.windows().foreground(); }},
        {sim::Call::set_foreground, [&] { sim.windows().set_foreground(id); }},
        {sim::Call::process_of, [&] { sim.windows().process_of(id); }},
        {sim::Call::monitors_list, [&] { sim.monitors().list(); }},
        {sim::Call::monitors_monitor_of, [&] { sim.monitors().monitor_of(id); }},
        {sim::Call::capture_open_first, [&] { first = sim.capture().open(CaptureKind::first, monitor); }},
        {sim::Call::capture_open_fallback, [&] { fallback = sim.capture().open(CaptureKind::fallback, monitor); }},
        {sim::Call::capture_grab_first,
         [&] {
             first->grab({0, 0, 2, 2});
         }},
        {sim::Call::capture_grab_fallback,
         [&] {
             fallback->grab({0, 0, 2, 2});
         }},
        {sim::Call::capture_close_first, [&] { first->close(); }},
        {sim::Call::capture_close_fallback, [&] { fallback->close(); }},
        {sim::Call::capture_enter_thread, [&] { sim.capture().enter_thread(); }},
        {sim::Call::cursor, [&] { sim.input().cursor(); }},
        {sim::Call::set_cursor,
         [&] {
             sim.input().set_cursor({1, 2});
         }},
        {sim::Call::send, [&] { sim.input().send(tap); }},
        {sim::Call::scan_code, [&] { sim.input().scan_code(0x41); }},
        {sim::Call::keys_scan_codes, [&] { sim.keys().scan_codes("f12"); }},
        {sim::Call::keys_add, [&] { handle = sim.keys().add("f12", [] {}); }},
        {sim::Call::keys_remove, [&] { sim.keys().remove(handle); }},
        {sim::Call::is_admin, [&] { sim.process().is_admin(); }},
        {sim::Call::set_dpi_awareness, [&] { sim.process().set_dpi_awareness(); }},
        {sim::Call::dpi_awareness, [&] { sim.process().dpi_awareness(); }},
        {sim::Call::ui_language, [&] { sim.process().ui_language(); }},
        {sim::Call::message_box, [&] { sim.process().message_box("t", "c", MessageIcon::information); }},
        {sim::Call::set_app_id, [&] { sim.process().set_app_id("zelto"); }},
        {sim::Call::error_beep, [&] { sim.process().error_beep(); }},
        {sim::Call::processor_name, [&] { sim.process().processor_name(); }},
        {sim::Call::memory, [&] { sim.process().memory(); }},
        {sim::Call::os_version, [&] { sim.process().os_version(); }},
        {sim::Call::desktop_folder, [&] { sim.process().desktop_folder(); }},
        {sim::Call::show_in_file_manager, [&] { sim.process().show_in_file_manager("/home/sim/Desktop/a b.zip"); }},
    };
    // A call name added to the list without a case here stops the test before any case runs.
    ASSERT_EQ(std::size(cases), std::size(sim::kCallNames)) << "a call without a case";
    for (const auto& [call, make] : cases) {
        const std::string name(sim::call_name(call));
        SCOPED_TRACE(name);
        // Starting each case from an empty record also catches a call that quietly records a
        // second one.
        sim.clear_calls();
        make();
        ASSERT_EQ(sim.calls().size(), 1u);
        const std::string recorded = sim.calls()[0];
        // Some records carry arguments after a space, as in "set_frame_rect 1 0 0 900 700".
        // Cutting at the first space leaves the name; without a space, find gives npos and substr
        // keeps the whole text.
        EXPECT_EQ(recorded.substr(0, recorded.find(' ')), name);
        EXPECT_EQ(sim.count(call), 1u);
    }
}

TEST_F(SimDesktop, ProcessFactsFollowTheScript) {
    Process& p = sim.process();
    EXPECT_EQ(p.dpi_awareness(), "unaware");
    p.set_dpi_awareness();
    // The awareness is state that the setter changes, not a fixed answer.
    EXPECT_EQ(p.dpi_awareness(), "per-monitor-v2");
    sim.fail("processor_name", "registry");
    EXPECT_THROW(p.processor_name(), OsError);
    p.message_box("hi", "Zelto Pro", MessageIcon::error);
    // Asserting the count first keeps the index below from reading an empty list.
    ASSERT_EQ(sim.message_boxes().size(), 1u);
    EXPECT_EQ(sim.message_boxes()[0].caption, "Zelto Pro");
}

}  // namespace
}  // namespace zelto::platform
