/*
 * Fetches the region as an XImage, copies its pixels into the caller's buffer and frees the image;
 * a failed request ends in an OsError.
 */
#include "platform/x11/xget_capture.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace zelto::platform::x11 {

bool XGetImageCapture::grab_into(const Box& region, std::uint8_t* out, std::size_t stride) {
    RootRect r = to_root(region);
    Connection& c = connection();
    Connection::Trap trap(c);
    XImage* image = XGetImage(c.display(), c.root(), r.x, r.y, static_cast<unsigned>(r.width),
                              static_cast<unsigned>(r.height), AllPlanes, ZPixmap);
    if (!image || trap.failed()) {
        // The trap can report an error although an image came back, so it is freed before the
        // throw.
        if (image) XDestroyImage(image);
        throw OsError("XGetImage basarisiz: " + trap.message(), trap.error_code());
    }
    copy_bgr(image, r.width, r.height, out, stride);
    XDestroyImage(image);
    return true;
}

}  // namespace zelto::platform::x11
