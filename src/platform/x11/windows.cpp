/*
 * Finds, measures, moves and activates top-level windows, through the window manager's EWMH
 * properties where they exist and plain Xlib calls where they do not. Changes are requests that
 * the manager carries out later, so each method that makes one then polls through settle() until
 * the wanted state can be read back or time runs out. Boxes handed out are relative to the
 * connection's origin, while the work inside is done in root pixels. Any window can vanish between
 * two calls, so direct Xlib calls on one run under a Connection::Trap.
 */
#include "platform/x11/windows.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace zelto::platform::x11 {

namespace {

constexpr long kSourcePager = 2;  // EWMH source indication: the request is the user's
// The action values of a _NET_WM_STATE message.
constexpr long kRemove = 0, kAdd = 1;

// The manager carries out requests after we sent them; a window is given this
// long to take its new place or state before the caller reads it back.
constexpr auto kSettleLimit = std::chrono::milliseconds(1000);
constexpr auto kSettlePoll = std::chrono::milliseconds(5);

}  // namespace

X11Windows::X11Windows(std::shared_ptr<Connection> connection) : c_(std::move(connection)) {}

// Polls `done` until it holds or kSettleLimit has passed. It is asked before the deadline is
// checked, so it runs at least once and gets a last try after the final sleep; a state already
// reached costs no sleep. The steady clock keeps the limit unaffected by changes to the system
// time. An exception from `done` passes through to the caller.
template <class Done>
bool X11Windows::settle(Done done) const {
    auto deadline = std::chrono::steady_clock::now() + kSettleLimit;
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kSettlePoll);
    }
}

std::vector<XWindow> X11Windows::clients() const {
    // Bottom to top; the front window comes first in what we hand out.
    auto list = c_->windows(c_->root(), "_NET_CLIENT_LIST_STACKING");
    // This list is ordered by age and not by stacking, so reversed it gives the newest window
    // first.
    if (!list) list = c_->windows(c_->root(), "_NET_CLIENT_LIST");
    if (list) {
        std::reverse(list->begin(), list->end());
        return *list;
    }
    // No EWMH manager: the root's children, front first.
    std::vector<XWindow> out;
    auto guard = c_->lock();
    Window root_ret = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (XQueryTree(c_->display(), c_->root(), &root_ret, &parent, &children, &n)) {
        // XQueryTree lists children bottom to top, so they are read from the end. The test before
        // the decrement also makes n = 0 work with an unsigned index.
        for (unsigned i = n; i-- > 0;) out.push_back(children[i]);
        if (children) XFree(children);
    }
    return out;
}

std::vector<WindowId> X11Windows::top_level() {
    auto list = clients();
    return {list.begin(), list.end()};
}

bool X11Windows::exists(WindowId w) {
    if (w == 0) return false;
    // Asking about a destroyed window raises BadWindow, and Xlib's default error handler would end
    // the process; the trap turns it into a plain false.
    Connection::Trap trap(*c_);
    XWindowAttributes a;
    return XGetWindowAttributes(c_->display(), w, &a) && !trap.failed();
}

bool X11Windows::is_visible(WindowId w) {
    // As on Windows, a minimised window still counts as visible; a withdrawn
    // (unmapped, unmanaged) one does not.
    if (auto state = c_->cardinals(w, "WM_STATE"); state && !state->empty())
        return (*state)[0] == NormalState || (*state)[0] == IconicState;
    Connection::Trap trap(*c_);
    XWindowAttributes a;
    if (!XGetWindowAttributes(c_->display(), w, &a) || trap.failed()) return false;
    // IsViewable also requires every ancestor to be mapped.
    return a.map_state == IsViewable;
}

std::string X11Windows::title(WindowId w) {
    // The EWMH name is UTF-8 by definition, so it goes before the older WM_NAME.
    if (auto name = c_->text(w, "_NET_WM_NAME")) return *name;
    return c_->text(w, "WM_NAME").value_or("");
}

std::string X11Windows::class_name(WindowId w) {
    // WM_CLASS holds "instance\0class\0"; the class is what names the kind.
    auto raw = c_->text(w, "WM_CLASS");
    if (!raw) return "";
    auto nul = raw->find('\0');
    if (nul == std::string::npos) return "";
    // For "xterm\0XTerm\0" the first nul is at 5; the rest is "XTerm\0", cut at its own nul to
    // "XTerm".
    std::string cls = raw->substr(nul + 1);
    if (auto end = cls.find('\0'); end != std::string::npos) cls.resize(end);
    return cls;
}

// The client area without its frame, in root pixels. The corner is translated to the root because
// the attributes give it relative to the parent, which is the manager's frame once the window has
// been reparented. Throws OsError when the window is gone, which set_frame_rect() relies on as its
// existence check.
RootRect X11Windows::client_root(WindowId w) const {
    Connection::Trap trap(*c_);
    XWindowAttributes a;
    Window child = 0;
    int x = 0, y = 0;
    bool ok = XGetWindowAttributes(c_->display(), w, &a) &&
              XTranslateCoordinates(c_->display(), w, c_->root(), 0, 0, &x, &y, &child);
    if (!ok || trap.failed()) throw OsError(trap.message(), trap.error_code());
    return RootRect{x, y, a.width, a.height};
}

Box X11Windows::client_rect(WindowId w) {
    RootRect r = client_root(w);
    // A minimised window keeps its corner but has no area.
    if (is_minimized(w)) r.width = r.height = 0;
    return r.to_box(c_->origin());
}

X11Windows::Extents X11Windows::extents(WindowId w) const {
    // The hint lists left, right, top and bottom; any other count of values is not used.
    if (auto e = c_->cardinals(w, "_NET_FRAME_EXTENTS"); e && e->size() == 4)
        return Extents{static_cast<int>((*e)[0]), static_cast<int>((*e)[1]), static_cast<int>((*e)[2]),
                       static_cast<int>((*e)[3])};
    // A manager without the hint: measure the frame window around the client.
    XWindow frame = frame_of(w);
    // A window that is its own frame sits directly on the root and has no border to measure.
    if (frame == 0 || frame == w) return {};
    Connection::Trap trap(*c_);
    XWindowAttributes fa;
    if (!XGetWindowAttributes(c_->display(), frame, &fa) || trap.failed()) return {};
    RootRect client = client_root(w);
    Extents e;
    // The frame is a child of the root, so its x and y are root pixels like the client's. With the
    // client at x = 105, 800 wide, in a frame at 100, 810 wide, left is 5 and right is 810 - 800 -
    // 5 = 5.
    e.left = client.x - fa.x;
    e.top = client.y - fa.y;
    e.right = fa.width - client.width - e.left;
    e.bottom = fa.height - client.height - e.top;
    return e;
}

Box X11Windows::frame_rect(WindowId w) {
    RootRect r = client_root(w);
    Extents e = extents(w);
    RootRect outer{r.x - e.left, r.y - e.top, r.width + e.left + e.right, r.height + e.top + e.bottom};
    return outer.to_box(c_->origin());
}

void X11Windows::set_frame_rect(WindowId w, int x, int y, int width, int height) {
    client_root(w);  // OsError for a window that is gone
    Extents e = extents(w);
    auto [ox, oy] = c_->origin();
    // From the caller's outer box to the client area in root pixels: x = 0 with an origin of 1920
    // and a left border of 5 gives cx = 1925, and a width of 810 with 5 on each side leaves cw =
    // 800.
    int cx = x + ox + e.left;
    int cy = y + oy + e.top;
    int cw = width - e.left - e.right;
    int ch = height - e.top - e.bottom;
    // X rejects windows without a size, and a negative one would become huge in the casts to
    // unsigned below.
    if (cw < 1 || ch < 1)
        throw OsError("Pencere tasinamadi: istenen boyut cerceveden kucuk (" + std::to_string(width) + "x" +
                      std::to_string(height) + ")");

    auto supported = c_->atoms(c_->root(), "_NET_SUPPORTED").value_or(std::vector<XAtom>{});
    bool ewmh = std::find(supported.begin(), supported.end(), c_->atom("_NET_MOVERESIZE_WINDOW")) != supported.end();
    if (ewmh) {
        // Static gravity: x and y are the client's own position, so the
        // result does not depend on the window's gravity hint.
        constexpr long kStaticGravity = 10;
        // Bits 8 to 11 mark x, y, width and height as present; the gravity sits below them and the
        // source indication starts at bit 12.
        constexpr long kAllFields = (1 << 8) | (1 << 9) | (1 << 10) | (1 << 11);
        c_->send_client_message(w, "_NET_MOVERESIZE_WINDOW", kStaticGravity | kAllFields | (kSourcePager << 12), cx, cy,
                                cw, ch);
    } else {
        Connection::Trap trap(*c_);
        // Here the position is that of the outer corner, so the borders added above come off
        // again, while the size stays the client's.
        XMoveResizeWindow(c_->display(), w, cx - e.left, cy - e.top, static_cast<unsigned>(cw),
                          static_cast<unsigned>(ch));
        if (trap.failed()) throw OsError("Pencere tasinamadi: " + trap.message(), trap.error_code());
    }
    RootRect want{cx, cy, cw, ch};
    // The result is ignored on purpose: a manager may adjust the place or size, for instance to a
    // window's size steps, and the caller reads back what it got. A window that vanishes meanwhile
    // still throws from client_root().
    settle([&] {
        RootRect now = client_root(w);
        return now.x == want.x && now.y == want.y && now.width == want.width && now.height == want.height;
    });
}

bool X11Windows::has_state(WindowId w, const char* state) const {
    auto states = c_->atoms(w, "_NET_WM_STATE");
    return states && std::find(states->begin(), states->end(), c_->atom(state)) != states->end();
}

bool X11Windows::is_minimized(WindowId w) {
    // Either sign is enough: the iconic WM_STATE or the EWMH hidden state. A WM_STATE that says
    // otherwise does not rule out the second.
    if (auto state = c_->cardinals(w, "WM_STATE"); state && !state->empty())
        if ((*state)[0] == IconicState) return true;
    return has_state(w, "_NET_WM_STATE_HIDDEN");
}

ShowState X11Windows::show_state(WindowId w) {
    // Checked first, because a minimised window can keep its maximised states. One direction alone
    // counts as maximised below.
    if (is_minimized(w)) return ShowState::minimized;
    if (has_state(w, "_NET_WM_STATE_MAXIMIZED_VERT") || has_state(w, "_NET_WM_STATE_MAXIMIZED_HORZ"))
        return ShowState::maximized;
    return ShowState::normal;
}

void X11Windows::restore(WindowId w) {
    // Minimising is undone first: while it lasts, show_state() reports minimized and the maximised
    // step below would be skipped. A window minimised from the maximised state thus goes through
    // both steps and ends up normal.
    if (is_minimized(w)) {
        {
            Connection::Trap trap(*c_);
            XMapWindow(c_->display(), w);
        }
        c_->send_client_message(w, "_NET_ACTIVE_WINDOW", kSourcePager, CurrentTime, 0);
        settle([&] { return !is_minimized(w); });
    }
    if (show_state(w) == ShowState::maximized) {
        // One message carries both directions, so the manager changes them together.
        c_->send_client_message(w, "_NET_WM_STATE", kRemove,
                                static_cast<long>(c_->atom("_NET_WM_STATE_MAXIMIZED_VERT")),
                                static_cast<long>(c_->atom("_NET_WM_STATE_MAXIMIZED_HORZ")), kSourcePager);
        settle([&] { return show_state(w) != ShowState::maximized; });
    }
}

void X11Windows::minimize(WindowId w) {
    {
        Connection::Trap trap(*c_);
        // This sends the manager a request to iconify the window, hence the wait below.
        XIconifyWindow(c_->display(), w, DefaultScreen(c_->display()));
    }
    settle([&] { return is_minimized(w); });
}

void X11Windows::maximize(WindowId w) {
    c_->send_client_message(w, "_NET_WM_STATE", kAdd, static_cast<long>(c_->atom("_NET_WM_STATE_MAXIMIZED_VERT")),
                            static_cast<long>(c_->atom("_NET_WM_STATE_MAXIMIZED_HORZ")), kSourcePager);
    settle([&] { return show_state(w) == ShowState::maximized; });
}

// Climbs from `w` to the ancestor directly below the root, which is the manager's frame, or `w`
// itself when nothing was wrapped around it. Returns 0 when the window is gone or the climb
// exceeds 64 levels.
XWindow X11Windows::frame_of(XWindow w) const {
    Connection::Trap trap(*c_);
    XWindow current = w;
    for (int depth = 0; depth < 64; ++depth) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(c_->display(), current, &root, &parent, &children, &n)) return 0;
        if (children) XFree(children);
        if (parent == 0 || parent == root) return current;
        current = parent;
    }
    return 0;
}

WindowId X11Windows::window_at(Point p) {
    auto [ox, oy] = c_->origin();
    XWindow child = 0;
    {
        Connection::Trap trap(*c_);
        int x = 0, y = 0;
        Window found = 0;
        // Translating from the root to itself leaves the point unchanged; the call is made for
        // `found`, the root's child under that point. That is usually a frame, which root_of()
        // turns into its client.
        XTranslateCoordinates(c_->display(), c_->root(), c_->root(), p.x + ox, p.y + oy, &x, &y, &found);
        if (trap.failed()) return 0;
        child = found;
    }
    if (child == 0) return 0;
    return root_of(child);
}

WindowId X11Windows::root_of(WindowId w) {
    if (w == 0) return 0;
    auto list = clients();
    // A listed client is its own answer, which saves a walk up the tree for each client below.
    if (std::find(list.begin(), list.end(), w) != list.end()) return w;
    // A frame of the manager, or a window inside a client: the client whose
    // frame it shares.
    XWindow frame = frame_of(w);
    if (frame == 0) return 0;
    for (XWindow client : list)
        if (frame_of(client) == frame) return client;
    // No client shares this frame, as with a menu that bypasses the manager; the topmost window
    // then stands for itself.
    return frame;
}

WindowId X11Windows::foreground() {
    // The manager's word when one runs (a manager that has gone leaves its
    // last answer on the root), else the keyboard focus.
    if (manager_running())
        if (auto active = c_->windows(c_->root(), "_NET_ACTIVE_WINDOW"); active && !active->empty())
            return (*active)[0];
    Connection::Trap trap(*c_);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(c_->display(), &focus, &revert);
    // None and PointerRoot are special focus values and not windows.
    if (trap.failed() || focus == None || focus == PointerRoot) return 0;
    return root_of(focus);
}

bool X11Windows::manager_running() const {
    const auto check = c_->windows(c_->root(), "_NET_SUPPORTING_WM_CHECK");
    if (!check || check->empty() || (*check)[0] == 0) return false;
    // A manager that has gone leaves the root's property behind; its check
    // window goes with it.
    const auto self = c_->windows((*check)[0], "_NET_SUPPORTING_WM_CHECK");
    // The check window must name itself. An id that has since gone to some other window fails
    // here, as that window does not carry its own id in this property.
    return self && !self->empty() && (*self)[0] == (*check)[0];
}

bool X11Windows::set_foreground(WindowId w) {
    {
        Connection::Trap trap(*c_);
        XWindowAttributes a;
        if (!XGetWindowAttributes(c_->display(), w, &a) || trap.failed()) return false;
    }
    if (manager_running()) {
        // The last value names the window that is active now, which EWMH lets the manager weigh
        // when it decides on the request.
        c_->send_client_message(w, "_NET_ACTIVE_WINDOW", kSourcePager, CurrentTime, static_cast<long>(foreground()));
    } else {
        // Nobody would answer the request: raise the window and give it the
        // keyboard ourselves.
        Connection::Trap trap(*c_);
        XRaiseWindow(c_->display(), w);
        XSetInputFocus(c_->display(), w, RevertToParent, CurrentTime);
        if (trap.failed()) return false;
    }
    // A manager may refuse the request, so success means that the window really became the front
    // one within the limit.
    return settle([&] { return foreground() == w; });
}

std::optional<std::int64_t> X11Windows::process_of(WindowId w) {
    // The window's own program sets this property, so a window without it has no known process.
    auto pid = c_->cardinals(w, "_NET_WM_PID");
    if (!pid || pid->empty()) return std::nullopt;
    return (*pid)[0];
}

}  // namespace zelto::platform::x11
