#pragma once
// Top-level windows through the window manager's hints (EWMH): the client
// list, frame extents, window states and the active window. Handles are the
// client windows' ids; coordinates are converted to the Windows convention.
#include <memory>

#include "platform/platform.hpp"
#include "platform/x11/connection.hpp"

namespace zelto::platform::x11 {

class X11Windows : public Windows {
public:
    explicit X11Windows(std::shared_ptr<Connection> connection);

    std::vector<WindowId> top_level() override;
    bool exists(WindowId w) override;
    bool is_visible(WindowId w) override;
    std::string title(WindowId w) override;
    std::string class_name(WindowId w) override;
    Box client_rect(WindowId w) override;
    Box frame_rect(WindowId w) override;
    void set_frame_rect(WindowId w, int x, int y, int width, int height) override;
    bool is_minimized(WindowId w) override;
    ShowState show_state(WindowId w) override;
    void restore(WindowId w) override;
    WindowId window_at(Point p) override;
    WindowId root_of(WindowId w) override;
    WindowId foreground() override;
    bool set_foreground(WindowId w) override;
    std::optional<std::int64_t> process_of(WindowId w) override;

    // Not needed by the bot, but by the tests that put a window into a state.
    void minimize(WindowId w);
    void maximize(WindowId w);

private:
    struct Extents {
        int left = 0, right = 0, top = 0, bottom = 0;
    };
    // The client area in root pixels; OsError for a window that is gone.
    RootRect client_root(WindowId w) const;
    Extents extents(WindowId w) const;
    // The ancestor of w that is a child of the root (the manager's frame).
    XWindow frame_of(XWindow w) const;
    std::vector<XWindow> clients() const;
    bool has_state(WindowId w, const char* state) const;
    // Whether a window manager runs and answers EWMH requests: the root's
    // _NET_SUPPORTING_WM_CHECK names a live window that names itself.
    bool manager_running() const;
    // Waits (briefly) until the manager has carried out a request.
    template <class Done>
    bool settle(Done done) const;

    std::shared_ptr<Connection> c_;
};

}  // namespace zelto::platform::x11
