/*
 * Grabs screen boxes with GDI. The constructor takes the screen's device context and a memory
 * context; grab_into() blits the box into a bitmap selected there and copies its pixels to the
 * caller. The bitmap is kept between grabs and remade when the box size changes.
 */
#include "platform/win32/gdi_capture.hpp"

#include "platform/win32/util.hpp"

namespace zelto::platform::win32 {

GdiCapture::GdiCapture() {
    screen_ = GetDC(nullptr);
    if (!screen_) throw_last_error("GetDC");
    memory_ = CreateCompatibleDC(screen_);
    if (!memory_) {
        // Read before ReleaseDC, which may overwrite the error code. The screen context is
        // released by hand because the destructor does not run when the constructor throws.
        const DWORD code = GetLastError();
        ReleaseDC(nullptr, screen_);
        screen_ = nullptr;
        throw OsError("CreateCompatibleDC: " + error_text(code), static_cast<long>(code));
    }
}

GdiCapture::~GdiCapture() { close(); }

void GdiCapture::close() {
    // A bitmap cannot be deleted properly while selected, so the context's former one goes back
    // first. Clearing each handle lets the destructor follow an explicit close().
    if (memory_ && previous_) SelectObject(memory_, previous_);
    previous_ = nullptr;
    if (bitmap_) DeleteObject(bitmap_);
    bitmap_ = nullptr;
    bits_ = nullptr;
    width_ = height_ = 0;
    if (memory_) DeleteDC(memory_);
    memory_ = nullptr;
    if (screen_) ReleaseDC(nullptr, screen_);
    screen_ = nullptr;
}

void GdiCapture::ensure_bitmap(int width, int height) {
    if (bitmap_ && width == width_ && height == height_) return;
    if (previous_) SelectObject(memory_, previous_);
    previous_ = nullptr;
    if (bitmap_) DeleteObject(bitmap_);
    bitmap_ = nullptr;
    bits_ = nullptr;

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    // At 32 bits a row has no padding, so 101 pixels take 404 bytes; grab_into() relies on this.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    bitmap_ = CreateDIBSection(memory_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
    if (!bitmap_ || !bits_) {
        bitmap_ = nullptr;
        throw_last_error("CreateDIBSection");
    }
    previous_ = SelectObject(memory_, bitmap_);
    width_ = width;
    height_ = height;
}

bool GdiCapture::grab_into(const Box& region, std::uint8_t* out, std::size_t stride) {
    if (!memory_) throw OsError("gdi: yakalama kapali");
    const int width = region.width();
    const int height = region.height();
    if (width <= 0 || height <= 0) return true;
    ensure_bitmap(width, height);
    if (!BitBlt(memory_, 0, 0, width, height, screen_, region.left, region.top, SRCCOPY | CAPTUREBLT))
        throw_last_error("BitBlt");
    // GDI may batch its calls; the blit must be finished before bits_ is read directly.
    GdiFlush();
    // Blue, green, red and a fourth byte per pixel; keep the first three.
    copy_bgrx_to_bgr(static_cast<const std::uint8_t*>(bits_), static_cast<std::size_t>(width) * 4, width, height, out,
                     stride);
    return true;
}

}  // namespace zelto::platform::win32
