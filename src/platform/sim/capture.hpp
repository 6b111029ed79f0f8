#pragma once
// The simulated desktop's two capture paths ("sim-first", "sim-fallback"):
// sessions paint the screen through the desktop's painter, can be scripted to
// give no frame, and count what is open.
#include "platform/platform.hpp"
#include "platform/sim/desktop_state.hpp"

namespace zelto::platform::sim {

class SimCapture final : public Capture {
public:
    explicit SimCapture(DesktopState& state) : s_(state) {}

    // The session refers to the desktop, which must outlive it.
    std::unique_ptr<CaptureSession> open(CaptureKind kind, const MonitorInfo& monitor) override;
    std::string backend_name(CaptureKind kind) const override;
    std::unique_ptr<ThreadScope> enter_thread() override;

private:
    DesktopState& s_;
};

}  // namespace zelto::platform::sim
