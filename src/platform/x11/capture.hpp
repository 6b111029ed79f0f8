#pragma once
// Screen capture on X11: MIT-SHM (the fast first path, "xshm") with a plain
// XGetImage grab as its fallback ("xgetimage"). Each open capture has a
// connection of its own, so a grab never waits on the other X11 users.
#include <memory>

#include "platform/platform.hpp"
#include "platform/x11/connection.hpp"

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

    MonitorInfo monitor_;
    std::pair<int, int> origin_;  // where the virtual screen's (0, 0) lies on the root
    std::unique_ptr<Connection> c_;
};

class XShmCapture : public X11CaptureBase {
public:
    XShmCapture(const MonitorInfo& monitor, std::unique_ptr<Connection> connection);
    ~XShmCapture() override;
    std::string name() const override { return "xshm"; }
    bool grab_into(const Box& region, std::uint8_t* out, std::size_t stride) override;
    void close() override;

private:
    struct Segment;
    // A shared-memory image of the region's size, made anew when it changes.
    void ensure_segment(int width, int height);
    void drop_segment();

    std::unique_ptr<Segment> segment_;
};

class XGetImageCapture : public X11CaptureBase {
public:
    using X11CaptureBase::X11CaptureBase;
    std::string name() const override { return "xgetimage"; }
    bool grab_into(const Box& region, std::uint8_t* out, std::size_t stride) override;
};

class X11Capture : public Capture {
public:
    std::unique_ptr<CaptureSession> open(CaptureKind kind, const MonitorInfo& monitor) override;
    std::string backend_name(CaptureKind kind) const override;
};

}  // namespace zelto::platform::x11
