#include "platform/win32/key_listener.hpp"

#include "platform/keys.hpp"
#include "platform/win32/util.hpp"

namespace zelto::platform::win32 {

namespace {

// Posted by the hook to its own thread: the handlers run after the hook has
// returned, so a slow handler never delays the keyboard.
constexpr UINT kKeyMessage = WM_APP + 1;

LRESULT CALLBACK keyboard_hook(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HC_ACTION && (wparam == WM_KEYDOWN || wparam == WM_SYSKEYDOWN)) {
        const auto* info = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lparam);
        const WPARAM key =
            (static_cast<WPARAM>(info->vkCode) & 0xFFFF) | ((static_cast<WPARAM>(info->scanCode) & 0xFFFF) << 16);
        const LPARAM extended = (info->flags & LLKHF_EXTENDED) ? 1 : 0;
        PostThreadMessageW(GetCurrentThreadId(), kKeyMessage, key, extended);
    }
    // Never swallow: the key always goes on.
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

}  // namespace

Win32KeyListener::~Win32KeyListener() { stop_thread(); }

std::vector<int> Win32KeyListener::scan_codes(std::string_view key_name) {
    const Key key = known_key(key_name);
    // The current layout's scan code; the table's US one where it has none.
    UINT scan = MapVirtualKeyW(key.vk, MAPVK_VK_TO_VSC);
    if (scan == 0) scan = key.scan;
    return {static_cast<int>(scan)};
}

KeyListener::Handle Win32KeyListener::add(std::string_view key_name, std::function<void()> on_press) {
    const Key key = known_key(key_name);
    Entry entry;
    entry.vk = key.vk;
    entry.scan = static_cast<std::uint16_t>(scan_codes(key_name).front());
    entry.extended = key.extended;
    entry.on_press = std::move(on_press);

    std::lock_guard life(lifecycle_);
    std::unique_lock lock(mutex_);
    start_locked(lock);
    const Handle handle = next_handle_++;
    handlers_.emplace(handle, std::move(entry));
    return handle;
}

void Win32KeyListener::remove(Handle handle) {
    unsigned long listener = 0;
    {
        std::lock_guard lock(mutex_);
        if (handlers_.erase(handle) == 0) return;
        listener = thread_id_;
    }
    // A handler removing a handler: the listener cannot wait for itself, and
    // stays until the next removal from outside or the end.
    if (GetCurrentThreadId() == listener) return;
    {
        // Wait for a call that may have begun before the erase.
        std::lock_guard wait(dispatching_);
    }
    // An add() racing with this removal either comes first (then the listener
    // is still needed) or waits and starts a new listener.
    std::lock_guard life(lifecycle_);
    bool idle = false;
    {
        std::lock_guard lock(mutex_);
        idle = handlers_.empty();
    }
    if (idle) stop_thread();
}

void Win32KeyListener::start_locked(std::unique_lock<std::mutex>& lock) {
    if (state_ == State::running) return;
    if (thread_.joinable()) {
        // A listener thread that has ended (failed, or its loop stopped).
        lock.unlock();
        stop_thread();
        lock.lock();
        if (state_ == State::running) return;
    }
    state_ = State::starting;
    thread_ = std::thread([this] { run(); });
    started_.wait(lock, [this] { return state_ != State::starting; });
    if (state_ == State::failed) {
        const unsigned long code = start_error_;
        lock.unlock();
        stop_thread();
        throw OsError("SetWindowsHookExW(WH_KEYBOARD_LL): " + error_text(code), static_cast<long>(code));
    }
}

void Win32KeyListener::stop_thread() {
    std::thread worker;
    {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable()) return;
        if (thread_id_ != 0) PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
        worker = std::move(thread_);
    }
    worker.join();
    std::lock_guard lock(mutex_);
    thread_id_ = 0;
    if (state_ != State::starting) state_ = State::stopped;
}

void Win32KeyListener::run() {
    // Make sure the thread has a message queue before anyone posts to it.
    MSG msg;
    PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, keyboard_hook, GetModuleHandleW(nullptr), 0);
    {
        std::lock_guard lock(mutex_);
        thread_id_ = GetCurrentThreadId();
        if (!hook) {
            start_error_ = GetLastError();
            state_ = State::failed;
        } else {
            state_ = State::running;
        }
    }
    started_.notify_all();
    if (!hook) return;

    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.hwnd == nullptr && msg.message == kKeyMessage) {
            dispatch(static_cast<unsigned>(msg.wParam & 0xFFFF), static_cast<unsigned>((msg.wParam >> 16) & 0xFFFF),
                     msg.lParam != 0);
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    UnhookWindowsHookEx(hook);
    // Also when the loop ended on its own (GetMessageW failed): the next add()
    // then starts a new listener instead of trusting this one.
    std::lock_guard lock(mutex_);
    state_ = State::stopped;
}

void Win32KeyListener::dispatch(unsigned vk, unsigned scan, bool extended) {
    std::lock_guard running(dispatching_);
    std::vector<std::pair<Handle, std::function<void()>>> calls;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [handle, entry] : handlers_) {
            // Injected keys report the virtual-key code the system derived from
            // the scan code; match either, and keep keypad twins apart.
            const bool same_vk = vk == entry.vk;
            const bool same_scan = entry.scan != 0 && scan == entry.scan && extended == entry.extended;
            if (same_vk || same_scan) calls.emplace_back(handle, entry.on_press);
        }
    }
    for (auto& [handle, call] : calls) {
        {
            // A handler removed by an earlier one in this round is skipped.
            std::lock_guard lock(mutex_);
            if (!handlers_.count(handle)) continue;
        }
        try {
            call();
        } catch (...) {
            // A failing handler must not end the listener.
        }
    }
}

}  // namespace zelto::platform::win32
