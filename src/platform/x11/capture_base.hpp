#pragma once
// What both X11 grabs share: the monitor, its place on the root window, and the
// conversion of server pixels to blue-green-red rows.
#include <memory>
#include <string>

#include "platform/platform.hpp"
#include "platform/x11/connection.hpp"

typedef struct _XImage XImage;  // as Xlib declares it

namespace zelto::platform::x11 {

// The part both grabs share: the monitor, its place on the root window, the
// conversion of server pixels to blue-green-red rows.
class X11CaptureBase : public CaptureSession {
public:
    X11CaptureBase(const MonitorInfo& monitor, std::unique_ptr<Connection> connection);
    void close() override;

protected:
    // The region in root pixels, checked against the monitor; OsError when
    // the capture is closed or the region lies outside.
    RootRect to_root(const Box& region) const;
    Connection& connection() const;
    // Copies a server image into blue-green-red rows.
    static void copy_bgr(XImage* image, int width, int height, std::uint8_t* out, std::size_t stride);
    // A box as messages print it: "WxH @ (l,t)".
    static std::string box_text(const Box& b);

    MonitorInfo monitor_;
    std::pair<int, int> origin_;  // where the virtual screen's (0, 0) lies on the root
    std::unique_ptr<Connection> c_;
};

}  // namespace zelto::platform::x11
