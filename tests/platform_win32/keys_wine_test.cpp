// The global key listener of the Windows backend: a low-level keyboard hook on
// its own thread that sees every press and swallows none.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "platform/keys.hpp"
#include "platform/win32/input.hpp"
#include "platform/win32/key_listener.hpp"
#include "platform/win32/windows.hpp"
#include "test_window.hpp"

namespace zelto::platform::win32 {
namespace {

using testing::eventually;
using testing::TestWindow;

// Injected keys are observed at two ends: by the listener's handlers and by the test window in
// front. Handlers run on the listener's thread, hence the atomic counters and the waits with
// eventually. They capture the test's locals by reference, so a handle has to be removed before
// those locals go out of scope.
class KeyListenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        game = std::make_unique<TestWindow>();
        testing::place_in_front(windows, *game);
        game->clear();
    }

    void press(std::uint16_t vk) {
        const std::uint16_t scan = input.scan_code(vk);
        const auto key = key_of_vk(vk);
        // A key missing from the table is sent without the extended flag.
        const bool extended = key && key->extended;
        const InputEvent events[] = {InputEvent::key(vk, scan, extended, false),
                                     InputEvent::key(vk, scan, extended, true)};
        ASSERT_EQ(input.send(events).sent, 2u);
    }
    // The presses of a key that reached the window.
    static int presses(const std::vector<testing::ReceivedMessage>& ms, std::uint16_t vk) {
        int n = 0;
        // Only WM_KEYDOWN counts, so a release adds nothing, and neither does a key that arrives
        // as WM_SYSKEYDOWN.
        for (const auto& m : ms)
            if (m.message == WM_KEYDOWN && m.vk == vk) ++n;
        return n;
    }
    // n is the total since SetUp cleared the window, not the number of new presses.
    bool wait_received(std::uint16_t vk, int n) const {
        return game->wait_for([&](const auto& ms) { return presses(ms, vk) >= n; });
    }

    Win32Windows windows;
    Win32Input input;
    Win32KeyListener keys;
    std::unique_ptr<TestWindow> game;
};

TEST_F(KeyListenerTest, KnowsTheScanCodesOfKeyNamesInAnyLetterCase) {
    EXPECT_EQ(keys.scan_codes("f12"), std::vector<int>{0x58});
    EXPECT_EQ(keys.scan_codes("F12"), std::vector<int>{0x58});
    EXPECT_EQ(keys.scan_codes("esc"), std::vector<int>{0x01});
    EXPECT_EQ(keys.scan_codes("a"), std::vector<int>{0x1E});
    // An unknown name throws both when looked up and when a handler is added for it.
    EXPECT_THROW(keys.scan_codes("f13x"), InvalidValueError);
    EXPECT_THROW(keys.add("nokey", [] {}), InvalidValueError);
}

TEST_F(KeyListenerTest, SeesASyntheticF12PressOnItsOwnThreadAndPassesItOn) {
    std::atomic<int> calls{0};
    std::atomic<DWORD> thread{0};
    const auto handle = keys.add("f12", [&] {
        // The thread id is stored before the count goes up, so once the test sees a call it can
        // also rely on the id.
        thread = GetCurrentThreadId();
        ++calls;
    });

    press(VK_F12);
    ASSERT_TRUE(eventually([&] { return calls.load() >= 1; }));
    // Not swallowed: the focused window got the key too, scan code and all.
    ASSERT_TRUE(wait_received(VK_F12, 1));
    const auto ms = game->messages();
    const auto f12 = std::find_if(ms.begin(), ms.end(), [](const auto& m) { return m.vk == VK_F12; });
    ASSERT_NE(f12, ms.end());
    EXPECT_EQ(f12->scan, 0x58u);
    // The wait above accepts one or more calls; a double call would show here.
    EXPECT_EQ(calls.load(), 1) << "one press, one call (the release is no press)";
    EXPECT_NE(thread.load(), GetCurrentThreadId());
    keys.remove(handle);
}

TEST_F(KeyListenerTest, CallsOnlyForItsOwnKey) {
    std::atomic<int> f12{0}, esc{0};
    const auto h1 = keys.add("f12", [&] { ++f12; });
    const auto h2 = keys.add("ESC", [&] { ++esc; });
    // No handler is registered for this key, so neither counter may move.
    press('A');
    press(VK_F12);
    ASSERT_TRUE(eventually([&] { return f12.load() == 1; }));
    // The hook sees keys in order: the "a" came and went before the F12.
    EXPECT_EQ(esc.load(), 0);
    ASSERT_TRUE(wait_received('A', 1));
    press(VK_ESCAPE);
    ASSERT_TRUE(eventually([&] { return esc.load() == 1; }));
    EXPECT_EQ(f12.load(), 1);
    keys.remove(h1);
    keys.remove(h2);
}

TEST_F(KeyListenerTest, ARemovedHandlerIsNeverCalledAgainAndTheListenerComesBack) {
    std::atomic<int> first{0}, second{0};
    const auto h1 = keys.add("f12", [&] { ++first; });
    const auto h2 = keys.add("f12", [&] { ++second; });
    keys.remove(h1);
    keys.remove(h1);      // unknown by now: ignored
    keys.remove(987654);  // never given: ignored
    press(VK_F12);
    // Once the second handler has run, the press is known to have reached the listener, which
    // gives the zero checked next its meaning.
    ASSERT_TRUE(eventually([&] { return second.load() == 1; }));
    EXPECT_EQ(first.load(), 0);

    // The last handler gone, the listener thread ends; a new handler starts it again.
    keys.remove(h2);
    press(VK_F12);
    // Two in total: the earlier press and this one, which arrives although no handler is left.
    // Waiting for it also gives a wrong call time to show before `second` is checked.
    ASSERT_TRUE(wait_received(VK_F12, 2));
    EXPECT_EQ(second.load(), 1);
    // `first` is still 0 here, so a count of 1 can only come from this new handler.
    const auto h3 = keys.add("f12", [&] { ++first; });
    press(VK_F12);
    ASSERT_TRUE(eventually([&] { return first.load() == 1; }));
    EXPECT_EQ(second.load(), 1);
    keys.remove(h3);
}

TEST_F(KeyListenerTest, AFailingHandlerDoesNotStopTheOthersAndAHandlerMayRemoveItself) {
    std::atomic<int> after{0};
    // Declared ahead of add because the handler needs the handle that add returns. It is assigned
    // before the first press, so the handler reads the real value.
    KeyListener::Handle self = 0;
    std::atomic<int> self_calls{0};
    const auto failing = keys.add("f12", [] { throw std::runtime_error("handler fault"); });
    self = keys.add("f12", [&] {
        ++self_calls;
        // This runs inside a handler on the listener's thread, so remove must not wait for the
        // running handler to finish.
        keys.remove(self);
    });
    // Added after the throwing and the self-removing handler, it shows that neither keeps a later
    // one from being called.
    const auto counting = keys.add("f12", [&] { ++after; });
    press(VK_F12);
    ASSERT_TRUE(eventually([&] { return after.load() == 1; }));
    press(VK_F12);
    ASSERT_TRUE(eventually([&] { return after.load() == 2; }));
    // The second press has been handled by now, so a count still at 1 proves the self-removal took
    // effect.
    EXPECT_EQ(self_calls.load(), 1);
    keys.remove(failing);
    keys.remove(counting);
}

}  // namespace
}  // namespace zelto::platform::win32
