#include "platform/x11/capture.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cerrno>
#include <cstring>

namespace zelto::platform::x11 {

namespace {

std::string box_text(const Box& b) {
    return std::to_string(b.width()) + "x" + std::to_string(b.height()) + " @ (" +
           std::to_string(b.left) + "," + std::to_string(b.top) + ")";
}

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

// Copies a server image into blue-green-red rows. The usual 24-bit TrueColor
// layout is copied byte-wise; any other visual goes pixel by pixel.
void copy_bgr(XImage* image, int width, int height, std::uint8_t* out, std::size_t stride) {
    bool bgrx = image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
                image->red_mask == 0xff0000 && image->green_mask == 0xff00 &&
                image->blue_mask == 0xff;
    if (bgrx) {
        for (int y = 0; y < height; ++y) {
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
    int rs = shift_of(image->red_mask), gs = shift_of(image->green_mask),
        bs = shift_of(image->blue_mask);
    int rb = bits_of(image->red_mask), gb = bits_of(image->green_mask),
        bb = bits_of(image->blue_mask);
    auto scale = [](unsigned long v, int bits) {
        if (bits <= 0) return std::uint8_t{0};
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

}  // namespace

// ---------------------------------------------------------------- base

X11CaptureBase::X11CaptureBase(const MonitorInfo& monitor, std::unique_ptr<Connection> connection)
    : monitor_(monitor), origin_(connection->origin()), c_(std::move(connection)) {}

void X11CaptureBase::close() { c_.reset(); }

Connection& X11CaptureBase::connection() const {
    if (!c_) throw OsError(name() + " yakalama kapali");
    return *c_;
}

RootRect X11CaptureBase::to_root(const Box& region) const {
    connection();
    const Box& m = monitor_.area;
    if (region.width() <= 0 || region.height() <= 0 || region.left < m.left ||
        region.top < m.top || region.right > m.right || region.bottom > m.bottom)
        throw OsError("Bolge " + box_text(region) + " monitorun " + box_text(m) + " disinda.");
    return RootRect{region.left + origin_.first, region.top + origin_.second, region.width(),
                    region.height()};
}

// ---------------------------------------------------------------- XGetImage

bool XGetImageCapture::grab_into(const Box& region, std::uint8_t* out, std::size_t stride) {
    RootRect r = to_root(region);
    Connection& c = connection();
    Connection::Trap trap(c);
    XImage* image = XGetImage(c.display(), c.root(), r.x, r.y, static_cast<unsigned>(r.width),
                              static_cast<unsigned>(r.height), AllPlanes, ZPixmap);
    if (!image || trap.failed()) {
        if (image) XDestroyImage(image);
        throw OsError("XGetImage basarisiz: " + trap.message(), trap.error_code());
    }
    copy_bgr(image, r.width, r.height, out, stride);
    XDestroyImage(image);
    return true;
}

// ---------------------------------------------------------------- MIT-SHM

// One shared-memory segment as large as the monitor, attached to the server
// once; the image header over it is made for each region size.
struct XShmCapture::Segment {
    XShmSegmentInfo info{};
    XImage* image = nullptr;
    bool attached = false;
};

XShmCapture::XShmCapture(const MonitorInfo& monitor, std::unique_ptr<Connection> connection)
    : X11CaptureBase(monitor, std::move(connection)) {
    Display* d = c_->display();
    if (!XShmQueryExtension(d)) throw OsError("MIT-SHM eklentisi yok");
    int w = monitor.area.width(), h = monitor.area.height();
    if (w <= 0 || h <= 0) throw OsError("Monitor alani bos: " + box_text(monitor.area));
    segment_ = std::make_unique<Segment>();
    auto& s = *segment_;
    Visual* visual = DefaultVisual(d, DefaultScreen(d));
    int depth = DefaultDepth(d, DefaultScreen(d));
    s.image = XShmCreateImage(d, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &s.info,
                              static_cast<unsigned>(w), static_cast<unsigned>(h));
    if (!s.image) throw OsError("XShmCreateImage basarisiz");
    s.info.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(s.image->bytes_per_line) * h,
                          IPC_CREAT | 0600);
    if (s.info.shmid < 0) {
        int err = errno;
        drop_segment();
        throw OsError(std::string("shmget: ") + std::strerror(err), err);
    }
    void* addr = shmat(s.info.shmid, nullptr, 0);
    if (addr == reinterpret_cast<void*>(-1)) {
        int err = errno;
        shmctl(s.info.shmid, IPC_RMID, nullptr);
        drop_segment();
        throw OsError(std::string("shmat: ") + std::strerror(err), err);
    }
    s.info.shmaddr = s.image->data = static_cast<char*>(addr);
    s.info.readOnly = False;
    {
        // A server on another machine cannot share our memory: the attach
        // fails here, at open, so the fallback takes over.
        Connection::Trap trap(*c_);
        s.attached = XShmAttach(d, &s.info) && !trap.failed();
        // Marked for removal now, the segment goes away with the last user,
        // even if this process dies.
        shmctl(s.info.shmid, IPC_RMID, nullptr);
        if (!s.attached) {
            std::string why = trap.message();
            drop_segment();
            throw OsError("XShmAttach basarisiz: " + why);
        }
    }
}

XShmCapture::~XShmCapture() { drop_segment(); }

void XShmCapture::drop_segment() {
    if (!segment_) return;
    auto& s = *segment_;
    if (s.attached && c_) {
        Connection::Trap trap(*c_);
        XShmDetach(c_->display(), &s.info);
    }
    if (s.info.shmaddr) shmdt(s.info.shmaddr);
    if (s.image) {
        s.image->data = nullptr;  // the memory was the segment's, not malloc's
        XDestroyImage(s.image);
    }
    segment_.reset();
}

void XShmCapture::close() {
    drop_segment();
    X11CaptureBase::close();
}

void XShmCapture::ensure_segment(int width, int height) {
    auto& s = *segment_;
    if (s.image->width == width && s.image->height == height) return;
    Display* d = c_->display();
    char* data = s.info.shmaddr;
    XImage* image = XShmCreateImage(d, DefaultVisual(d, DefaultScreen(d)),
                                    static_cast<unsigned>(DefaultDepth(d, DefaultScreen(d))),
                                    ZPixmap, data, &s.info, static_cast<unsigned>(width),
                                    static_cast<unsigned>(height));
    if (!image) throw OsError("XShmCreateImage basarisiz");
    s.image->data = nullptr;
    XDestroyImage(s.image);
    s.image = image;
}

bool XShmCapture::grab_into(const Box& region, std::uint8_t* out, std::size_t stride) {
    RootRect r = to_root(region);
    if (!segment_) throw OsError("xshm yakalama kapali");
    ensure_segment(r.width, r.height);
    Connection::Trap trap(*c_);
    if (!XShmGetImage(c_->display(), c_->root(), segment_->image, r.x, r.y, AllPlanes) ||
        trap.failed())
        throw OsError("XShmGetImage basarisiz: " + trap.message(), trap.error_code());
    copy_bgr(segment_->image, r.width, r.height, out, stride);
    return true;
}

// ---------------------------------------------------------------- factory

std::unique_ptr<CaptureSession> X11Capture::open(CaptureKind kind, const MonitorInfo& monitor) {
    auto connection = std::make_unique<Connection>();
    if (kind == CaptureKind::first) return std::make_unique<XShmCapture>(monitor, std::move(connection));
    return std::make_unique<XGetImageCapture>(monitor, std::move(connection));
}

std::string X11Capture::backend_name(CaptureKind kind) const {
    return kind == CaptureKind::first ? "xshm" : "xgetimage";
}

}  // namespace zelto::platform::x11
