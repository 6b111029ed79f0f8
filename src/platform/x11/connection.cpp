/*
 * Wraps one Xlib display: opens it, reads window properties, sends requests to the window manager
 * and finds the monitors. X errors reach one process-wide handler, which stores the code in the
 * current thread's innermost Trap. A Trap holds the connection's lock while it lives, and failed()
 * syncs first because the server reports errors late. The lock is recursive, so a method holding
 * it can call others that take it.
 */
#include "platform/x11/connection.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/platform.hpp"

namespace zelto::platform::x11 {

namespace {

// Both are null while the thread has no Trap, and the handler then drops the error.
thread_local Connection::Trap* current_trap = nullptr;
thread_local int* current_code = nullptr;

// Xlib's own handler ends the process on any error, such as a window that
// closed between two calls; ours records it for the Trap of this thread and
// otherwise drops it.
int on_x_error(Display*, XErrorEvent* e) {
    // The first error is kept; later ones do not overwrite it.
    if (current_code && *current_code == 0) *current_code = e->error_code;
    return 0;
}

// Xlib wants XInitThreads before its other calls, so the constructor runs this ahead of
// XOpenDisplay.
void init_xlib() {
    static std::once_flag once;
    std::call_once(once, [] {
        XInitThreads();
        XSetErrorHandler(on_x_error);
    });
}

}  // namespace

// Traps nest: outer_ keeps the enclosing one for the destructor to restore. They must therefore
// end in reverse order, on the thread that made them.
Connection::Trap::Trap(const Connection& c) : c_(c), outer_(current_trap) {
    c_.mutex_.lock();
    // A toolkit in the same process (the panel) may have put its own handler
    // in since; ours drops untrapped errors just the same.
    XSetErrorHandler(on_x_error);
    current_trap = this;
    current_code = &code_;
}

// NextRequest - 1 is the last request sent. With 100 sent and 100 processed the round trip is
// skipped; with 98 processed it syncs.
Connection::Trap::~Trap() {
    // Errors of requests the server has not answered yet still belong here.
    if (NextRequest(c_.display()) - 1 > LastKnownRequestProcessed(c_.display())) XSync(c_.display(), False);
    // code_ ends with this object, so the handler's pointer has to move off it.
    current_trap = outer_;
    current_code = outer_ ? &outer_->code_ : nullptr;
    c_.mutex_.unlock();
}

// The code is not cleared, so after one error each later call returns true as well.
bool Connection::Trap::failed() {
    XSync(c_.display(), False);
    return code_ != 0;
}

std::string Connection::Trap::message() const {
    if (code_ == 0) return "X istegi basarisiz";
    char text[256] = {0};
    XGetErrorText(c_.display(), code_, text, sizeof text);
    return text;
}

Connection::Connection(const char* name) {
    init_xlib();
    display_ = XOpenDisplay(name);
    if (!display_) {
        const char* env = name ? name : std::getenv("DISPLAY");
        throw OsError(std::string("X ekranina baglanilamadi (DISPLAY=") + (env ? env : "") + ")");
    }
    root_ = DefaultRootWindow(display_);
}

Connection::~Connection() {
    if (display_) XCloseDisplay(display_);
}

XAtom Connection::atom(const char* name) const {
    auto guard = lock();
    return XInternAtom(display_, name, False);
}

// Reads up to 1 << 20 units of 32 bits, 4 MiB. *count is written only on success, so callers start
// it at 0. A missing property or another item format gives nullopt.
std::optional<std::vector<unsigned char>> Connection::property(XWindow w, XAtom name, XAtom type, int format,
                                                               unsigned long* count) const {
    Trap trap(*this);
    Atom actual_type = None;
    int actual_format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    int rc =
        XGetWindowProperty(display_, w, name, 0, 1 << 20, False, type, &actual_type, &actual_format, &n, &after, &data);
    std::optional<std::vector<unsigned char>> out;
    if (rc == Success && !trap.failed() && actual_type != None && actual_format == format && data) {
        // 32-bit items come as longs, as Xlib hands them out.
        size_t item = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
        // n counts items, not bytes: with 8-byte longs, three 32-bit items take 24 bytes.
        out.emplace(data, data + n * item);
        *count = n;
    }
    if (data) XFree(data);
    return out;
}

namespace {

// A 32-bit property's items, which Xlib hands out as longs.
template <class T>
std::optional<std::vector<T>> items(std::optional<std::vector<unsigned char>> raw, unsigned long n) {
    // The raw bytes are copied as they are, which works only if T is as wide as a long.
    static_assert(sizeof(T) == sizeof(long));
    if (!raw) return std::nullopt;
    std::vector<T> out(n);
    std::memcpy(out.data(), raw->data(), n * sizeof(long));
    return out;
}

}  // namespace

std::optional<std::vector<long>> Connection::cardinals(XWindow w, const char* name) const {
    unsigned long n = 0;
    auto raw = property(w, atom(name), AnyPropertyType, 32, &n);
    return items<long>(std::move(raw), n);
}

std::optional<std::vector<XWindow>> Connection::windows(XWindow w, const char* name) const {
    unsigned long n = 0;
    auto raw = property(w, atom(name), XA_WINDOW, 32, &n);
    return items<XWindow>(std::move(raw), n);
}

std::optional<std::vector<XAtom>> Connection::atoms(XWindow w, const char* name) const {
    unsigned long n = 0;
    auto raw = property(w, atom(name), XA_ATOM, 32, &n);
    return items<XAtom>(std::move(raw), n);
}

std::optional<std::string> Connection::text(XWindow w, const char* name) const {
    unsigned long n = 0;
    auto raw = property(w, atom(name), AnyPropertyType, 8, &n);
    if (!raw) return std::nullopt;
    // The bytes are kept unconverted, embedded zeros included, such as those separating the
    // strings of WM_CLASS.
    return std::string(raw->begin(), raw->end());
}

// The event goes to the root window, where the window manager listens; w only names the window
// concerned. XFlush sends it without waiting, so a return does not mean the manager has acted.
void Connection::send_client_message(XWindow w, const char* type, long a, long b, long c, long d, long e) const {
    auto guard = lock();
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = atom(type);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = a;
    ev.xclient.data.l[1] = b;
    ev.xclient.data.l[2] = c;
    ev.xclient.data.l[3] = d;
    ev.xclient.data.l[4] = e;
    XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XFlush(display_);
}

// A primary that is already marked stays. Otherwise, of two monitors at x = 0 and x = 1920, both
// at y = 0, the first holds (0, 0) and is marked.
void resolve_primary(std::vector<RawMonitor>& monitors) {
    if (monitors.empty()) return;
    if (std::any_of(monitors.begin(), monitors.end(), [](auto& m) { return m.primary; })) return;
    // Windows puts its primary monitor at the origin; so does X's root, when
    // nothing else is said.
    auto at_origin = std::find_if(monitors.begin(), monitors.end(), [](auto& m) { return m.rect.contains(0, 0); });
    (at_origin != monitors.end() ? *at_origin : monitors.front()).primary = true;
}

std::vector<RawMonitor> Connection::monitors(bool with_names) const {
    auto guard = lock();
    std::vector<RawMonitor> out;
    int event_base = 0, error_base = 0;
    if (XRRQueryExtension(display_, &event_base, &error_base)) {
        int n = 0;
        XRRMonitorInfo* info = XRRGetMonitors(display_, root_, True, &n);
        for (int i = 0; i < n; ++i) {
            RawMonitor m;
            if (char* name = with_names ? XGetAtomName(display_, info[i].name) : nullptr) {
                m.output = name;
                XFree(name);
            }
            m.rect = {info[i].x, info[i].y, info[i].width, info[i].height};
            m.primary = info[i].primary;
            out.push_back(m);
        }
        if (info) XRRFreeMonitors(info);
    }
    // Without RandR, or when it lists no monitor, the whole screen stands in as one primary, so
    // the result is not empty.
    if (out.empty()) {
        int screen = DefaultScreen(display_);
        out.push_back({"screen", {0, 0, DisplayWidth(display_, screen), DisplayHeight(display_, screen)}, true});
    }
    resolve_primary(out);
    return out;
}

// Asks the server anew on each call, so a changed layout shows. With the primary at (1920, 0),
// root point (2000, 50) is (80, 50) on the virtual screen.
std::pair<int, int> Connection::origin() const {
    for (const auto& m : monitors(false))
        if (m.primary) return {m.rect.x, m.rect.y};
    return {0, 0};
}

// The weak pointer lets the connection close with its last user; the next call then opens a new
// one. The mutex covers both the check and the creation, so two threads cannot each open one.
std::shared_ptr<Connection> shared_connection() {
    static std::mutex mutex;
    static std::weak_ptr<Connection> shared;
    std::lock_guard guard(mutex);
    auto c = shared.lock();
    if (!c) {
        c = std::make_shared<Connection>();
        shared = c;
    }
    return c;
}

}  // namespace zelto::platform::x11
