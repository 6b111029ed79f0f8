// XTest input reaches the test window: clicks at the right client point, keys
// by scan code with the right key codes; and the global key listener hears a
// key without taking it from the window.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/keys.hpp"
#include "platform/x11/input.hpp"
#include "platform/x11/key_listener.hpp"
#include "platform/x11/windows.hpp"
#include "x11_harness.hpp"

namespace zelto::platform::x11 {
namespace {

using zelto::testing::TestWindow;

// An unknown name is recorded as a failure and gives an empty event, so the missing key is never
// dereferenced.
InputEvent key_event(const char* name, bool up) {
    const auto key = find_key(name);
    EXPECT_TRUE(key) << name;
    return key ? InputEvent::key(key->vk, key->scan, key->extended, up) : InputEvent{};
}

class X11InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!zelto::testing::have_display()) GTEST_SKIP();
        windows = std::make_unique<X11Windows>(shared_connection());
        input = std::make_unique<X11Input>(shared_connection());
    }

    // The game window in front, its client area at a known place.
    Box bring(TestWindow& game) {
        windows->set_frame_rect(game.id(), 200, 100, 900, 700);
        // Keys go to the window in front, so this comes before any press. It is an EXPECT because
        // ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(windows->set_foreground(game.id()));
        // The client area is read after the move, since the window manager's frame shifts it away
        // from the 200, 100 asked for.
        return windows->client_rect(game.id());
    }

    // Down and up go out as two sends, and each must report its single record as sent.
    void press(const char* name) {
        InputEvent down = key_event(name, false), up = key_event(name, true);
        EXPECT_EQ(input->send(std::span(&down, 1)).sent, 1u);
        EXPECT_EQ(input->send(std::span(&up, 1)).sent, 1u);
    }

    std::unique_ptr<X11Windows> windows;
    std::unique_ptr<X11Input> input;
};

TEST_F(X11InputTest, TheCursorGoesWhereItIsPut) {
    // The first two points are the opposite corners of a 1920 x 1080 screen, so the display must
    // be at least that large.
    for (Point p : {Point{0, 0}, Point{1919, 1079}, Point{812, 433}}) {
        EXPECT_TRUE(input->set_cursor(p));
        EXPECT_EQ(input->cursor(), std::optional<Point>(p));
    }
}

TEST_F(X11InputTest, AClickLandsOnTheClientPoint) {
    TestWindow game;
    Box client = bring(game);
    // The offsets from the client corner come back in the window's report: button 1 at 123 45.
    ASSERT_TRUE(input->set_cursor({client.left + 123, client.top + 45}));
    InputEvent down = InputEvent::mouse(MouseButton::left, false);
    InputEvent up = InputEvent::mouse(MouseButton::left, true);
    EXPECT_EQ(input->send(std::span(&down, 1)).sent, 1u);
    EXPECT_EQ(input->send(std::span(&up, 1)).sent, 1u);
    EXPECT_EQ(game.wait_for("press").value_or("none"), "press 1 123 45");
    EXPECT_EQ(game.wait_for("release").value_or("none"), "release 1 123 45");

    ASSERT_TRUE(input->set_cursor({client.left + 7, client.top + 600}));
    // Both records go out in one send. X numbers the right button 3, as 2 is the middle one.
    InputEvent right[] = {InputEvent::mouse(MouseButton::right, false), InputEvent::mouse(MouseButton::right, true)};
    EXPECT_EQ(input->send(right).sent, 2u);
    EXPECT_EQ(game.wait_for("press").value_or("none"), "press 3 7 600");
}

TEST_F(X11InputTest, KeysArriveWithTheKeyCodesOfTheirScanCodes) {
    TestWindow game;
    bring(game);
    // Digits, letters, a function key and the extended navigation keys; each
    // must reach the window as its own key, not the keypad key of its scan code.
    const std::pair<const char*, int> keys[] = {
        {"6", 15},      {"0", 19},     {"7", 16},       {"a", 38},         {"space", 65},
        {"f5", 71},     {"pgup", 112}, {"pgdn", 117},   {"left", 113},     {"up", 111},
        {"right", 114}, {"down", 116}, {"delete", 119}, {"backspace", 22}, {"esc", 9},
    };
    // For plain keys the X key code is the scan code plus 8: "a" is 0x1E, or 30, and arrives as
    // 38. For "pgup", 0x49, the same sum gives 81, which is keypad 9; the extended flag must lead
    // to 112 instead.
    for (const auto& [name, code] : keys) {
        press(name);
        EXPECT_EQ(game.wait_for("keydown").value_or("none"), "keydown " + std::to_string(code)) << name;
        EXPECT_EQ(game.wait_for("keyup").value_or("none"), "keyup " + std::to_string(code)) << name;
    }
}

TEST_F(X11InputTest, ARecordWithoutAKeyStopsTheSend) {
    TestWindow game;
    bring(game);
    // The third record has scan code 0 and so names no key. The valid "b" after it must not go out
    // either.
    InputEvent events[] = {key_event("a", false), key_event("a", true), InputEvent::key(0x41, 0, false, false),
                           key_event("b", false)};
    SendResult result = input->send(events);
    // The count covers only the records before the bad one, the down and up of "a".
    EXPECT_EQ(result.sent, 2u);
    EXPECT_NE(result.error, 0);
    EXPECT_EQ(game.wait_for("keydown").value_or("none"), "keydown 38");
    EXPECT_EQ(game.wait_for("keyup").value_or("none"), "keyup 38");
    auto rest = game.drain();
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(rest.empty()) << rest.front();
}

// ---------------------------------------------------------------- key listener

class Presses {
public:
    // Handlers call this while the test's thread waits or reads, so the count is touched only
    // under the mutex.
    void add() {
        std::lock_guard g(m_);
        ++count_;
        cv_.notify_all();
    }
    bool wait_for(int n) {
        std::unique_lock g(m_);
        // The condition is checked before sleeping, so presses that came before the call count
        // too. False means the patience ran out first.
        return cv_.wait_for(g, zelto::testing::kPatience, [&] { return count_ >= n; });
    }
    int count() {
        std::lock_guard g(m_);
        return count_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int count_ = 0;
};

TEST_F(X11InputTest, TheListenerHearsF12AndTheWindowStillGetsIt) {
    TestWindow game;
    bring(game);
    X11KeyListener listener;
    Presses f12, esc;
    auto h12 = listener.add("F12", [&] { f12.add(); });
    listener.add("esc", [&] { esc.add(); });

    press("f12");
    EXPECT_TRUE(f12.wait_for(1));
    EXPECT_EQ(game.wait_for("keydown").value_or("none"), "keydown 96") << "the key was swallowed";
    press("a");
    EXPECT_EQ(game.wait_for("keydown").value_or("none"), "keydown 38");
    // The "a" in between must not have called either handler.
    EXPECT_EQ(f12.count(), 1);
    EXPECT_EQ(esc.count(), 0);

    listener.remove(h12);
    press("f12");
    press("esc");
    // Esc is pressed after the second F12, so once it has been heard the listener has had its
    // chance to call the removed handler.
    EXPECT_TRUE(esc.wait_for(1));
    EXPECT_EQ(f12.count(), 1) << "a removed handler was called";
    listener.remove(h12);  // unknown by now: ignored
}

TEST_F(X11InputTest, TheListenerStopsAndStartsAgain) {
    X11KeyListener listener;
    Presses p;
    auto h = listener.add("f12", [&] { p.add(); });
    listener.remove(h);  // the last handler: the thread ends
    h = listener.add("f12", [&] { p.add(); });
    press("f12");
    EXPECT_TRUE(p.wait_for(1));
    // Ends with a handler still registered.
}

TEST_F(X11InputTest, AHandlerMayRemoveItself) {
    X11KeyListener listener;
    Presses once, always;
    // The handle is known only when add returns, so the handler captures the variable by
    // reference; no key is pressed before it is set.
    KeyListener::Handle h = 0;
    h = listener.add("f12", [&] {
        // The removal happens inside the handler's own call, so a remove that waited for running
        // handlers to finish would hang here.
        listener.remove(h);
        once.add();
    });
    // F11 serves as a marker: it is pressed after each F12, so when its count arrives the F12
    // before it has been dealt with. It also keeps one handler registered after the other has
    // gone.
    listener.add("f11", [&] { always.add(); });
    press("f12");
    press("f11");
    ASSERT_TRUE(always.wait_for(1));
    press("f12");
    press("f11");
    ASSERT_TRUE(always.wait_for(2));
    EXPECT_EQ(once.count(), 1);
}

// A plain test without the fixture: names are looked up or refused here, and no key is sent.
TEST(X11KeyListenerNames, KnownAndUnknownNames) {
    X11KeyListener listener;
    EXPECT_EQ(listener.scan_codes("f12"), std::vector<int>{0x58});
    EXPECT_EQ(listener.scan_codes("F12"), std::vector<int>{0x58});
    EXPECT_EQ(listener.scan_codes("esc"), std::vector<int>{0x01});
    EXPECT_THROW(listener.scan_codes("f13"), InvalidValueError);
    EXPECT_THROW(listener.scan_codes("hyper"), InvalidValueError);
    // An unknown name must be refused by add itself, not silently registered as a handler that is
    // never called.
    EXPECT_THROW(listener.add("f13", [] {}), InvalidValueError);
}

}  // namespace
}  // namespace zelto::platform::x11
