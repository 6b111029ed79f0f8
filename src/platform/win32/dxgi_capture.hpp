#pragma once
// Screen capture by DXGI desktop duplication of the output that shows one
// monitor. The duplication object is made once; each grab copies the newest
// desktop image it has into the caller's box.
#include <d3d11.h>
#include <dxgi1_2.h>

#include "platform/platform.hpp"
#include "platform/win32/util.hpp"

namespace zelto::platform::win32 {

class DxgiCapture final : public CaptureSession {
public:
    // OsError when no output shows the monitor or duplication is refused.
    explicit DxgiCapture(const MonitorInfo& monitor);

    std::string name() const override { return "dxgi"; }
    std::string opened_note() const override { return note_; }
    bool grab_into(const Box& region, std::uint8_t* out, std::size_t stride) override;
    void close() override;

private:
    void duplicate();
    // Takes the newest desktop image into the staging texture, if one came.
    void acquire();

    std::string note_;
    Point origin_;
    ComPtr<ID3D11Device> device_;
    ComPtr<ID3D11DeviceContext> context_;
    ComPtr<IDXGIOutput1> output_;
    ComPtr<IDXGIOutputDuplication> duplication_;
    ComPtr<ID3D11Texture2D> staging_;
    bool has_image_ = false;
    bool closed_ = false;
};

}  // namespace zelto::platform::win32
