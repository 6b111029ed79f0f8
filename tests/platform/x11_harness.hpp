// Helpers of the x11 tests: the test window as a child process that tells
// what it received.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/input.hpp"
#include "support/eventually.hpp"

namespace zelto::testing {

// Game input settings without the human pauses: no jitter, no pause before
// an action, short cursor paths and holds.
core::InputSettings fast_input();

// The display of the test desktop; fails the calling test when there is none.
bool have_display();

// The test window program, started on construction and ended on destruction.
// Its stdout lines ("ready", "press", "keydown", ...) are read in order.
class TestWindow {
public:
    struct Options {
        Options() = default;
        // Another plain test window, as most tests need one.
        Options(std::string title_, std::string wm_class_, int width_, int height_)
            : title(std::move(title_)), wm_class(std::move(wm_class_)), width(width_), height(height_) {}

        std::string title = "Rise of Kingdoms";
        std::string wm_class = "UnityWndClass";
        int width = 1024;
        int height = 640;
        // Another window program taking the same options and reporting "ready <id>"
        // (tools/game_window), with its further arguments; empty: the test window.
        std::string program;
        std::vector<std::string> args;
        // Another X display (":N") to show on; empty: the test desktop's.
        std::string display;
    };

    TestWindow();
    explicit TestWindow(const Options& options);
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    // The X window id (the client window) once the window has painted.
    unsigned long id() const { return id_; }
    pid_t pid() const { return pid_; }

    // The next unread line that starts with prefix, reading on for at most
    // timeout; lines before it count as read.
    std::optional<std::string> wait_for(std::string_view prefix, std::chrono::milliseconds timeout = kPatience);
    // Every unread line that arrives within quiet of the previous one.
    std::vector<std::string> drain(std::chrono::milliseconds quiet = std::chrono::milliseconds(200));
    // Sends one command ("iconify", "maximize") and waits until it was done.
    void command(const std::string& cmd);

private:
    bool read_more(std::chrono::steady_clock::time_point deadline);

    bool own_desktop_ = true;  // on the test desktop, whose window manager is waited for
    pid_t pid_ = -1;
    int to_child_ = -1;
    int from_child_ = -1;
    unsigned long id_ = 0;
    std::string partial_;
    std::vector<std::string> lines_;
    size_t next_ = 0;
};

// A bare X server (Xvfb, no window manager) of its own for the life of the
// object; the test desktop's server runs on beside it.
class BareXServer {
public:
    BareXServer();
    ~BareXServer();
    BareXServer(const BareXServer&) = delete;
    BareXServer& operator=(const BareXServer&) = delete;

    // ":N", as Xvfb chose it.
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// Splits the test desktop's screen into RandR monitors for the life of the
// object (name and rectangle in root pixels, one of them primary); the
// screen's own monitor comes back afterwards.
class SplitScreen {
public:
    struct Part {
        std::string name;
        int x, y, width, height;
        bool primary;
    };
    explicit SplitScreen(const std::vector<Part>& parts);
    ~SplitScreen();
    SplitScreen(const SplitScreen&) = delete;
    SplitScreen& operator=(const SplitScreen&) = delete;

private:
    std::vector<unsigned long> names_;
};

}  // namespace zelto::testing
