#pragma once
// The two capture paths of Windows: DXGI desktop duplication first, the GDI
// screen grab as its fallback; and COM set up as a single-threaded apartment
// for each capturing thread.
#include "platform/platform.hpp"

namespace zelto::platform::win32 {

// CoInitializeEx(COINIT_APARTMENTTHREADED) for the calling thread, undone when
// destroyed (on the same thread) if it took effect (S_OK or S_FALSE).
class ComApartment final : public ThreadScope {
public:
    ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ~ComApartment() override;
    long result() const { return result_; }

private:
    long result_;
};

class Win32Capture final : public Capture {
public:
    std::unique_ptr<CaptureSession> open(CaptureKind kind, const MonitorInfo& monitor) override;
    std::string backend_name(CaptureKind kind) const override;
    std::unique_ptr<ThreadScope> enter_thread() override;
};

}  // namespace zelto::platform::win32
