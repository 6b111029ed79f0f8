/*
 * Finds the running program's own path, through GetModuleFileNameW on Windows and the
 * /proc/self/exe link elsewhere; a failure becomes an OsError carrying the system's code.
 */
#include "platform/platform.hpp"

#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace zelto::platform {

std::filesystem::path executable_path() {
#ifdef _WIN32
    std::wstring buffer(MAX_PATH, L'\0');
    while (true) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) throw OsError("GetModuleFileNameW basarisiz", static_cast<long>(GetLastError()));
        // A path that does not fit is cut and fills the buffer, so only a smaller count proves it
        // complete.
        if (n < buffer.size()) {
            buffer.resize(n);
            return std::filesystem::path(buffer);
        }
        buffer.resize(buffer.size() * 2);  // long paths: the program is long-path aware
    }
#else
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) throw OsError("Program dosyasinin yolu okunamadi: " + ec.message(), ec.value());
    return path;
#endif
}

}  // namespace zelto::platform
