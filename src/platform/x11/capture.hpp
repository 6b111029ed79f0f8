#pragma once
// Screen capture on X11: MIT-SHM (the fast first path, "xshm", xshm_capture)
// with a plain XGetImage grab as its fallback ("xgetimage", xget_capture). Each
// open capture has a connection of its own, so a grab never waits on the other
// X11 users.
#include <memory>
#include <string>

#include "platform/platform.hpp"

namespace zelto::platform::x11 {

class X11Capture : public Capture {
public:
    std::unique_ptr<CaptureSession> open(CaptureKind kind, const MonitorInfo& monitor) override;
    std::string backend_name(CaptureKind kind) const override;
};

}  // namespace zelto::platform::x11
