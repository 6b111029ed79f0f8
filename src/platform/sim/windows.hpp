/*
 * Puts the Windows interface on top of a borrowed DesktopState. The object holds nothing but that
 * reference, so a change made here is seen by whatever else works on the same state.
 */
#pragma once
// The simulated desktop's windows: front-to-back order, facts, moves, show
// states, the window under a point and the foreground.
#include "platform/platform.hpp"
#include "platform/sim/desktop_state.hpp"

namespace zelto::platform::sim {

class SimWindows final : public Windows {
public:
    explicit SimWindows(DesktopState& state) : s_(state) {}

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

private:
    // Not owned: the state must outlive this object. SimPlatform declares its state_ ahead of
    // windows_, so it is built first and destroyed last.
    DesktopState& s_;
};

}  // namespace zelto::platform::sim
