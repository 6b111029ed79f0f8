/*
 * Declares window queries and changes that act on a WindowId, the integer form of a window handle.
 * No state is kept between calls, so an id may name a window that has since closed; the rectangle
 * and placement reads then throw, while the existence check returns false.
 */
#pragma once
// Top-level windows through user32.
#include "platform/platform.hpp"

namespace zelto::platform::win32 {

class Win32Windows final : public Windows {
public:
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
};

}  // namespace zelto::platform::win32
