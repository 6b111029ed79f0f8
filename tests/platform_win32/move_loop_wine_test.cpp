// The panel's DPI watch against the move loop messages of a real window under
// Wine: the window's procedure hands each message on as Qt hands it to the
// panel's native event filter, a MSG of the type "windows_generic_MSG".
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>

#include "platform/move_loop.hpp"
#include "ui/kit/dpi_watch.hpp"

namespace zelto::ui {
namespace {

// A top-level window on the test's own thread, so that a message sent to it
// has reached its procedure when SendMessageW returns.
class WatchedWindow {
public:
    explicit WatchedWindow(DpiWatch* watch) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = &WatchedWindow::procedure;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"ZeltoMoveLoopTest";
        RegisterClassExW(&wc);  // a second registration of the same class fails harmlessly
        hwnd_ = CreateWindowExW(0, wc.lpszClassName, L"panel", WS_OVERLAPPEDWINDOW, 100, 100, 400, 300, nullptr,
                                nullptr, wc.hInstance, nullptr);
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(watch));
        ShowWindow(hwnd_, SW_SHOWNORMAL);
    }
    ~WatchedWindow() { DestroyWindow(hwnd_); }
    WatchedWindow(const WatchedWindow&) = delete;
    WatchedWindow& operator=(const WatchedWindow&) = delete;

    HWND hwnd() const { return hwnd_; }
    std::uint64_t id() const { return reinterpret_cast<std::uintptr_t>(hwnd_); }

private:
    static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
        if (auto* watch = reinterpret_cast<DpiWatch*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) {
            MSG msg{};
            msg.hwnd = hwnd;
            msg.message = message;
            msg.wParam = wparam;
            msg.lParam = lparam;
            watch->see("windows_generic_MSG", &msg);
        }
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }

    HWND hwnd_ = nullptr;
};

// The window stands on a 144 DPI monitor; the panel was built for 96.
constexpr WindowFacts kOnTheOtherMonitor{true, false, {700, 100}, 144};
constexpr WindowFacts kShiftedOnIt{true, false, {760, 140}, 144};

TEST(DpiWatchDuringMove, NoPendingDpiBetweenTheLoopsMessages) {
    ASSERT_TRUE(platform::move_loop_reported());
    DpiWatch watch;
    WatchedWindow panel(&watch);
    WatchedWindow other(nullptr);
    ASSERT_NE(panel.hwnd(), nullptr);
    watch.set_window(panel.id());

    SendMessageW(panel.hwnd(), WM_ENTERSIZEMOVE, 0, 0);
    for (int poll = 0; poll < 3; ++poll) {  // held still mid-drag, the button down
        SCOPED_TRACE(poll);
        EXPECT_EQ(watch.pending(kOnTheOtherMonitor, 96), std::nullopt);
    }
    // The window is moved by the loop itself, and another window's loop ends.
    SetWindowPos(panel.hwnd(), nullptr, 160, 140, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(other.hwnd(), WM_EXITSIZEMOVE, 0, 0);
    EXPECT_EQ(watch.pending(kOnTheOtherMonitor, 96), std::nullopt);

    SendMessageW(panel.hwnd(), WM_EXITSIZEMOVE, 0, 0);
    EXPECT_EQ(watch.pending(kShiftedOnIt, 96), 144);  // the first poll after the loop
}

TEST(DpiWatchDuringMove, OnlyTheGenericMessagesOfTheWatchedWindowCount) {
    WatchedWindow panel(nullptr);
    MSG msg{};
    msg.hwnd = panel.hwnd();
    msg.message = WM_ENTERSIZEMOVE;
    EXPECT_EQ(platform::move_loop_edge("windows_generic_MSG", &msg, panel.id()), platform::MoveLoopEdge::entered);
    EXPECT_EQ(platform::move_loop_edge("windows_generic_MSG", &msg, panel.id() + 8), platform::MoveLoopEdge::none);
    EXPECT_EQ(platform::move_loop_edge("windows_dispatcher_MSG", &msg, panel.id()), platform::MoveLoopEdge::none);
    EXPECT_EQ(platform::move_loop_edge("windows_generic_MSG", nullptr, panel.id()), platform::MoveLoopEdge::none);
    msg.message = WM_EXITSIZEMOVE;
    EXPECT_EQ(platform::move_loop_edge("windows_generic_MSG", &msg, panel.id()), platform::MoveLoopEdge::exited);
    msg.message = WM_MOVE;
    EXPECT_EQ(platform::move_loop_edge("windows_generic_MSG", &msg, panel.id()), platform::MoveLoopEdge::none);
}

}  // namespace
}  // namespace zelto::ui
