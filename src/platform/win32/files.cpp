// File services on Windows.
#include "platform/files.hpp"

#include <algorithm>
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

namespace {

[[noreturn]] void fail_last(const fs::path& path) {
    const DWORD code = ::GetLastError();
    throw OsError(win32::error_text(code) + ": '" + path.string() + "'", static_cast<long>(code));
}

HANDLE handle_of(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

void write_all(HANDLE file, std::string_view bytes, const fs::path& path) {
    while (!bytes.empty()) {
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD done = 0;
        if (!::WriteFile(file, bytes.data(), want, &done, nullptr)) fail_last(path);
        bytes.remove_prefix(done);
    }
}

void move_to(HANDLE file, DWORD from, const fs::path& path) {
    if (!::SetFilePointerEx(file, LARGE_INTEGER{}, nullptr, from)) fail_last(path);
}

}  // namespace

AppendFile::AppendFile(const fs::path& path) : path_(path), handle_(-1) {
    constexpr DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED) {
        // A file whose rights let it grow but not change: it is appended to
        // (every write of such a handle lands at the end) and never rewritten.
        file = ::CreateFileW(path.c_str(), GENERIC_READ | FILE_APPEND_DATA | SYNCHRONIZE, share, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) ::SetLastError(ERROR_ACCESS_DENIED);  // the first refusal is the one to tell
        rewritable_ = false;
    }
    if (file == INVALID_HANDLE_VALUE) fail_last(path);
    handle_ = reinterpret_cast<std::intptr_t>(file);
    // Windows enforces a lock on the bytes it covers: one byte far past any
    // content orders the holders and never stops a reader.
    OVERLAPPED at{};
    at.Offset = MAXDWORD;
    at.OffsetHigh = 0x7FFFFFFF;
    locked_ = ::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at) != 0;
}

AppendFile::~AppendFile() { ::CloseHandle(handle_of(handle_)); }  // closing releases the lock

std::string AppendFile::read() {
    HANDLE file = handle_of(handle_);
    move_to(file, FILE_BEGIN, path_);
    std::string out;
    std::string chunk(1 << 16, '\0');
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr)) fail_last(path_);
        if (got == 0) return out;
        out.append(chunk.data(), got);
    }
}

void AppendFile::append(std::string_view bytes) {
    // Other holders wait for the lock, so the end found here is still the end.
    HANDLE file = handle_of(handle_);
    move_to(file, FILE_END, path_);
    write_all(file, bytes, path_);
}

void AppendFile::rewrite(std::string_view bytes) {
    HANDLE file = handle_of(handle_);
    if (!rewritable_) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        fail_last(path_);
    }
    move_to(file, FILE_BEGIN, path_);
    write_all(file, bytes, path_);
    if (!::SetEndOfFile(file) || !::FlushFileBuffers(file)) fail_last(path_);
}

}  // namespace zelto::platform
