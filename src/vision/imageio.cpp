/*
 * Moves images between paths and matrices, with decoding and encoding done on byte buffers. A read
 * asks the embedded table first, then the resource store in a build without that table, or else
 * the disk; each route ends in decode, which reports a buffer it can't turn into an image as one
 * error naming the path. A write encodes the whole image before it makes a folder or opens the
 * file, so a refused image leaves an existing file as it was.
 */
#include "vision/imageio.hpp"

#include <cerrno>
#include <fstream>
#include <system_error>
#include <vector>

#include "base/errors.hpp"
#include "core/resources.hpp"

namespace zelto::vision {
namespace fs = std::filesystem;

namespace {

std::vector<uchar> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A failed open need not set errno, so EIO stands in for 0, which would read as "no error".
    if (!in) throw fs::filesystem_error("read", path, std::error_code(errno ? errno : EIO, std::generic_category()));
    std::vector<uchar> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw fs::filesystem_error("read", path, std::error_code(EIO, std::generic_category()));
    return data;
}

cv::Mat decode(const uchar* data, size_t size, int flags, const fs::path& path) {
    cv::Mat image;
    // An empty buffer would trip an assertion inside imdecode: it is simply undecodable.
    if (size > 0) {
        // imdecode reports bad bytes either by an exception or by an empty image; both end in the
        // same error below.
        try {
            // The Mat is a header over the caller's bytes, not a copy. The const_cast is there
            // because that constructor takes a non-const pointer.
            image = cv::imdecode(cv::Mat(1, static_cast<int>(size), CV_8U, const_cast<uchar*>(data)), flags);
        } catch (const cv::Exception&) {
            image.release();
        }
    }
    if (image.empty()) {
        throw InvalidValueError("Resim cozulemedi (bozuk ya da desteklenmeyen format): " + path.string());
    }
    return image;
}

// The suffix from the name's last dot, dot included; none when the name has no
// dot or its only dot is the first character.
std::string suffix_of(const fs::path& path) {
    // "map.old.png" gives ".png", ".png" alone gives none, and "map." gives ".", which is not
    // empty and so is left to the encoder.
    const std::string name = path.filename().string();
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    return name.substr(dot);
}

}  // namespace

cv::Mat read_image(const fs::path& path, int flags) {
    namespace res = core::resources;
    if (auto bytes = res::embedded(path)) return decode(bytes->data(), bytes->size(), flags, path);
    if (!res::builtin_table()) {
        // A build without the table keeps the built-in files on disk where the store knows them.
        if (!res::exists(path)) throw NotFoundError("Resim bulunamadi: " + path.string());
        const res::Bytes data = res::read_bytes(path);
        return decode(data.data(), data.size(), flags, path);
    }
    if (!fs::is_regular_file(path)) throw NotFoundError("Resim bulunamadi: " + path.string());
    const std::vector<uchar> data = read_file(path);
    return decode(data.data(), data.size(), flags, path);
}

fs::path write_image(const fs::path& path, const cv::Mat& image) {
    const std::string suffix = suffix_of(path);
    if (suffix.empty()) throw InvalidValueError("Dosya uzantisi yok (.png gibi): " + path.string());

    std::vector<uchar> encoded;
    bool ok = false;
    try {
        // The empty test comes first, so imencode is not called without pixels. It throws for a
        // suffix it has no encoder for.
        ok = !image.empty() && cv::imencode(suffix, image, encoded);
    } catch (const cv::Exception&) {
        ok = false;
    }
    if (!ok) throw InvalidValueError("Resim kodlanamadi: " + path.string());

    // A bare file name has no parent, and there is no folder to make then.
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw fs::filesystem_error("write", path, std::error_code(errno ? errno : EIO, std::generic_category()));
    out.write(reinterpret_cast<const char*>(encoded.data()), static_cast<std::streamsize>(encoded.size()));
    // Closing flushes the buffer, so a write that fails late, on a full disk for instance, shows
    // in the test below.
    out.close();
    if (!out) throw fs::filesystem_error("write", path, std::error_code(errno ? errno : EIO, std::generic_category()));
    return path;
}

}  // namespace zelto::vision
