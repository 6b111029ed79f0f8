// Reading files whole or from their end, on every system's file streams.
#include <algorithm>
#include <cerrno>
#include <fstream>

#include "platform/files.hpp"

namespace zelto::platform {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const fs::path& path, int err) {
    // A stream that failed without telling why: report an input/output error.
    if (err == 0) err = EIO;
    throw OsError(file_error_text(err, path), err);
}

std::ifstream open(const fs::path& path) {
    errno = 0;
    std::error_code ec;
    if (fs::is_directory(path, ec)) fail(path, EISDIR);
    std::ifstream in(path, std::ios::binary);
    if (!in) fail(path, errno);
    return in;
}

// Up to `count` bytes from the stream's position; fewer at the end.
std::string read_some(std::ifstream& in, const fs::path& path, std::uint64_t count) {
    std::string bytes(static_cast<std::size_t>(count), '\0');
    errno = 0;
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    if (in.bad()) fail(path, errno);
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

}  // namespace

std::string read_file(const fs::path& path) {
    std::ifstream in = open(path);
    std::string out;
    for (;;) {
        std::string chunk = read_some(in, path, 1 << 16);
        if (chunk.empty()) return out;
        out += chunk;
    }
}

FileTail read_file_tail(const fs::path& path, std::uint64_t count) {
    std::ifstream in = open(path);
    errno = 0;
    in.seekg(0, std::ios::end);
    const auto end = in.tellg();
    if (!in || end < 0) fail(path, errno);
    const auto size = static_cast<std::uint64_t>(end);
    const std::uint64_t want = std::min(count, size);
    in.seekg(static_cast<std::streamoff>(size - want));
    if (!in) fail(path, errno);
    return {read_some(in, path, want), size};
}

}  // namespace zelto::platform
