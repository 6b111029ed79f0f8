// The release of a held key or button reaches the game window while another
// window is in front: besides the injected release, which goes to the window
// in front, the game's window gets its key-up or button-up message posted,
// with the lParam the system would give it.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "platform/win32/input.hpp"
#include "platform/win32/util.hpp"
#include "platform/win32/windows.hpp"
#include "test_window.hpp"

namespace zelto::platform::win32 {
namespace {

using namespace std::chrono_literals;
using testing::ReceivedMessage;
using testing::TestWindow;

// A window of the test's own thread stands for the game behind the panel:
// what is posted to it waits in this thread's queue, where the test reads it.
class QueuedGame {
public:
    QueuedGame() {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"HeldReleaseGame";
        RegisterClassExW(&wc);  // a second registration fails harmlessly
        hwnd_ = CreateWindowExW(0, wc.lpszClassName, L"Rise of Kingdoms", WS_OVERLAPPEDWINDOW, 100, 100, 800, 600,
                                nullptr, nullptr, wc.hInstance, nullptr);
        ShowWindow(hwnd_, SW_SHOWNORMAL);
    }
    ~QueuedGame() { DestroyWindow(hwnd_); }
    QueuedGame(const QueuedGame&) = delete;
    QueuedGame& operator=(const QueuedGame&) = delete;

    HWND hwnd() const { return hwnd_; }
    WindowId id() const { return to_id(hwnd_); }

    // The next message of [first, last] in the window's queue, looked for up to `limit`.
    std::optional<MSG> next(UINT first, UINT last, std::chrono::milliseconds limit = testing::kPatience) const {
        MSG m{};
        if (!testing::eventually([&] { return PeekMessageW(&m, hwnd_, first, last, PM_REMOVE) != FALSE; }, limit))
            return std::nullopt;
        return m;
    }

private:
    HWND hwnd_ = nullptr;
};

class HeldKeyReachesTheGame : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(game.hwnd(), nullptr);
        testing::place_in_front(windows, panel);
        ASSERT_EQ(windows.foreground(), panel.id());
        ASSERT_NE(windows.foreground(), game.id());
        panel.clear();
    }

    Win32Windows windows;
    Win32Input input;
    QueuedGame game;
    TestWindow panel{TestWindow::Options{L"ZeltoPanel", L"Zelto Pro", SW_SHOWNORMAL, RECT{0, 0, 640, 480}}};
};

struct KeyCase {
    const char* name;
    std::uint16_t vk;
    bool extended;
    UINT message;
};

class HeldKeyReachesTheGameKeys : public HeldKeyReachesTheGame, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(HeldKeyReachesTheGameKeys, ReachesTheGamesQueueAsItsKeyUpMessage) {
    const KeyCase& k = GetParam();
    const std::uint16_t scan = input.scan_code(k.vk);
    const InputEvent up = InputEvent::key(k.vk, scan, k.extended, true);
    const SendResult result = input.release(game.id(), up);
    EXPECT_EQ(result.sent, 1u);
    EXPECT_EQ(result.error, 0);

    const auto m = game.next(WM_KEYFIRST, WM_KEYLAST);
    ASSERT_TRUE(m) << "no release reached the game";
    EXPECT_EQ(m->message, k.message);
    EXPECT_EQ(m->wParam, WPARAM{k.vk});
    const auto bits = static_cast<DWORD>(m->lParam);
    EXPECT_EQ(bits & 0xFFFFu, 1u) << "repeat count";
    EXPECT_EQ((bits >> 16) & 0xFFu, DWORD{scan});
    EXPECT_EQ(((bits >> 24) & 1u) != 0, k.extended);
    EXPECT_EQ((bits >> 29) & 1u, 0u) << "context: alt is not down";
    EXPECT_EQ(bits >> 30, 3u) << "previous state down, transition up";
    EXPECT_FALSE(game.next(WM_KEYFIRST, WM_KEYLAST, 0ms)) << "one release";

    // The injected release went to the window in front: the system's own key
    // state came up there.
    EXPECT_TRUE(panel.wait_for([&](const std::vector<ReceivedMessage>& ms) {
        for (const auto& r : ms)
            if ((r.message == WM_KEYUP || r.message == WM_SYSKEYUP) && r.vk == k.vk) return true;
        return false;
    }));
}

INSTANTIATE_TEST_SUITE_P(Keys, HeldKeyReachesTheGameKeys,
                         ::testing::Values(KeyCase{"right", VK_RIGHT, true, WM_KEYUP},
                                           KeyCase{"space", VK_SPACE, false, WM_KEYUP},
                                           KeyCase{"alt", VK_MENU, false, WM_SYSKEYUP}),
                         [](const ::testing::TestParamInfo<KeyCase>& key) { return std::string(key.param.name); });

TEST_F(HeldKeyReachesTheGame, AButtonReachesTheGamesQueueAtTheCursorInClientPixels) {
    // The windows go to the cursor, not the cursor to them: under Wine a
    // cursor just moved may read back elsewhere a moment later.
    const auto at = input.cursor();
    ASSERT_TRUE(at);
    // The game's client with the cursor at (300, 200) in it...
    RECT frame{};
    GetWindowRect(game.hwnd(), &frame);
    POINT origin{0, 0};
    ClientToScreen(game.hwnd(), &origin);
    SetWindowPos(game.hwnd(), nullptr, at->x - 300 - (origin.x - frame.left), at->y - 200 - (origin.y - frame.top), 0,
                 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // ...and the panel on top of it there, so the injected release goes to the panel.
    const Box pc = windows.client_rect(panel.id());
    const Box pf = windows.frame_rect(panel.id());
    windows.set_frame_rect(panel.id(), at->x - pc.width() / 2 - (pc.left - pf.left),
                           at->y - pc.height() / 2 - (pc.top - pf.top), pf.width(), pf.height());
    SetWindowPos(panel.hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // Until the panel's own thread has taken in its move, Wine reads the
    // cursor through the panel's old place, off by the move (the posted
    // release then carries that reading): the cursor reading back where it
    // stands is waited for with the windows' places.
    ASSERT_TRUE(testing::eventually([&] {
        POINT o{0, 0};
        ClientToScreen(game.hwnd(), &o);
        return o.x == at->x - 300 && o.y == at->y - 200 && windows.root_of(windows.window_at(*at)) == panel.id() &&
               input.cursor() == at;
    }));

    EXPECT_EQ(input.release(game.id(), InputEvent::mouse(MouseButton::left, true)).sent, 1u);
    // Under Wine the injected release may reach the game too, at a position of
    // Wine's own; the posted one is the release at the cursor.
    std::optional<MSG> at_cursor;
    ASSERT_TRUE(testing::eventually([&] {
        const auto m = game.next(WM_LBUTTONUP, WM_LBUTTONUP, 0ms);
        if (m && static_cast<short>(LOWORD(m->lParam)) == 300 && static_cast<short>(HIWORD(m->lParam)) == 200)
            at_cursor = m;
        return at_cursor.has_value();
    })) << "no release at the cursor reached the game";
    EXPECT_EQ(at_cursor->wParam & MK_LBUTTON, 0u) << "the released button is up";
}

}  // namespace
}  // namespace zelto::platform::win32
