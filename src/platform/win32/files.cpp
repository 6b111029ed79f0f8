// File services on Windows.
#include "platform/files.hpp"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include "platform/win32/util.hpp"

namespace zelto::platform {

namespace fs = std::filesystem;

void FileCloser::operator()(std::FILE* file) const noexcept {
    if (file) std::fclose(file);
}

std::string file_error_text(int err, const fs::path& path) {
    return std::string(std::strerror(err)) + ": '" + path.string() + "'";
}

FileHandle create_exclusive(const fs::path& path) {
    const int fd = ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        if (errno == EEXIST) return nullptr;
        throw OsError(file_error_text(errno, path), errno);
    }
    std::FILE* file = ::_fdopen(fd, "wb");
    if (!file) {
        const int err = errno;
        ::_close(fd);
        throw OsError(file_error_text(err, path), err);
    }
    return FileHandle(file);
}

bool sync_file(std::FILE* file) {
    if (std::fflush(file) != 0) return false;
    return ::_commit(::_fileno(file)) == 0;
}

void sync_folder(const fs::path&) {
    // NTFS journals its folders; a renamed file's entry needs no flush of its own.
}

void rename_over(const fs::path& from, const fs::path& to) {
    if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD code = ::GetLastError();
        throw OsError(win32::error_text(code) + ": '" + to.string() + "'", static_cast<long>(code));
    }
}

std::tm local_time(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm tm{};
    ::localtime_s(&tm, &seconds);
    return tm;
}

std::string_view text_line_end() { return "\r\n"; }

bool paths_ignore_case() { return true; }

bool has_standard_error() {
    // A windowed program without a console has no stream behind stderr.
    const int fd = ::_fileno(stderr);
    return fd >= 0 && ::_get_osfhandle(fd) >= 0;
}

FileLock::FileLock(const fs::path& path) : handle_(-1) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        throw OsError(win32::error_text(code) + ": '" + path.string() + "'", static_cast<long>(code));
    }
    OVERLAPPED at{};
    if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &at)) {
        const DWORD code = ::GetLastError();
        ::CloseHandle(file);
        throw OsError(win32::error_text(code) + ": '" + path.string() + "'", static_cast<long>(code));
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
}

FileLock::~FileLock() {
    if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));  // closing releases the lock
}

}  // namespace zelto::platform
