#pragma once
// Screen capture by a plain XGetImage request: the pixels come over the
// connection (about 50 ms for 1600 x 900), but any server can do it.
#include "platform/x11/capture_base.hpp"

namespace zelto::platform::x11 {

class XGetImageCapture : public X11CaptureBase {
public:
    using X11CaptureBase::X11CaptureBase;
    std::string name() const override { return "xgetimage"; }
    bool grab_into(const Box& region, std::uint8_t* out, std::size_t stride) override;
};

}  // namespace zelto::platform::x11
