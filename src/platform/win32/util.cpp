/*
 * Converts text between UTF-8 and UTF-16, turns Windows error codes into messages and exceptions,
 * repacks pixels and looks up system functions. Both throwing helpers word their message through
 * error_text and keep the numeric code in the OsError.
 */
#include "platform/win32/util.hpp"

#include <cstdio>

namespace zelto::platform::win32 {

std::wstring to_wide(std::string_view utf8) {
    if (utf8.empty()) return {};
    // The first call only measures. The length is passed explicitly, so the view needs no
    // terminator and none is counted; a failed conversion gives an empty string.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string to_utf8(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::string error_text(unsigned long code) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in buffer, hence
    // the cast and the LocalFree. IGNORE_INSERTS leaves placeholders such as %1 alone, as there
    // are no arguments for them.
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = n > 0 && buffer ? std::wstring(buffer, n) : std::wstring();
    if (buffer) LocalFree(buffer);
    while (!text.empty() &&
           (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.'))
        text.pop_back();
    if (text.empty()) {
        char hex[32];
        // A code without a system text still gives a message: 5 would read "hata 0x00000005".
        std::snprintf(hex, sizeof hex, "hata 0x%08lX", code);
        return hex;
    }
    return to_utf8(text);
}

void throw_last_error(const std::string& what) {
    // Read before error_text runs, whose own system calls may replace the code.
    const DWORD code = GetLastError();
    throw OsError(what + ": " + error_text(code), static_cast<long>(code));
}

void throw_hresult(const std::string& what, long hr) {
    throw OsError(what + ": " + error_text(static_cast<unsigned long>(hr)), hr);
}

// Drops each fourth byte: a row of 2 pixels reads 8 bytes and writes 6. Strides are in bytes and
// must cover 4 and 3 bytes per pixel; padding in the output rows is left untouched.
void copy_bgrx_to_bgr(const std::uint8_t* src, std::size_t src_stride, int width, int height, std::uint8_t* out,
                      std::size_t out_stride) {
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* s = src + static_cast<std::size_t>(y) * src_stride;
        std::uint8_t* d = out + static_cast<std::size_t>(y) * out_stride;
        for (int x = 0; x < width; ++x, s += 4, d += 3) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        }
    }
}

FARPROC system_function(const wchar_t* dll, const char* name) {
    HMODULE module = GetModuleHandleW(dll);
    // Searches only the system directory, so a DLL of the same name beside the program is not
    // picked up. The module is not freed here, because callers keep the returned pointers in
    // statics.
    if (!module) module = LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module) return nullptr;
    return GetProcAddress(module, name);
}

}  // namespace zelto::platform::win32
