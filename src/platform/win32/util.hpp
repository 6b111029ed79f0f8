#pragma once
// Small helpers shared by the Windows backend: text conversion, system error
// texts, functions looked up at run time, and owners of Win32 handles.
#include <windows.h>

#include <string>
#include <string_view>
#include <utility>

#include "platform/platform.hpp"

namespace zelto::platform::win32 {

std::wstring to_wide(std::string_view utf8);
std::string to_utf8(std::wstring_view wide);

// The system's message for an error code (FormatMessageW), without the trailing
// line break; "hata <code>" when the system has none.
std::string error_text(unsigned long code);

// OsError for the calling thread's last error: "<what>: <system text>".
[[noreturn]] void throw_last_error(const std::string& what);
[[noreturn]] void throw_hresult(const std::string& what, long hr);

// A function of a system DLL looked up at run time, for functions that older
// Windows versions (or Wine) may lack; null when the DLL or the function is
// missing. The DLL stays loaded for the life of the process.
FARPROC system_function(const wchar_t* dll, const char* name);

template <typename Fn>
Fn system_fn(const wchar_t* dll, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(system_function(dll, name)));
}

inline HWND to_hwnd(WindowId w) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(w)); }
inline WindowId to_id(HWND h) { return static_cast<WindowId>(reinterpret_cast<std::uintptr_t>(h)); }

inline Box to_box(const RECT& r) { return Box{r.left, r.top, r.right, r.bottom}; }

// Copies rows of 4-byte blue, green, red, X pixels into rows of 3-byte BGR.
void copy_bgrx_to_bgr(const std::uint8_t* src, std::size_t src_stride, int width, int height, std::uint8_t* out,
                      std::size_t out_stride);

// Owner of one COM interface pointer.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            reset();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }
    ~ComPtr() { reset(); }

    void reset() {
        if (p_) std::exchange(p_, nullptr)->Release();
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // The address to receive a new pointer; what was held is released first.
    T** put() {
        reset();
        return &p_;
    }

private:
    T* p_ = nullptr;
};

}  // namespace zelto::platform::win32
