/*
 * Chooses the X11 grab for a capture kind and hands each session a newly opened connection.
 */
#include "platform/x11/capture.hpp"

#include "platform/x11/xget_capture.hpp"
#include "platform/x11/xshm_capture.hpp"

namespace zelto::platform::x11 {

// ---------------------------------------------------------------- factory

std::unique_ptr<CaptureSession> X11Capture::open(CaptureKind kind, const MonitorInfo& monitor) {
    auto connection = std::make_unique<Connection>();
    if (kind == CaptureKind::first) return std::make_unique<XShmCapture>(monitor, std::move(connection));
    return std::make_unique<XGetImageCapture>(monitor, std::move(connection));
}

// Has to branch on the kind just as open() does, or the name would not match the grab.
std::string X11Capture::backend_name(CaptureKind kind) const {
    return kind == CaptureKind::first ? "xshm" : "xgetimage";
}

}  // namespace zelto::platform::x11
