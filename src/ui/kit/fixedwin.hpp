#pragma once
// A top-level window held at one logical client size on monitors of any DPI.
//
// The window is fixed at its logical size in device-independent pixels with no
// maximize button; Qt's per-monitor scaling then gives it the client size that
// belongs to the monitor's DPI. A monitor change is not followed by itself:
// pending_dpi tells the owner, which polls it, that the window's DPI differs
// from the one it built for, and the owner decides when to apply it.
#include <functional>
#include <memory>
#include <optional>

#include <QWidget>

#include "base/geometry.hpp"
#include "ui/kit/dpi_watch.hpp"

namespace zelto::ui {

// The client size in device pixels of a logical size at dpi (96 = 1:1),
// each side rounded half to even: (410, 600) at 120 gives (512, 750).
Size client_size(Size logical, int dpi);
// The DPI of a device pixel ratio: 96 x ratio, rounded half to even.
int dpi_of_ratio(double ratio);
// Where a window whose frame is at `frame` and `outer` big moves to lie inside
// `work`: unchanged when inside, moved back just far enough when sticking out,
// on work's left (top) edge when wider (taller) than work.
Point fit_position(Point frame, Size outer, const Rect& work);

// How far a window's frame reaches beyond its client area on each side.
struct FrameMargins {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    friend bool operator==(const FrameMargins&, const FrameMargins&) = default;
};

// Whether a window whose outer corner was put at `placed` while its frame was
// `then` still stands where that put it: its outer corner is still there (the
// window manager framed it around that corner), or its client area is (the
// manager kept the client and drew the frame around it). Anything else moved it.
bool still_where_placed(Point placed, const FrameMargins& then, Point outer_now, Point client_now);

class MoveLoopFilter;
class FrameFilter;

class FixedWindow {
public:
    // Locks win (not owned; it must outlive this) at `logical`; `dpi` is the
    // DPI the owner builds for.
    FixedWindow(QWidget& win, Size logical, int dpi);
    ~FixedWindow();
    FixedWindow(const FixedWindow&) = delete;
    FixedWindow& operator=(const FixedWindow&) = delete;

    QWidget& win() const { return win_; }
    Size logical() const { return logical_; }
    int dpi() const { return dpi_; }
    // Only the owner changes it, when it applies a pending DPI.
    void set_dpi(int dpi) { dpi_ = dpi; }
    // The native handle seen by the last ensure; 0 before one exists.
    WId hwnd() const { return hwnd_; }

    // Locks the window again when it has no native window yet, when its
    // native window was recreated, or when it lost its lock.
    void ensure();
    // The client size in device pixels at dpi, or at dpi() when not given.
    Size client_size(std::optional<int> dpi = std::nullopt) const;
    // 96 x the window's device pixel ratio; 96 before its native window exists.
    int window_dpi() const;
    // The whole window's size, frame included, in device-independent pixels.
    // The frame is known once the native window exists (on X11 once mapped);
    // before that the outer size is the logical size.
    Size outer_size() const;
    bool iconic() const;
    WindowFacts facts() const;
    // The window's DPI for the owner to apply, or nothing (see DpiWatch).
    std::optional<int> pending_dpi();
    // Puts the frame's top-left corner at (x, y) in Qt's screen coordinates and
    // gives the window its logical size.
    void place(int x, int y);
    // Places the frame's corner at corner(outer_size()), and again each time
    // the frame's size changes while the window still stands where it was
    // put: a window manager frames an X11 window only once it is mapped, later
    // than the window is placed. A move by anything else (the user), place and
    // fit_into end it.
    void place_by(std::function<Point(Size outer)> corner);
    // The place_by check, run on the window's geometry events.
    void follow_frame();
    // Moves the window into work (a screen's available geometry in Qt's
    // coordinates).
    void fit_into(const Rect& work);
    // The available geometry of the screen that holds the window.
    Rect work_area() const;

private:
    // What place_by put where, with the frame it knew then.
    struct Placed {
        std::function<Point(Size outer)> corner;
        Point at;
        FrameMargins frame;
    };

    FrameMargins frame() const;
    void put(Point corner);

    QWidget& win_;
    Size logical_;
    int dpi_;
    WId hwnd_ = 0;
    DpiWatch watch_;
    // Hands the application's native messages to watch_ where the system
    // reports its move loop; none elsewhere.
    std::unique_ptr<MoveLoopFilter> loop_filter_;
    std::optional<Placed> placed_;
    std::unique_ptr<FrameFilter> frame_filter_;
};

}  // namespace zelto::ui
