#pragma once
// A global key listener: a low-level keyboard hook on a listener thread of its
// own. The hook only observes: every key goes on to the focused program.
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/keys.hpp"
#include "platform/platform.hpp"

namespace zelto::platform::win32 {

class Win32KeyListener final : public KeyListener {
public:
    Win32KeyListener() = default;
    Win32KeyListener(const Win32KeyListener&) = delete;
    Win32KeyListener& operator=(const Win32KeyListener&) = delete;
    ~Win32KeyListener() override;

    std::vector<int> scan_codes(std::string_view key_name) override;
    Handle add(std::string_view key_name, std::function<void()> on_press) override;
    void remove(Handle handle) override;

private:
    struct Entry {
        std::uint16_t vk = 0;
        std::uint16_t scan = 0;
        bool extended = false;
        std::function<void()> on_press;
    };

    void start_locked(std::unique_lock<std::mutex>& lock);
    void stop_thread();
    void run();
    void dispatch(unsigned vk, unsigned scan, bool extended);

    std::mutex lifecycle_;  // held while the listener thread is started or stopped
    std::mutex mutex_;      // guards everything below
    std::map<Handle, Entry> handlers_;
    Handle next_handle_ = 1;
    std::thread thread_;
    unsigned long thread_id_ = 0;
    enum class State { stopped, starting, running, failed } state_ = State::stopped;
    unsigned long start_error_ = 0;
    std::condition_variable started_;

    // Held while handlers run, so that remove() can wait for a running call.
    std::mutex dispatching_;
};

}  // namespace zelto::platform::win32
