/*
 * Picks the capture session for a kind, DXGI for CaptureKind::first and GDI for any other, and
 * ties COM initialisation to a thread scope.
 */
#include "platform/win32/capture.hpp"

#include <objbase.h>

#include "platform/win32/dxgi_capture.hpp"
#include "platform/win32/gdi_capture.hpp"

namespace zelto::platform::win32 {

ComApartment::ComApartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}

ComApartment::~ComApartment() {
    // S_FALSE means COM was already initialised on this thread, but that call still needs its own
    // CoUninitialize.
    if (result_ == S_OK || result_ == S_FALSE) CoUninitialize();
}

std::unique_ptr<CaptureSession> Win32Capture::open(CaptureKind kind, const MonitorInfo& monitor) {
    if (kind == CaptureKind::first) return std::make_unique<DxgiCapture>(monitor);
    return std::make_unique<GdiCapture>();
}

std::string Win32Capture::backend_name(CaptureKind kind) const { return kind == CaptureKind::first ? "dxgi" : "gdi"; }

std::unique_ptr<ThreadScope> Win32Capture::enter_thread() { return std::make_unique<ComApartment>(); }

}  // namespace zelto::platform::win32
