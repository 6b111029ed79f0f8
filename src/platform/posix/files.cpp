// File services on POSIX systems.
#include "platform/files.hpp"

#include <cerrno>
#include <cstring>
#include <optional>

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
        // A taken name is an expected outcome, told by a null handle; every other failure throws.
        if (errno == EEXIST) return nullptr;
        throw OsError(file_error_text(errno, path), errno);
    }
    return FileHandle(file);
}

// The order matters: fflush moves the C library's buffer to the kernel, and only then can fsync
// push those bytes to the disk.
bool sync_file(std::FILE* file) {
    if (std::fflush(file) != 0) return false;
    return ::fsync(fileno(file)) == 0;
}

// Syncing the folder makes a new or renamed entry in it durable, which syncing the file alone does
// not promise. It is best effort: failures are not reported. An empty path, as a bare file name's
// parent gives, means the current folder.
void sync_folder(const fs::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Replaces an existing target in one step, so other processes see the old file or the new one.
// Both paths must be on the same file system, and the error names the target.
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

namespace {

[[noreturn]] void fail(const fs::path& path, int err) { throw OsError(file_error_text(err, path), err); }

// Writes every byte, at `at` when given, else where the descriptor writes.
void write_all(int fd, std::string_view bytes, const fs::path& path, std::optional<off_t> at = std::nullopt) {
    // One call may take only part of the bytes: if 4096 of 10000 go out, the next round sends the
    // remaining 5904, from 4096 further on when an offset is given.
    while (!bytes.empty()) {
        const ssize_t n = at ? ::pwrite(fd, bytes.data(), bytes.size(), *at) : ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(path, errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        if (at) *at += n;
    }
}

}  // namespace

AppendFile::AppendFile(const fs::path& path) : path_(path), handle_(-1) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    // Throwing here leaves nothing to close, as no descriptor was opened.
    if (fd < 0) fail(path, errno);
    handle_ = fd;
    int rc = -1;
    do {
        rc = ::flock(fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    // A failed lock does not throw: the file stays usable and locked_ records the outcome. The
    // wait for another holder has no time limit.
    locked_ = rc == 0;
}

AppendFile::~AppendFile() { ::close(static_cast<int>(handle_)); }  // closing releases the lock

std::string AppendFile::read() {
    const int fd = static_cast<int>(handle_);
    std::string out;
    std::string chunk(1 << 16, '\0');
    for (;;) {
        // Reads at an explicit offset, the count of bytes gathered so far, so each call returns
        // the file from its start and leaves the descriptor's own position alone.
        const ssize_t n = ::pread(fd, chunk.data(), chunk.size(), static_cast<off_t>(out.size()));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(path_, errno);
        }
        if (n == 0) return out;
        out.append(chunk.data(), static_cast<std::size_t>(n));
    }
}

void AppendFile::append(std::string_view bytes) { write_all(static_cast<int>(handle_), bytes, path_); }

// Overwrites in place, so the descriptor and its lock stay with the same file. A failure midway
// can leave new bytes over old ones.
void AppendFile::rewrite(std::string_view bytes) {
    const int fd = static_cast<int>(handle_);
    // Writing from the start needs the append mode off (with it, every write
    // lands at the end); a file that may only be appended to refuses that.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_APPEND) != 0) fail(path_, errno);
    int err = 0;
    try {
        write_all(fd, bytes, path_, off_t{0});
        // Cuts the old tail only after the new bytes are in: 40 bytes over a 100-byte file leave
        // 60 stale ones until this runs. The error is kept in err because the fcntl that restores
        // the flags may change errno.
        if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0 || ::fsync(fd) != 0) err = errno;
    } catch (...) {
        ::fcntl(fd, F_SETFL, flags);
        throw;
    }
    ::fcntl(fd, F_SETFL, flags);
    if (err != 0) fail(path_, err);
}

}  // namespace zelto::platform
