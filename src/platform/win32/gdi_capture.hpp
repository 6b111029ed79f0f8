#pragma once
// Screen capture by a GDI screen grab (BitBlt from the screen's device context):
// slower than desktop duplication, but available everywhere.
#include <windows.h>

#include "platform/platform.hpp"

namespace zelto::platform::win32 {

class GdiCapture final : public CaptureSession {
public:
    GdiCapture();
    GdiCapture(const GdiCapture&) = delete;
    GdiCapture& operator=(const GdiCapture&) = delete;
    ~GdiCapture() override;

    std::string name() const override { return "gdi"; }
    bool grab_into(const Box& region, std::uint8_t* out, std::size_t stride) override;
    void close() override;

private:
    void ensure_bitmap(int width, int height);

    HDC screen_ = nullptr;
    HDC memory_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    void* bits_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace zelto::platform::win32
