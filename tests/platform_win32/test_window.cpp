/*
 * Runs a real top-level window on its own thread so that tests on another thread can send it input
 * and see what arrived. The constructor starts the thread and blocks until the window exists or
 * its creation has failed. From then on the message loop calls the window procedure, which finds
 * its object through the window's user data and stores key and mouse messages and a paint count.
 * One mutex guards that state, and each stored message or paint wakes the waiting functions
 * through one condition variable. Two free helpers bring a window to a known place and translate a
 * path.
 */
#include "test_window.hpp"

namespace zelto::testing {

namespace {

void register_class(const std::wstring& name) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = TestWindow::procedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = name.c_str();
    RegisterClassExW(&wc);  // a second registration of the same class fails harmlessly
}

}  // namespace

TestWindow::TestWindow() : TestWindow(Options{}) {}

TestWindow::TestWindow(Options options) {
    // Started in the body and not in the initializer list: thread_ is declared before the mutex
    // and the condition variable, so run() could otherwise use them before they are constructed.
    thread_ = std::thread([this, options] { run(options); });
    std::unique_lock lock(mutex_);
    // ready_ is also set when creation fails, so this wait ends either way; hwnd() is then null.
    changed_.wait(lock, [this] { return ready_; });
}

TestWindow::~TestWindow() {
    // Only the creating thread may destroy a window, so the close is posted. WM_CLOSE destroys it,
    // WM_DESTROY posts the quit message, the loop ends and the join returns.
    if (hwnd_) PostMessageW(hwnd_, WM_CLOSE, 0, 0);
    if (thread_.joinable()) thread_.join();
}

void TestWindow::run(Options options) {
    register_class(options.class_name);
    const RECT& f = options.frame;
    // `this` comes back in WM_NCCREATE as lpCreateParams. The frame holds edges while the call
    // takes a size: the default 120, 80, 920, 680 gives 800 x 600.
    HWND hwnd =
        CreateWindowExW(0, options.class_name.c_str(), options.title.c_str(), WS_OVERLAPPEDWINDOW, f.left, f.top,
                        f.right - f.left, f.bottom - f.top, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    {
        std::lock_guard lock(mutex_);
        hwnd_ = hwnd;
    }
    if (hwnd) {
        // Called without the lock: UpdateWindow runs the WM_PAINT handler on this same thread, and
        // that handler takes mutex_.
        ShowWindow(hwnd, options.show);
        UpdateWindow(hwnd);
    }
    {
        std::lock_guard lock(mutex_);
        ready_ = true;
    }
    changed_.notify_all();
    if (!hwnd) return;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

LRESULT CALLBACK TestWindow::procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    // Some messages arrive before WM_NCCREATE has stored the pointer, so self can be null and is
    // tested before each use.
    auto* self = reinterpret_cast<TestWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (message) {
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP: {
            ReceivedMessage m;
            m.message = message;
            m.vk = static_cast<unsigned>(wparam);
            // An lParam of 0x014B0001 gives scan code 0x4B with the extended flag set.
            m.scan = static_cast<unsigned>((lparam >> 16) & 0xFF);
            m.extended = ((lparam >> 24) & 1) != 0;
            if (self) self->record(m);
            break;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP: {
            ReceivedMessage m;
            m.message = message;
            // The cast through short keeps the sign: 0xFFFF is -1, not 65535.
            m.x = static_cast<short>(LOWORD(lparam));
            m.y = static_cast<short>(HIWORD(lparam));
            if (self) self->record(m);
            break;
        }
        case WM_SYSCOMMAND:
            // A lone Alt tap must not send the window into menu mode, which would
            // take the keys that follow.
            if ((wparam & 0xFFF0) == SC_KEYMENU) return 0;
            break;
        case WM_ERASEBKGND: return 1;  // everything is painted in WM_PAINT
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            RECT client;
            GetClientRect(hwnd, &client);
            HBRUSH background = CreateSolidBrush(Paint::background);
            HBRUSH marker = CreateSolidBrush(Paint::marker);
            FillRect(dc, &client, background);
            FillRect(dc, &Paint::marker_rect, marker);
            DeleteObject(background);
            DeleteObject(marker);
            EndPaint(hwnd, &ps);
            // Counted after EndPaint, so a test woken by the new count finds the picture finished.
            if (self) {
                std::lock_guard lock(self->mutex_);
                ++self->paints_;
            }
            if (self) self->changed_.notify_all();
            return 0;
        }
        case WM_CLOSE: DestroyWindow(hwnd); return 0;
        case WM_DESTROY: PostQuitMessage(0); return 0;
        default: break;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

void TestWindow::record(const ReceivedMessage& m) {
    {
        std::lock_guard lock(mutex_);
        messages_.push_back(m);
    }
    changed_.notify_all();
}

std::vector<ReceivedMessage> TestWindow::messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

void TestWindow::clear() {
    std::lock_guard lock(mutex_);
    messages_.clear();
}

// The predicate runs with mutex_ held, so it must not call messages(), clear() or paints() on this
// window.
bool TestWindow::wait_for(const std::function<bool(const std::vector<ReceivedMessage>&)>& done,
                          std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return done(messages_); });
}

int TestWindow::paints() const {
    std::lock_guard lock(mutex_);
    return paints_;
}

bool TestWindow::wait_painted(int seen, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return paints_ > seen; });
}

void place_in_front(platform::Windows& windows, const TestWindow& window, int x, int y) {
    const platform::WindowId w = window.id();
    const auto fits = [&] {
        const Box c = windows.client_rect(w);
        return c.width() == 1600 && c.height() == 900;
    };
    // Asked again each second: a move the desktop dropped is not answered.
    eventually([&] {
        if (fits()) return true;
        const Box client = windows.client_rect(w);
        const Box frame = windows.frame_rect(w);
        windows.set_frame_rect(w, x, y, 1600 + frame.width() - client.width(), 900 + frame.height() - client.height());
        return eventually(fits, std::chrono::milliseconds(1000));
    });
    windows.set_foreground(w);
    // Wine raises an activated window on the window's own thread, a moment later.
    eventually([&] {
        const Box c = windows.client_rect(w);
        // Being in the foreground does not prove that nothing covers the window, so the point at
        // its centre must belong to it too.
        return windows.foreground() == w &&
               windows.root_of(windows.window_at({c.left + c.width() / 2, c.top + c.height() / 2})) == w;
    });
    // Paint the whole new client area now and wait for that paint: the
    // window painted before, at its first size.
    const int painted = window.paints();
    // The count is read before this call because RDW_UPDATENOW paints during it; read afterwards,
    // it would already include the awaited paint.
    RedrawWindow(window.hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    window.wait_painted(painted);
}

std::wstring wine_path(const std::string& unix_path) {
    std::wstring out = L"Z:";
    for (char c : unix_path) out += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
    return out;
}

}  // namespace zelto::testing
