#pragma once
// The global key listener: XInput2 raw key presses, selected on the root
// window, read on a thread of its own with a connection of its own. Raw
// events are copies: the focused window still gets the key.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/platform.hpp"
#include "platform/x11/connection.hpp"

namespace zelto::platform::x11 {

class X11KeyListener : public KeyListener {
public:
    // Handlers run on the listener's thread; they may remove handlers but
    // must not add any.
    X11KeyListener() = default;
    ~X11KeyListener() override;

    std::vector<int> scan_codes(std::string_view key_name) override;
    Handle add(std::string_view key_name, std::function<void()> on_press) override;
    void remove(Handle handle) override;

private:
    struct Entry {
        unsigned keycode;
        std::function<void()> on_press;
    };
    // The X key code of a key name; InvalidValueError for an unknown name.
    unsigned keycode(std::string_view key_name);
    void start();  // with life_ held
    void stop();   // with life_ held
    void run(int xi_opcode);
    void dispatch(unsigned keycode);

    std::mutex life_;             // the thread and its connection
    std::recursive_mutex mutex_;  // handlers; held while one runs
    std::map<Handle, Entry> handlers_;
    Handle next_ = 1;

    std::unique_ptr<Connection> c_;
    std::thread thread_;
    std::atomic<std::thread::id> listener_thread_{};
    int wake_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
};

}  // namespace zelto::platform::x11
