#pragma once
// One connection to the X server, shared by the X11 capability classes.
//
// Xlib keeps one request stream per display: every sequence of calls runs
// under lock(), so the bot thread and the corner-brake thread can share it.
// X errors never end the process; a Trap turns them into a failure that the
// caller can test.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/geometry.hpp"

typedef struct _XDisplay Display;  // as Xlib declares it

namespace zelto::platform::x11 {

using XWindow = unsigned long;  // Xlib's Window
using XAtom = unsigned long;    // Xlib's Atom

// A rectangle in root-window pixels (X's own coordinates, origin at the top
// left of the whole screen).
struct RootRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
    // The rectangle in the layer's coordinates, whose origin is the root's
    // point `origin` (the virtual screen's top left).
    Box to_box(std::pair<int, int> origin) const {
        int left = x - origin.first, top = y - origin.second;
        return Box{left, top, left + width, top + height};
    }
};

// One monitor as RandR reports it, before naming and conversion.
struct RawMonitor {
    std::string output;  // RandR's name ("HDMI-1", "screen")
    RootRect rect;
    bool primary = false;
};

// Marks the primary monitor where RandR names none: the one that holds the
// root origin, else the first.
void resolve_primary(std::vector<RawMonitor>& monitors);

class Connection {
public:
    // Opens the display named by DISPLAY (or name); throws RuntimeError when
    // there is none.
    explicit Connection(const char* name = nullptr);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Display* display() const { return display_; }
    XWindow root() const { return root_; }
    std::unique_lock<std::recursive_mutex> lock() const { return std::unique_lock(mutex_); }

    XAtom atom(const char* name) const;

    // Window properties; nullopt when the window lacks the property or is gone.
    // cardinals() reads any 32-bit property (CARDINAL, WM_STATE, ...).
    std::optional<std::vector<long>> cardinals(XWindow w, const char* name) const;
    std::optional<std::vector<XWindow>> windows(XWindow w, const char* name) const;
    std::optional<std::vector<XAtom>> atoms(XWindow w, const char* name) const;
    std::optional<std::string> text(XWindow w, const char* name) const;

    // Sends a _NET_* request to the window manager (source: a pager, so the
    // manager does not second-guess it).
    void send_client_message(XWindow w, const char* type, long a, long b = 0, long c = 0, long d = 0, long e = 0) const;

    // The monitors, primary resolved: where RandR names none, the monitor
    // that holds the root origin (or else the first) plays the primary.
    // Without names the query takes one round trip.
    std::vector<RawMonitor> monitors(bool with_names = true) const;
    // Root coordinates of the primary monitor's top-left corner: the origin
    // of the Windows-style virtual screen.
    std::pair<int, int> origin() const;

    // Records the X errors raised on this thread while it lives.
    class Trap {
    public:
        explicit Trap(const Connection& c);
        ~Trap();
        Trap(const Trap&) = delete;
        Trap& operator=(const Trap&) = delete;
        // Waits for the server to answer everything sent so far, then tells
        // whether any of it failed.
        bool failed();
        int error_code() const { return code_; }
        std::string message() const;

    private:
        const Connection& c_;
        Trap* outer_;
        int code_ = 0;
    };

private:
    std::optional<std::vector<unsigned char>> property(XWindow w, XAtom name, XAtom type, int format,
                                                       unsigned long* count) const;

    Display* display_ = nullptr;
    XWindow root_ = 0;
    mutable std::recursive_mutex mutex_;
};

// The process-wide connection of the X11 backend.
std::shared_ptr<Connection> shared_connection();

}  // namespace zelto::platform::x11
