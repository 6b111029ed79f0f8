/*
 * Implements what the backends share: the owned-frame form of a capture, thread naming, and the
 * one backend, chosen at compile time and built on first use.
 */
#include "platform/platform.hpp"

#include <cstring>
#include <mutex>

#if defined(__linux__)
#include <pthread.h>
#endif

namespace zelto::platform {

std::optional<Frame> CaptureSession::grab(const Box& region) {
    Frame frame;
    // A negative size would wrap to a huge count in the casts below; a 100x50 box gives stride 300
    // and 15000 bytes.
    frame.width = region.width() > 0 ? region.width() : 0;
    frame.height = region.height() > 0 ? region.height() : 0;
    const std::size_t stride = static_cast<std::size_t>(frame.width) * 3;
    frame.bgr.resize(stride * static_cast<std::size_t>(frame.height));
    if (!grab_into(region, frame.bgr.data(), stride)) return std::nullopt;
    return frame;
}

void name_current_thread(std::string_view name) {
#if defined(__linux__)
    // Linux keeps 15 bytes and the terminator.
    const std::string cut(name.substr(0, 15));
    pthread_setname_np(pthread_self(), cut.c_str());
#else
    (void)name;
#endif
}

Platform& native() {
    static std::mutex lock;
    static std::unique_ptr<Platform> instance;
    std::lock_guard guard(lock);
    // A factory that throws leaves this null, so the next call tries again.
    if (!instance) {
#if defined(ZELTO_NATIVE_WIN32)
        instance = win32::make_platform();
#elif defined(ZELTO_NATIVE_X11)
        instance = x11::make_platform();
#else
        throw OsError("Bu derlemede masaustu arka ucu yok (x11/win32).");
#endif
    }
    return *instance;
}

}  // namespace zelto::platform
