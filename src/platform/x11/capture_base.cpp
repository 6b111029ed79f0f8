/*
 * Turns a requested region into root pixels and server images into 3-byte blue-green-red rows. The
 * origin of the virtual screen is read once at construction, so to_root() checks and shifts a
 * region without asking the server. close() drops the connection, after which connection() and
 * to_root() throw.
 */
#include "platform/x11/capture_base.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace zelto::platform::x11 {

namespace {

// Counts the zero bits below the mask: 0xff00 gives 8. A zero mask gives 0; without that test the
// loop would never end.
int shift_of(unsigned long mask) {
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}

int bits_of(unsigned long mask) {
    int n = 0;
    for (; mask; mask >>= 1) n += static_cast<int>(mask & 1);
    return n;
}

}  // namespace

// ---------------------------------------------------------------- base

std::string X11CaptureBase::box_text(const Box& b) {
    return std::to_string(b.width()) + "x" + std::to_string(b.height()) + " @ (" + std::to_string(b.left) + "," +
           std::to_string(b.top) + ")";
}

// Members are initialised in the header's order, origin_ before c_, so the connection is read
// before it is moved away.
X11CaptureBase::X11CaptureBase(const MonitorInfo& monitor, std::unique_ptr<Connection> connection)
    : monitor_(monitor), origin_(connection->origin()), c_(std::move(connection)) {}

void X11CaptureBase::close() { c_.reset(); }

Connection& X11CaptureBase::connection() const {
    if (!c_) throw OsError(name() + " yakalama kapali");
    return *c_;
}

RootRect X11CaptureBase::to_root(const Box& region) const {
    // Called just for its check, so that a closed capture throws.
    connection();
    const Box& m = monitor_.area;
    if (region.width() <= 0 || region.height() <= 0 || region.left < m.left || region.top < m.top ||
        region.right > m.right || region.bottom > m.bottom)
        throw OsError("Bolge " + box_text(region) + " monitorun " + box_text(m) + " disinda.");
    return RootRect{region.left + origin_.first, region.top + origin_.second, region.width(), region.height()};
}

// The usual 24-bit TrueColor layout is copied byte-wise; any other visual goes
// pixel by pixel.
void X11CaptureBase::copy_bgr(XImage* image, int width, int height, std::uint8_t* out, std::size_t stride) {
    // Little-endian pixels with these masks lie in memory as blue, green, red, unused: the output
    // order.
    bool bgrx = image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xff0000 &&
                image->green_mask == 0xff00 && image->blue_mask == 0xff;
    if (bgrx) {
        for (int y = 0; y < height; ++y) {
            // Rows start bytes_per_line apart, which can exceed width * 4.
            const auto* src = reinterpret_cast<const std::uint8_t*>(image->data) +
                              static_cast<std::size_t>(y) * image->bytes_per_line;
            std::uint8_t* dst = out + static_cast<std::size_t>(y) * stride;
            for (int x = 0; x < width; ++x) {
                dst[0] = src[0];
                dst[1] = src[1];
                dst[2] = src[2];
                src += 4;
                dst += 3;
            }
        }
        return;
    }
    int rs = shift_of(image->red_mask), gs = shift_of(image->green_mask), bs = shift_of(image->blue_mask);
    int rb = bits_of(image->red_mask), gb = bits_of(image->green_mask), bb = bits_of(image->blue_mask);
    auto scale = [](unsigned long v, int bits) {
        if (bits <= 0) return std::uint8_t{0};
        // Wide channels drop low bits (10-bit 1023 >> 2 = 255); narrow ones stretch to the full
        // range (5-bit 16 * 255 / 31 = 131).
        return static_cast<std::uint8_t>(bits >= 8 ? v >> (bits - 8) : v * 255 / ((1ul << bits) - 1));
    };
    for (int y = 0; y < height; ++y) {
        std::uint8_t* dst = out + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            unsigned long p = XGetPixel(image, x, y);
            dst[0] = scale((p & image->blue_mask) >> bs, bb);
            dst[1] = scale((p & image->green_mask) >> gs, gb);
            dst[2] = scale((p & image->red_mask) >> rs, rb);
            dst += 3;
        }
    }
}

}  // namespace zelto::platform::x11
