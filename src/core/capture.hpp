#pragma once
// Frames of one monitor through the platform's first capture path, falling
// back once to the other path when the first cannot open or fails.
#include <array>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include <opencv2/core/mat.hpp>

#include "base/clock.hpp"
#include "core/config.hpp"
#include "core/display.hpp"
#include "platform/platform.hpp"

namespace zelto::core {

// The backend names the configuration accepts, in this order. Each platform
// maps them onto its own paths: "dxgi" the fast first one, "gdi" the simple one.
inline constexpr std::array<std::string_view, 2> BACKENDS = {"dxgi", "gdi"};

// Sets a capturing thread up for its whole work (COM on Windows, nothing
// elsewhere); released when the returned scope is destroyed.
[[nodiscard]] std::unique_ptr<platform::ThreadScope> com_for_thread(platform::Platform& os);

class ScreenCapture {
public:
    // ConfigError for a name not in BACKENDS (backend checked first), CaptureError
    // when neither backend opens.
    ScreenCapture(platform::Platform& os, Monitor monitor, const std::string& backend, std::string fallback,
                  double timeout_s, double retry_s, Clock& clock = steady_clock());
    // capture.backend, capture.fallback, capture.grab_timeout_s, capture.grab_retry_s.
    static std::unique_ptr<ScreenCapture> from_config(platform::Platform& os, const Config& cfg, const Monitor& monitor,
                                                      Clock& clock = steady_clock());
    ~ScreenCapture();
    ScreenCapture(const ScreenCapture&) = delete;
    ScreenCapture& operator=(const ScreenCapture&) = delete;

    // A new BGR frame (CV_8UC3, owned) of exactly the region, which must lie
    // inside the monitor and hold pixels; CaptureError otherwise or when no
    // frame came in time.
    cv::Mat grab(const Rect& region);
    // Closes the capture; later grabs fail with CaptureError. Harmless twice.
    void close();

    const Monitor& monitor() const { return monitor_; }
    // The configuration's name of the backend in use ("dxgi" or "gdi"); empty once closed.
    std::string backend() const { return backend_.name; }
    // The platform's own name of the path in use ("xshm", "dxgi", ...); empty once closed.
    std::string platform_backend() const;

private:
    struct Backend {
        std::string name;
        std::unique_ptr<platform::CaptureSession> session;
    };

    Backend open(const std::string& name);
    void switch_to_fallback(const std::exception& reason);

    platform::Platform& os_;
    Clock& clock_;
    Monitor monitor_;
    std::string fallback_;
    double timeout_s_;
    double retry_s_;
    Backend backend_;
    // Why the capture closed itself (a failed switch), for later grabs.
    std::exception_ptr broken_;
};

}  // namespace zelto::core
