// File services on POSIX systems.
#include "platform/files.hpp"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace zelto::platform {

namespace fs = std::filesystem;

void FileCloser::operator()(std::FILE* file) const noexcept {
    if (file) std::fclose(file);
}

std::string file_error_text(int err, const fs::path& path) {
    return std::string(std::strerror(err)) + ": '" + path.string() + "'";
}

FileHandle create_exclusive(const fs::path& path) {
    // "x": O_EXCL, which also refuses to follow a link left in the name's place.
    std::FILE* file = std::fopen(path.c_str(), "wbx");
    if (!file) {
        if (errno == EEXIST) return nullptr;
        throw OsError(file_error_text(errno, path), errno);
    }
    return FileHandle(file);
}

bool sync_file(std::FILE* file) {
    if (std::fflush(file) != 0) return false;
    return ::fsync(fileno(file)) == 0;
}

void sync_folder(const fs::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void rename_over(const fs::path& from, const fs::path& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) throw OsError(file_error_text(errno, to), errno);
}

std::tm local_time(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm tm{};
    localtime_r(&seconds, &tm);
    return tm;
}

std::string_view text_line_end() { return "\n"; }

bool paths_ignore_case() { return false; }

bool has_standard_error() { return ::fcntl(STDERR_FILENO, F_GETFD) != -1; }

FileLock::FileLock(const fs::path& path) : handle_(-1) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw OsError(file_error_text(errno, path), errno);
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        const int err = errno;
        ::close(fd);
        throw OsError(file_error_text(err, path), err);
    }
    handle_ = fd;
}

FileLock::~FileLock() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));  // closing releases the lock
}

}  // namespace zelto::platform
