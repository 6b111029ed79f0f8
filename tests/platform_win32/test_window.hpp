#pragma once
// A stand-in for the game under Wine: a top-level window of class
// "UnityWndClass" titled "Rise of Kingdoms", run by its own thread with a
// message loop. It paints a known picture and records the keyboard and mouse
// messages it receives, with scan codes and extended flags.
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.hpp"
#include "support/eventually.hpp"  // lets the desktop settle (window manager round trips) without sleeping blind

namespace zelto::testing {

struct ReceivedMessage {
    UINT message = 0;       // WM_KEYDOWN, WM_KEYUP, WM_LBUTTONDOWN, ...
    unsigned vk = 0;        // key messages
    unsigned scan = 0;      // key messages: bits 16-23 of lParam
    bool extended = false;  // key messages: bit 24 of lParam
    int x = 0, y = 0;       // mouse messages: client pixels
};

// The picture: a background colour with one marker rectangle.
struct Paint {
    static constexpr COLORREF background = RGB(0x20, 0x40, 0x60);
    static constexpr COLORREF marker = RGB(0xC0, 0x10, 0x30);
    static constexpr RECT marker_rect{100, 50, 300, 150};  // client pixels, right/bottom exclusive
};

class TestWindow {
public:
    struct Options {
        std::wstring class_name = L"UnityWndClass";
        std::wstring title = L"Rise of Kingdoms";
        int show = SW_SHOWNORMAL;  // SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED, SW_HIDE...
        RECT frame{120, 80, 920, 680};
    };

    TestWindow();
    explicit TestWindow(Options options);
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;
    ~TestWindow();

    HWND hwnd() const { return hwnd_; }
    platform::WindowId id() const { return static_cast<platform::WindowId>(reinterpret_cast<std::uintptr_t>(hwnd_)); }

    std::vector<ReceivedMessage> messages() const;
    void clear();
    // Waits (bounded) until `done` holds for the recorded messages.
    bool wait_for(const std::function<bool(const std::vector<ReceivedMessage>&)>& done,
                  std::chrono::milliseconds limit = kPatience) const;
    // How many times the window has painted itself so far.
    int paints() const;
    // Waits (bounded) until the window has painted itself more than `seen` times.
    bool wait_painted(int seen = 0, std::chrono::milliseconds limit = kPatience) const;

    static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

private:
    void run(Options options);
    void record(const ReceivedMessage& m);

    HWND hwnd_ = nullptr;
    std::thread thread_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<ReceivedMessage> messages_;
    bool ready_ = false;
    int paints_ = 0;
};

// Puts the window's client area at 1600 x 900 near the top-left of the screen
// and brings it to the front, on top of every other window.
void place_in_front(platform::Windows& windows, const TestWindow& window, int x = 40, int y = 30);

// A Linux path as Wine shows it to Windows programs (the Z: drive).
std::wstring wine_path(const std::string& unix_path);

}  // namespace zelto::testing
