/*
 * Takes frames from one open capture session and swaps that session for the fallback backend when
 * it fails. The constructor checks both names and opens a session; grab() then polls it until a
 * frame arrives or the deadline passes. An exception from the session leads through
 * switch_to_fallback() back into the same polling loop. backend_ holds the live session and is
 * empty once the capture is closed, while broken_ keeps the reason when a failed switch closed it.
 */
#include "core/capture.hpp"

#include <algorithm>

#include "base/errors.hpp"
#include "base/format.hpp"
#include "core/logger.hpp"
#include "core/loggers.hpp"
#include "core/values.hpp"

namespace zelto::core {

namespace {

// Names other than the first map to the fallback kind, so this relies on check_name() having
// refused unknown ones.
platform::CaptureKind kind_of_name(const std::string& name) {
    return name == BACKENDS[0] ? platform::CaptureKind::first : platform::CaptureKind::fallback;
}

void check_name(std::string_view key, const std::string& value) {
    if (std::find(BACKENDS.begin(), BACKENDS.end(), value) != BACKENDS.end()) return;
    throw ConfigError(std::string(key) + " gecersiz: '" + value + "'. " + std::string(BACKENDS[0]) + ", " +
                      std::string(BACKENDS[1]) + " olmali.");
}

}  // namespace

std::unique_ptr<platform::ThreadScope> com_for_thread(platform::Platform& os) { return os.capture().enter_thread(); }

ScreenCapture::ScreenCapture(platform::Platform& os, Monitor monitor, const std::string& backend, std::string fallback,
                             double timeout_s, double retry_s, Clock& clock)
    : os_(os),
      clock_(clock),
      monitor_(std::move(monitor)),
      fallback_(std::move(fallback)),
      timeout_s_(timeout_s),
      retry_s_(retry_s) {
    check_name("capture.backend", backend);
    check_name("capture.fallback", fallback_);
    backend_ = open(backend);
}

std::unique_ptr<ScreenCapture> ScreenCapture::from_config(platform::Platform& os, const Config& cfg,
                                                          const Monitor& monitor, Clock& clock) {
    const Json& backend = cfg.get("capture.backend");
    const Json& fallback = cfg.get("capture.fallback");
    const double timeout_s = real_value(cfg.get("capture.grab_timeout_s"));
    const double retry_s = real_value(cfg.get("capture.grab_retry_s"));
    return std::make_unique<ScreenCapture>(os, monitor, text_value(backend), text_value(fallback), timeout_s, retry_s,
                                           clock);
}

ScreenCapture::~ScreenCapture() {
    try {
        close();
    } catch (...) {
        // A destructor cannot report; close() is the place to see the error.
    }
}

std::string ScreenCapture::platform_backend() const {
    return backend_.session ? backend_.session->name() : std::string();
}

// A failure here retries with fallback_ through one recursive call; that call has name ==
// fallback_ and throws if it fails too, which ends the recursion. With backend and fallback both
// "gdi", the first failure already throws.
ScreenCapture::Backend ScreenCapture::open(const std::string& name) {
    try {
        const platform::MonitorInfo info{monitor_.device, monitor_.rect.box(), monitor_.work.box(), monitor_.primary,
                                         monitor_.scale};
        Backend b{name, os_.capture().open(kind_of_name(name), info)};
        const std::string note = b.session->opened_note();
        if (!note.empty()) capture_log().info(note);
        capture_log().info("Ekran yakalama: " + name);
        return b;
    } catch (const std::exception& e) {
        if (name == fallback_) throw CaptureError(name + " acilamadi: " + e.what(), std::current_exception());
        capture_log().warning(name + " acilamadi (" + e.what() + "), yedege geciliyor: " + fallback_);
    }
    return open(fallback_);
}

void ScreenCapture::switch_to_fallback(const std::exception& reason) {
    capture_log().warning(backend_.name + " hata verdi (" + reason.what() + "), yedege geciliyor: " + fallback_);
    // The failed session leaves backend_ before closing or opening can throw, so an error in
    // either leaves the capture closed rather than half switched.
    Backend failed = std::move(backend_);
    backend_ = Backend{};
    try {
        failed.session->close();
        backend_ = open(fallback_);
    } catch (...) {
        // Nothing is left open: every later grab says why.
        broken_ = std::current_exception();
        throw;
    }
}

cv::Mat ScreenCapture::grab(const Rect& region) {
    if (!monitor_.rect.contains(region))
        throw CaptureError("Bolge " + region.text() + " monitorun " + monitor_.rect.text() + " disinda.");
    // An empty region (a minimised window's client area) has no pixels to give;
    // a backend asked for it would fail and cost the capture its first path.
    if (region.width <= 0 || region.height <= 0)
        throw CaptureError("Bolge " + region.text() + " bos; goruntu alinacak piksel yok.");
    // Set once before the loop, so retries and a switch to the fallback share one time budget.
    // With timeout 1.0, retry 0.25 and instant calls, attempts run at 0, 0.25, 0.5, 0.75 and 1.0
    // before the error.
    const double deadline = clock_.now() + timeout_s_;
    for (;;) {
        if (!backend_.session) {
            if (broken_) {
                try {
                    std::rethrow_exception(broken_);
                } catch (const std::exception& e) {
                    throw CaptureError(std::string("Ekran yakalama kapali: ") + e.what(), broken_);
                }
            }
            throw CaptureError("Ekran yakalama kapali.");
        }
        cv::Mat frame(region.height, region.width, CV_8UC3);
        bool got = false;
        try {
            got = backend_.session->grab_into(region.box(), frame.data, frame.step[0]);
        } catch (const std::exception& e) {
            // Already on the fallback: the error goes to the caller and the session stays open, so
            // a later grab tries it again.
            if (backend_.name == fallback_)
                throw CaptureError(backend_.name + " goruntu alamadi: " + e.what(), std::current_exception());
            switch_to_fallback(e);
            continue;
        }
        // False without an exception means no frame yet and does not trigger the fallback. The
        // deadline is tested after the attempt, so even a zero timeout gets one try.
        if (got) return frame;
        if (clock_.now() >= deadline)
            throw CaptureError(backend_.name + " " + format_real(timeout_s_) + " sn icinde goruntu vermedi.");
        clock_.sleep(retry_s_);
    }
}

void ScreenCapture::close() {
    if (!backend_.session) return;
    // Emptied first, so the capture counts as closed even if session->close() throws.
    auto session = std::move(backend_.session);
    backend_ = Backend{};
    session->close();
}

}  // namespace zelto::core
