/*
 * Keeps one System V shared-memory segment, mapped here and in the X server, and lets the server
 * write the requested region into it before the pixels are copied out. The constructor works in a
 * fixed order: image header, segment, local mapping, server attach. drop_segment() undoes as many
 * of these steps as were reached, which lets constructor failures, close() and the destructor
 * share it.
 */
#include "platform/x11/xshm_capture.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cerrno>
#include <cstring>

namespace zelto::platform::x11 {

// One shared-memory segment as large as the monitor, attached to the server
// once; the image header over it is made for each region size.
struct XShmCapture::Segment {
    // The image header keeps a pointer to this struct, so it must stay at one address while the
    // image lives.
    XShmSegmentInfo info{};
    XImage* image = nullptr;
    // Set only once the server has accepted the attach; drop_segment() sends a detach only then.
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
    // Made without data first, because bytes_per_line includes the row padding and decides the
    // segment size: 6400 bytes a line times 900 rows needs 5,760,000 bytes.
    s.image = XShmCreateImage(d, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &s.info,
                              static_cast<unsigned>(w), static_cast<unsigned>(h));
    if (!s.image) throw OsError("XShmCreateImage basarisiz");
    s.info.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(s.image->bytes_per_line) * h, IPC_CREAT | 0600);
    if (s.info.shmid < 0) {
        // Saved at once, since the cleanup calls may overwrite errno.
        int err = errno;
        // A throwing constructor never reaches the destructor, so the cleanup has to happen here.
        drop_segment();
        throw OsError(std::string("shmget: ") + std::strerror(err), err);
    }
    void* addr = shmat(s.info.shmid, nullptr, 0);
    if (addr == reinterpret_cast<void*>(-1)) {
        int err = errno;
        // Nothing is attached yet, so this frees the segment at once; otherwise it would outlive
        // the process.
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
        // The return value alone does not show a refusal by the server, which arrives as an X
        // error in the trap.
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

// The server is detached before the local mapping goes, and a repeated call finds no segment and
// returns.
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

// Swaps only the header; the memory stays the monitor-sized segment, so the region must not exceed
// the monitor. The new header is made before the old one is destroyed, so a failure leaves the old
// one in place.
void XShmCapture::ensure_segment(int width, int height) {
    auto& s = *segment_;
    if (s.image->width == width && s.image->height == height) return;
    Display* d = c_->display();
    char* data = s.info.shmaddr;
    XImage* image =
        XShmCreateImage(d, DefaultVisual(d, DefaultScreen(d)), static_cast<unsigned>(DefaultDepth(d, DefaultScreen(d))),
                        ZPixmap, data, &s.info, static_cast<unsigned>(width), static_cast<unsigned>(height));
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
    if (!XShmGetImage(c_->display(), c_->root(), segment_->image, r.x, r.y, AllPlanes) || trap.failed())
        throw OsError("XShmGetImage basarisiz: " + trap.message(), trap.error_code());
    copy_bgr(segment_->image, r.width, r.height, out, stride);
    return true;
}

}  // namespace zelto::platform::x11
