#pragma once
// Screen capture through MIT-SHM: the server writes the pixels straight into
// memory it shares with us (about 1 ms for 1600 x 900). Fails at open when the
// server cannot share memory with this process (another machine).
#include <memory>

#include "platform/x11/capture_base.hpp"

namespace zelto::platform::x11 {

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

}  // namespace zelto::platform::x11
